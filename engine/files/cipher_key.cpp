/*
 * Reads a key file whole and accepts it only if its bytes would all survive as the key, reporting
 * why it is refused otherwise.
 */
#include "engine/files/cipher_key.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace velka {

bool LoadCipherKeyFile(const std::string& nativePath, std::vector<uint8_t>& key, std::string& error) {
  FILE* f = std::fopen(nativePath.c_str(), "rb");
  if (!f) {
    error = nativePath + ": cannot open the key file: " + std::strerror(errno);
    return false;
  }
  // Asking for one byte more than the limit detects an oversized file without a stat.
  std::vector<uint8_t> bytes(kMaxCipherKeyFile + 1);
  const size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    error = nativePath + ": cannot read the key file";
    return false;
  }
  if (n == 0 || n > kMaxCipherKeyFile) {
    error = nativePath + ": a key file holds 1 to " + std::to_string(kMaxCipherKeyFile) +
            " bytes (this one " + (n == 0 ? "is empty" : "is larger") + ")";
    return false;
  }
  bytes.resize(n);
  // A zero byte would end the key early under CipherKeyLength, so the file is refused instead of
  // being cut short.
  for (size_t i = 0; i < n; ++i) {
    if (bytes[i] == 0) {
      error =
          nativePath + ": zero byte at offset " + std::to_string(i) + " (a key ends at its first zero byte)";
      return false;
    }
  }
  key = std::move(bytes);
  return true;
}

}  // namespace velka
