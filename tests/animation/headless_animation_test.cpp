// A game that plays an animation in a layer, run by the headless runner:
// each frame of the animation is seen in turn, and the scenario waits for the
// animation's end before it draws its marker.
#include <gtest/gtest.h>

#include <optional>

#include "platform/png_file.h"
#include "tests/animation/gan_support.h"
#include "tests/support/headless.h"
#include "tests/support/scenario.h"

namespace velka::test {
namespace {

std::optional<std::vector<uint32_t>> ReadShot(const std::filesystem::path& file) {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  if (!platform::ReadPng(file.string(), px, w, h) || w != 800 || h != 600) return std::nullopt;
  return px;
}

TEST(HeadlessAnimation, FramesFollowTheProgramAndTheScriptWaitsForTheEnd) {
  GameFolder game;
  game.AddTextLists();
  // Red for half a second, blue for half a second, then the banded frame.
  std::vector<FramePixels> frames = {Solid(0xFF0000), Solid(0x0000FF), Bands(5)};
  std::vector<const uint32_t*> ptrs;
  for (const FramePixels& f : frames) ptrs.push_back(f.data());
  const std::vector<gan::Command> program = {{0, 0},          {gan::kShow, 1},  {gan::kWait, 12},
                                             {gan::kShow, 2}, {gan::kWait, 12}, {gan::kShow, 3}};
  game.AddFile("GRP", "BLINK.GAN", gan::EncodeGan(ptrs, program));
  game.AddScript("START.SNR", R"(
    layer.count 2
    layer.create 0, 800, 600
    layer.visible 0, 1
    anim.load "BLINK"
    anim.play 0
    anim.wait
    layer.create 1, 10, 10
    layer.bgcolor 1, 255, 0, 255, 0
    layer.clear 1
    layer.visible 1, 1
    present
    settimer 500
    waittimer
    end
  )");
  RunResult r = RunHeadless("velka2", game.path(),
                            {"--shot", "250:s1.png", "--shot", "750:s2.png", "--shot", "1300:s3.png"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  auto s1 = ReadShot(game.path() / "s1.png"), s2 = ReadShot(game.path() / "s2.png"),
       s3 = ReadShot(game.path() / "s3.png");
  ASSERT_TRUE(s1 && s2 && s3);
  auto at = [](const std::vector<uint32_t>& f, int x, int y) {
    return f[size_t(y) * 800 + size_t(x)] & 0xFFFFFF;
  };
  EXPECT_EQ(at(*s1, 400, 300), 0xFF0000u);
  EXPECT_EQ(at(*s1, 5, 5), 0xFF0000u);  // no marker while the animation plays
  EXPECT_EQ(at(*s2, 799, 599), 0x0000FFu);
  EXPECT_EQ(at(*s2, 5, 5), 0x0000FFu);
  for (int y : {0, 123, 599}) EXPECT_EQ(at(*s3, 400, y), frames[2][size_t(y) * 800 + 400] & 0xFFFFFF) << y;
  EXPECT_EQ(at(*s3, 5, 5), 0x00FF00u);  // drawn after the end
}

}  // namespace
}  // namespace velka::test
