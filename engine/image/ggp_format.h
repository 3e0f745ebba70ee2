#pragma once
// The GGP container: a 36-byte header, a PNG stream scrambled with an 8-byte
// key carried in the header, and an optional table of 12-byte cell records.
#include <cstddef>
#include <cstdint>

namespace velka::ggp {

constexpr char kMagic[8] = {'G', 'G', 'P', 'F', 'A', 'I', 'K', 'E'};
constexpr size_t kHeaderSize = 36;
constexpr size_t kCellRecordSize = 12;
constexpr uint32_t kFlagCells = 0x20;

// Header field offsets.
constexpr size_t kOffFlags = 8;
constexpr size_t kOffKey0 = 12;
constexpr size_t kOffKey1 = 16;
constexpr size_t kOffPngOffset = 20;
constexpr size_t kOffPngLength = 24;
constexpr size_t kOffCellOffset = 28;
constexpr size_t kOffCellLength = 32;

inline uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// The 8-byte key from the header: key words stored XORed with the magic.
void KeyFromHeader(const uint8_t* header, uint8_t key[8]);
// XORs `data` with the key: whole 8-byte groups word-wise, the remaining
// length mod 8 bytes with key bytes 0, 1, 2 ... (its own inverse).
void Scramble(uint8_t* data, size_t size, const uint8_t key[8]);

}  // namespace velka::ggp
