#pragma once
// Golden frames: a PNG written by a run is compared exactly with its checked-in
// copy in tests/dungeon/golden/. With VELKA_UPDATE_GOLDEN=1 in the
// environment the run's PNG replaces the copy instead (after an intended
// change to the view; look at the new frames before committing them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/png_file.h"

namespace velka::test {

inline void ExpectMatchesGolden(const std::filesystem::path& produced, const std::string& name) {
  namespace fs = std::filesystem;
  fs::path golden = fs::path(VELKA_SOURCE_DIR) / "tests" / "dungeon" / "golden" / name;
  const char* update = std::getenv("VELKA_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    fs::copy_file(produced, golden, fs::copy_options::overwrite_existing);
    return;
  }
  std::vector<uint32_t> got, want;
  int gw = 0, gh = 0, ww = 0, wh = 0;
  ASSERT_TRUE(platform::ReadPng(produced.string(), got, gw, gh)) << produced;
  ASSERT_TRUE(platform::ReadPng(golden.string(), want, ww, wh))
      << golden << " (VELKA_UPDATE_GOLDEN=1 makes it)";
  ASSERT_EQ(gw, ww) << name;
  ASSERT_EQ(gh, wh) << name;
  size_t differing = 0, first = got.size();
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i]) {
      if (first == got.size()) first = i;
      ++differing;
    }
  EXPECT_EQ(differing, 0u) << name << ": first difference at (" << first % size_t(gw) << ", "
                           << first / size_t(gw) << ")";
}

}  // namespace velka::test
