#include "engine/audio/wave.h"

#include <algorithm>
#include <cstring>

#include "engine/audio/member_reader.h"
#include "engine/core/byte_io.h"

namespace velka {

namespace {

bool ReadExact(IMemberReader& r, void* buffer, uint32_t n) { return r.Read(buffer, n) == n; }

// Moves to `target` (from the member's start); false when that lies beyond
// the member.
bool SkipTo(IMemberReader& r, uint64_t target, uint32_t size) {
  if (target > size) return false;
  return r.Seek(static_cast<int32_t>(target), 0) == target;
}

// The format record from the first bytes of a "fmt " chunk (missing fields of
// a chunk shorter than the record stay zero).
WaveFormat DecodeFormat(const uint8_t (&bytes)[sizeof(WaveFormat)]) {
  ByteReader in(bytes, sizeof bytes);
  WaveFormat f;
  f.formatTag = in.U16();
  f.channels = in.U16();
  f.samplesPerSec = in.U32();
  f.avgBytesPerSec = in.U32();
  f.blockAlign = in.U16();
  f.bitsPerSample = in.U16();
  f.extraSize = in.U16();
  return f;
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
    const uint32_t chunk = LoadLe32(sizeBytes);
    const uint64_t next = pos + chunk + (chunk & 1);  // the pad byte of an odd chunk
    if (std::memcmp(id, "fmt ", 4) == 0) {
      fmtSeen = true;
      if (chunk < 14) return false;
      if (pos + chunk > size) return false;
      uint8_t record[sizeof(WaveFormat)] = {};
      if (!ReadExact(r, record, std::min<uint32_t>(chunk, sizeof record))) return false;
      format = DecodeFormat(record);
      // Skip whatever the record does not hold, and the pad byte.
      pos = std::min<uint64_t>(next, size);
      if (!SkipTo(r, pos, size)) return false;
      if (dataSeen) return true;
    } else if (std::memcmp(id, "data", 4) == 0) {
      dataSeen = true;
      dataOffset = static_cast<uint32_t>(pos);
      dataSize = chunk;  // as claimed; loading finds out whether the member holds it
      if (fmtSeen) return true;
      if (!SkipTo(r, next, size)) return false;
      pos = next;
    } else {
      if (!SkipTo(r, next, size)) return false;
      pos = next;
    }
    if (!ReadExact(r, id, 4)) return false;
    pos += 4;
  }
}

}  // namespace velka
