#pragma once
// Builds game folders for end-to-end runs: scenario sources assembled into the
// SNR folder, other members written as loose files of their archive folders.
#include <filesystem>
#include <string>
#include <string_view>

namespace velka::test {

// Assembles `source` and writes it as `<dir>/SNR/<name>`; fails the test (and
// returns false) on an assembly error.
bool WriteScript(const std::filesystem::path& dir, const std::string& name,
                 std::string_view source);
// Writes `bytes` to `<dir>/<relative>`, creating folders.
void WriteFile(const std::filesystem::path& dir, const std::string& relative,
               std::string_view bytes);
// The two text lists Velka2 needs at start-up (one entry each).
void WriteTextLists(const std::filesystem::path& dir);

}  // namespace velka::test
