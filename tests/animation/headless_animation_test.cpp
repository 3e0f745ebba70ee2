// A game that plays an animation in a layer, run by the headless runner:
// each frame of the animation is seen in turn, and the scenario waits for the
// animation's end before it draws its marker.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

// A game saved after its animation ended at the program's last command
// (which leaves the command index one past the table) loads in a second run
// with the animation's last frame drawn again.
TEST(HeadlessAnimation, SaveAfterAnEndAtTheLastCommandLoadsInASecondRun) {
  GameFolder game;
  game.AddTextLists();
  game.AddFile("GRP", "LAST.GAN",
               SolidGan({0xFF0000}, {{0, 0}, {gan::kShow, 1}, {gan::kJump, gan::kCommandCount - 1}}));
  const std::string messageLook = R"(
    font 0, "ＭＳ ゴシック", 24, 0, 0, 0, 0
    msg.text 0, 100, 400, 700, 460, 30
    msg.font 0, 255, 255, 255, 255, 255, 0, 0, 0
  )";
  // Slot 0 holds a game: load it. Else play the animation to its end, show
  // a message and save there once it is clicked away.
  game.AddScript("START.SNR", messageLook + R"(
    layer.count 2
    layer.create 0, 800, 600
    layer.bgcolor 0, 255, 0, 0, 64
    layer.clear 0
    layer.visible 0, 1
    layer.create 1, 800, 600
    layer.visible 1, 1
    flag.count 1
    str.count 2
    save.declare "GAME", 2
    save.list 0, 1, -1, 0, 1, 0
    flag.ifset 0, resume
    anim.load "LAST"
    anim.play 1
    anim.wait
    jump talk
  resume:
    save.load 0
    msg 2 { "Not loaded" wait }
    end
  talk:
    msg 1 { "Saved here" wait }
    save.snapshot -1, 0, 0
    save.write 0
    end
  )");
  game.AddScript("Load.SNR", messageLook + "  return\n");
  {
    std::ofstream input(game.path() / "input.txt");
    input << "1200 click left\n";
  }
  RunResult first =
      RunHeadless("velka2", game.path(),
                  {"--input", (game.path() / "input.txt").string(), "--text-hook", "--max-ms", "3000"});
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  ASSERT_TRUE(Boxes(first.out).empty()) << first.out;
  ASSERT_NE(first.out.find("Saved here"), std::string::npos) << first.out;
  ASSERT_TRUE(std::filesystem::exists(game.path() / "GAME.SAV"));

  RunResult second =
      RunHeadless("velka2", game.path(), {"--shot", "900:loaded.png", "--text-hook", "--max-ms", "1500"});
  EXPECT_EQ(second.exitCode, 3) << second.out << second.err;  // waits at the message until --max-ms
  EXPECT_TRUE(Boxes(second.out).empty()) << second.out;
  EXPECT_EQ(second.out.find("Not loaded"), std::string::npos) << second.out;
  auto shot = ReadShot(game.path() / "loaded.png");
  ASSERT_TRUE(shot);
  // The second run never plays the animation: its frame is there because the
  // load drew it.
  EXPECT_EQ((*shot)[5 * 800 + 5] & 0xFFFFFF, 0xFF0000u);
}

}  // namespace
}  // namespace velka::test
