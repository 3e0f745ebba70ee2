#pragma once
// The GGP container: a 36-byte header, a PNG stream scrambled with an 8-byte
// key carried in the header, and an optional table of 12-byte cell records.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/core/byte_io.h"
#include "engine/image/image.h"

namespace velka::ggp {

constexpr char kMagic[8] = {'G', 'G', 'P', 'F', 'A', 'I', 'K', 'E'};
constexpr size_t kHeaderSize = 36;
constexpr size_t kCellRecordSize = 12;
constexpr uint32_t kFlagCells = 0x20;

// Header offsets named in diagnostics.
constexpr size_t kOffPngLength = 24;
constexpr size_t kOffCellLength = 32;

// The header: magic, flags, two key words stored XORed with the magic, then
// offset and length of the PNG data and of the cell table (all u32).
struct Header {
  uint32_t flags = 0;
  std::array<uint8_t, 8> key{};  // unmasked
  uint32_t pngOffset = 0;
  uint32_t pngLength = 0;
  uint32_t cellOffset = 0;
  uint32_t cellLength = 0;
};

// Reads the header from its 36 bytes; false when the magic differs.
bool ReadHeader(std::span<const uint8_t, kHeaderSize> bytes, Header& out);
void WriteHeader(ByteWriter& w, const Header& h);

// A cell record: six signed 16-bit values.
CellRecord ReadCellRecord(ByteReader& r);
void WriteCellRecord(ByteWriter& w, const CellRecord& c);

// XORs `data` with the key: whole 8-byte groups word-wise, the remaining
// length mod 8 bytes with key bytes 0, 1, 2 ... (its own inverse).
void Scramble(uint8_t* data, size_t size, const uint8_t key[8]);

}  // namespace velka::ggp
