// A whole frame of Japanese and Latin text, plain with a shadow and smoothed,
// drawn by a scenario through the headless runner and compared with a
// checked-in reference picture. Set VELKA_UPDATE_REFERENCES=1 to rewrite the
// reference after an intended change (and look at the new picture).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/png_file.h"
#include "tests/support/headless.h"
#include "tests/support/scenario.h"

namespace velka::test {
namespace {

constexpr const char* kScenario = R"(
  layer.count 2
  ; a dark blue 400 x 120 panel at (100, 100)
  layer.create 0, 400, 120
  layer.bgcolor 0, 255, 32, 48, 96
  layer.clear 0
  layer.pos 0, 100, 100
  layer.visible 0, 1
  font 0, "ＭＳ ゴシック", 24, 2, 0, 0, 0
  font 1, "ＭＳ 明朝", 20, 0, 1, 0, 1
  str.count 2
  str.set 0, "テキスト描画 Text 123\n二行目の文字列です。"
  ; string, layer, x, y, width, height, spacing, font, colour ARGB, shadow ARGB
  str.draw 0, 0, 8, 8, 384, 64, 30, 0, 255, 255, 255, 255, 255, 0, 0, 0
  str.set 1, "なめらかな明朝体 Smooth, bold"
  str.draw 1, 0, 8, 80, 384, 32, 24, 1, 255, 255, 240, 160, 0, 0, 0, 0
  present
  end
)";

TEST(TextFrame, JapaneseAndLatinTextMatchesTheReference) {
  GameFolder game;
  game.AddTextLists();
  game.AddScript("START.SNR", kScenario);
  const std::string shot = (game.path() / "frame.png").string();
  // The game may start late in virtual time (the runner's clock runs while the
  // window thread starts up), so the limit is generous and the shot is the
  // last frame, written when the scenario has ended.
  RunResult r = RunHeadless("velka2", game.path(), {"--shot", "200000000:" + shot, "--max-ms", "100000000"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

  std::vector<uint32_t> got;
  int w = 0, h = 0;
  ASSERT_TRUE(platform::ReadPng(shot, got, w, h));
  ASSERT_EQ(w, 800);
  ASSERT_EQ(h, 600);

  const std::filesystem::path reference =
      std::filesystem::path(VELKA_SOURCE_DIR) / "tests/text/reference/text_frame.png";
  const char* update = std::getenv("VELKA_UPDATE_REFERENCES");
  if (update && *update == '1') {
    std::filesystem::create_directories(reference.parent_path());
    std::filesystem::copy_file(shot, reference, std::filesystem::copy_options::overwrite_existing);
    GTEST_SKIP() << "reference rewritten: " << reference;
  }
  std::vector<uint32_t> want;
  int rw = 0, rh = 0;
  ASSERT_TRUE(platform::ReadPng(reference.string(), want, rw, rh)) << reference;
  ASSERT_EQ(rw, w);
  ASSERT_EQ(rh, h);
  int differing = 0, firstX = -1, firstY = -1;
  for (int i = 0; i < w * h; ++i)
    if ((got[static_cast<size_t>(i)] & 0xFFFFFF) != (want[static_cast<size_t>(i)] & 0xFFFFFF)) {
      if (differing++ == 0) firstX = i % w, firstY = i / w;
    }
  EXPECT_EQ(differing, 0) << "first at " << firstX << "," << firstY << "; picture: " << shot;
  // The picture holds text at all: the panel is not a flat colour.
  int panelColours = 0;
  uint32_t panel = want[static_cast<size_t>(102 * w + 102)];
  for (int y = 100; y < 220; ++y)
    for (int x = 100; x < 500; ++x) panelColours += want[static_cast<size_t>(y * w + x)] != panel;
  EXPECT_GT(panelColours, 1000);
}

}  // namespace
}  // namespace velka::test
