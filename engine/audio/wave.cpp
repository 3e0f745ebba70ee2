#include "engine/audio/wave.h"

#include <algorithm>
#include <cstring>

#include "engine/audio/member_reader.h"

namespace velka {

namespace {

uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool ReadExact(IMemberReader& r, void* buffer, uint32_t n) { return r.Read(buffer, n) == n; }

// Moves to `target` (from the member's start); false when that lies beyond
// the member.
bool SkipTo(IMemberReader& r, uint64_t target, uint32_t size) {
  if (target > size) return false;
  return r.Seek(static_cast<int32_t>(target), 0) == target;
}

}  // namespace

bool ParseWave(IMemberReader& r, WaveFormat& format, uint32_t& dataSize, uint32_t& dataOffset) {
  format = WaveFormat{};
  dataSize = 0;
  dataOffset = 0;
  const uint32_t size = r.GetSize();
  if (size > INT32_MAX) return false;  // positions must fit the reader's signed seek

  uint8_t head[12];
  if (!ReadExact(r, head, 12)) return false;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return false;

  bool fmtSeen = false;
  bool dataSeen = false;
  uint64_t pos = 12;
  uint8_t id[4];
  if (!ReadExact(r, id, 4)) return false;
  pos += 4;
  for (;;) {
    uint8_t sizeBytes[4];
    if (!ReadExact(r, sizeBytes, 4)) return false;
    pos += 4;
    const uint32_t chunk = U32(sizeBytes);
    const uint64_t next = pos + chunk + (chunk & 1);  // the pad byte of an odd chunk
    if (std::memcmp(id, "fmt ", 4) == 0) {
      fmtSeen = true;
      if (chunk < 14) return false;
      if (pos + chunk > size) return false;
      format = WaveFormat{};
      const uint32_t keep = std::min<uint32_t>(chunk, sizeof(WaveFormat));
      if (!ReadExact(r, &format, keep)) return false;
      if (format.blockAlign == 0) return false;  // no whole frame could ever be played
      // Skip whatever the record does not hold, and the pad byte.
      if (!SkipTo(r, std::min<uint64_t>(next, size), size)) return false;
      pos = std::min<uint64_t>(next, size);
      if (dataSeen) return true;
    } else if (std::memcmp(id, "data", 4) == 0) {
      dataSeen = true;
      dataOffset = static_cast<uint32_t>(pos);
      // A data chunk claims no more than the member holds.
      dataSize = static_cast<uint32_t>(std::min<uint64_t>(chunk, size - pos));
      if (fmtSeen) return true;
      if (!SkipTo(r, std::min<uint64_t>(pos + dataSize + (dataSize & 1), size), size)) return false;
      pos = std::min<uint64_t>(pos + dataSize + (dataSize & 1), size);
    } else {
      if (!SkipTo(r, next, size)) return false;
      pos = next;
    }
    if (!ReadExact(r, id, 4)) return false;
    pos += 4;
  }
}

}  // namespace velka
