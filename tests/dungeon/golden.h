#pragma once
// Golden frames: a PNG written by a run is compared with its checked-in copy
// in tests/dungeon/golden/, exactly or within a tolerance: `channel` is the
// largest difference of a colour channel that still counts as the same, and
// `share` the part of the pixels that may differ by more (texel edges that
// move by a pixel when texture coordinates are stepped instead of divided). With VELKA_UPDATE_GOLDEN=1 in the
// environment the run's PNG replaces the copy instead (after an intended
// change to the view; look at the new frames before committing them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/png_file.h"

namespace velka::test {

struct GoldenTolerance {
  int channel = 0;
  double share = 0;
};

inline int ChannelDistance(uint32_t a, uint32_t b) {
  int most = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    const int d = std::abs(int((a >> sh) & 0xFF) - int((b >> sh) & 0xFF));
    most = d > most ? d : most;
  }
  return most;
}

inline void ExpectMatchesGolden(const std::filesystem::path& produced, const std::string& name,
                                GoldenTolerance tolerance = {}) {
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
  int largest = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    const int d = ChannelDistance(got[i], want[i]);
    largest = d > largest ? d : largest;
    if (d > tolerance.channel) {
      if (first == got.size()) first = i;
      ++differing;
    }
  }
  const auto allowed = static_cast<size_t>(tolerance.share * static_cast<double>(got.size()));
  EXPECT_LE(differing, allowed) << name << ": " << differing << " pixels differ by more than "
                                << tolerance.channel << " (largest " << largest << "), first at ("
                                << first % size_t(gw) << ", " << first / size_t(gw) << ")";
}

}  // namespace velka::test
