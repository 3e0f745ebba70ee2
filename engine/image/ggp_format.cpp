#include "engine/image/ggp_format.h"

#include <cstring>

namespace velka::ggp {

bool ReadHeader(std::span<const uint8_t, kHeaderSize> bytes, Header& out) {
  ByteReader r(bytes);
  if (std::memcmp(r.Bytes(8).data(), kMagic, 8) != 0) return false;
  out.flags = r.U32();
  r.CopyTo(out.key.data(), 8);
  for (size_t i = 0; i < 8; ++i) out.key[i] ^= static_cast<uint8_t>(kMagic[i]);
  out.pngOffset = r.U32();
  out.pngLength = r.U32();
  out.cellOffset = r.U32();
  out.cellLength = r.U32();
  return true;
}

void WriteHeader(ByteWriter& w, const Header& h) {
  w.Bytes(std::span(reinterpret_cast<const uint8_t*>(kMagic), 8));
  w.U32(h.flags);
  for (size_t i = 0; i < 8; ++i) w.U8(static_cast<uint8_t>(h.key[i] ^ static_cast<uint8_t>(kMagic[i])));
  w.U32(h.pngOffset);
  w.U32(h.pngLength);
  w.U32(h.cellOffset);
  w.U32(h.cellLength);
}

CellRecord ReadCellRecord(ByteReader& r) {
  CellRecord c;
  for (int16_t* v : {&c.x, &c.y, &c.srcX, &c.srcY, &c.width, &c.height}) *v = static_cast<int16_t>(r.U16());
  return c;
}

void WriteCellRecord(ByteWriter& w, const CellRecord& c) {
  for (int16_t v : {c.x, c.y, c.srcX, c.srcY, c.width, c.height}) w.U16(static_cast<uint16_t>(v));
}

void Scramble(uint8_t* data, size_t size, const uint8_t key[8]) {
  // Word-wise XOR of little-endian key words equals a byte-wise XOR with the
  // key bytes in order, and the tail starts on a group boundary, so one
  // 64-bit pass over the groups and a byte loop over the tail cover both.
  uint64_t k;
  std::memcpy(&k, key, 8);
  size_t groups = size / 8;
  for (size_t g = 0; g < groups; ++g) {
    uint64_t w;
    std::memcpy(&w, data + g * 8, 8);
    w ^= k;
    std::memcpy(data + g * 8, &w, 8);
  }
  for (size_t i = groups * 8; i < size; ++i) data[i] ^= key[i - groups * 8];
}

}  // namespace velka::ggp
