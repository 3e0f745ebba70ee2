#pragma once
// Key files: an archive key other than the program's built-in one, for games
// enciphered with their own key (the programs' and the toolkit's --key FILE).
#include <cstdint>
#include <string>
#include <vector>

namespace velka {

// Largest key file accepted.
constexpr size_t kMaxCipherKeyFile = 4096;

// Reads a key file (native path): its bytes, all of them, are the key. A key
// ends at its first zero byte, so a file holding one, an empty file or one
// larger than kMaxCipherKeyFile is refused with a message in `error`.
bool LoadCipherKeyFile(const std::string& nativePath, std::vector<uint8_t>& key, std::string& error);

}  // namespace velka
