// Fuzzes the enciphered reader and the block cache: the input's first 16 bytes
// drive a sequence of seeks and reads over a file made of the rest, and the
// same bytes are deciphered whole; the two must agree.
#include "engine/files/cipher_reader.h"

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velka;
  if (size < 16) return 0;
  static const std::string path = [] {
    char tmpl[] = "/tmp/velka-fuzz-cipher-XXXXXX";
    return std::string(::mkdtemp(tmpl)) + "/ARC";
  }();
  const uint8_t* ops = data;
  const uint8_t* body = data + 16;
  const size_t bodySize = size - 16;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (bodySize) std::fwrite(body, 1, bodySize, f);
  std::fclose(f);

  static CBlockCache cache(VelkaSysProfile().cipherKey);
  static KeySchedules keys(VelkaSysProfile().cipherKey);
  cache.Clear();
  const std::vector<uint8_t> whole = DecipherBytes(keys, {body, bodySize});

  CCipherFileReader reader(cache);
  if (!reader.Open(path)) return 0;
  if (reader.GetSize() != bodySize) __builtin_trap();
  std::vector<uint8_t> buf(8192);
  for (int i = 0; i < 16; i += 4) {
    int32_t offset;
    std::memcpy(&offset, ops + i, 4);
    const int origin = (ops[i] >> 6) % 3;
    const uint32_t count = uint32_t(offset) % 8193;
    const uint32_t pos = reader.Seek(offset % 10000, origin);
    const uint32_t n = reader.Read(buf.data(), count);
    if (n > count) __builtin_trap();
    const uint64_t avail = pos < bodySize ? bodySize - pos : 0;
    if (n != std::min<uint64_t>(count, avail)) __builtin_trap();
    if (n && std::memcmp(buf.data(), whole.data() + pos, n) != 0) __builtin_trap();
  }
  return 0;
}
