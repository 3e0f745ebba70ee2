// Fuzzes key files and the key schedules built from them. The first two bytes
// give the length of the key file (up to 4 KiB and a byte more, so the size
// cap is reached); the file holds the next bytes, the rest is data. An
// accepted key must encipher and decipher the data back, as a whole and
// through the block cache reading the enciphered file.
#include "engine/files/cipher_key.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "engine/core/byte_io.h"
#include "engine/files/block_cache.h"
#include "engine/files/cipher.h"
#include "engine/files/cipher_reader.h"

using namespace velka;

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

bool WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const std::string dir = [] {
    char tmpl[] = "/tmp/velka-fuzz-key-XXXXXX";
    return std::string(::mkdtemp(tmpl)) + "/";
  }();
  const size_t keyBytes = std::min<size_t>(LoadLe16(data) % (kMaxCipherKeyFile + 2), size - 2);
  const std::span<const uint8_t> keyFile(data + 2, keyBytes);
  const std::span<const uint8_t> plain(data + 2 + keyBytes, size - 2 - keyBytes);
  if (!WriteFile(dir + "KEY", keyFile)) return 0;

  std::vector<uint8_t> key;
  std::string error;
  if (!LoadCipherKeyFile(dir + "KEY", key, error)) {
    Check(!error.empty());
    return 0;
  }
  Check(key.size() == keyBytes && CipherKeyLength(key) == key.size());

  KeySchedules keys(key);
  Check(keys.HasKey());
  const std::vector<uint8_t> stored = EncipherBytes(keys, plain);
  Check(stored.size() % 8 == 0 && stored.size() >= plain.size());
  const std::vector<uint8_t> back = DecipherBytes(keys, stored);
  Check(std::equal(plain.begin(), plain.end(), back.begin()));

  if (!WriteFile(dir + "ARC", stored)) return 0;
  CBlockCache cache(key);
  CCipherFileReader reader(cache);
  if (!reader.Open(dir + "ARC")) return 0;
  std::vector<uint8_t> read(stored.size());
  Check(reader.Read(read.data(), uint32_t(read.size())) == read.size());
  Check(std::equal(plain.begin(), plain.end(), read.begin()));
  return 0;
}
