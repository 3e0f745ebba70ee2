#include "engine/image/ggp_format.h"

#include <cstring>

namespace velka::ggp {

void KeyFromHeader(const uint8_t* header, uint8_t key[8]) {
  for (int i = 0; i < 8; ++i) {
    key[i] = static_cast<uint8_t>(header[kOffKey0 + i] ^ static_cast<uint8_t>(kMagic[i]));
  }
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
