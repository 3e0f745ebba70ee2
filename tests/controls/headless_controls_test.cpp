// Choice screens played through the headless runner of both programs with
// input timelines: image buttons with hover and pressed looks compared pixel
// for pixel, a click choosing a branch, Return mapped to a button, a right
// click running the cancel action, a slider dragged to a value and a wheel
// turning a scroll bar. Each branch shows its outcome in a 20 x 20 marker
// layer at the top left and goes back to the choice.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/image/ggp_writer.h"
#include "platform/png_file.h"
#include "tests/support/headless.h"
#include "tests/support/scenario.h"

namespace velka::test {
namespace {

// The four looks of the button picture, 64 x 32 each, side by side.
constexpr uint32_t kLooks[4] = {0x203040, 0x40A060, 0xE0C020, 0x808080};
constexpr uint32_t kBackground = 0x000040;

struct Frame {
  std::vector<uint32_t> px;
  uint32_t At(int x, int y) const { return px[size_t(y) * 800 + size_t(x)] & 0xFFFFFF; }
  // The first pixel of `r` that is not `colour`, described; empty when all are.
  std::string Check(const Rect& r, uint32_t colour) const {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (At(x, y) != colour) {
          char b[80];
          std::snprintf(b, sizeof b, "(%d, %d): %06X, expected %06X", x, y, At(x, y), colour);
          return b;
        }
    return "";
  }
};

const char* kMenu = R"(
  var.count 10
  img.count 1
  img.load 0, "BTN"
  layer.count 2
  layer.create 0, 800, 600
  layer.bgcolor 0, 255, 0, 0, 64
  layer.clear 0
  layer.visible 0, 1
  layer.create 1, 20, 20
  layer.bgcolor 1, 255, 0, 0, 0
  layer.clear 1
  layer.visible 1, 1
  ctl.init 4
  ctl.create 0, 1, 0, 100, 100, 64, 32
  ctl.create 1, 1, 0, 100, 200, 64, 32
  ctl.image 0, 0, 0, 0, 0, 0
  ctl.image 0, 1, 0, 64, 0, 0
  ctl.image 0, 2, 0, 128, 0, 0
  ctl.image 0, 3, 0, 192, 0, 0
  ctl.image 1, 0, 0, 0, 0, 0
  ctl.image 1, 1, 0, 64, 0, 0
  ctl.image 1, 2, 0, 128, 0, 0
  ctl.image 1, 3, 0, 192, 0, 0
  ctl.action 0, pickA, 0
  ctl.action 1, pickB, 0
  ctl.action -1, cancel, 0
  ctl.key 13, 1
  ctl.enable 0, 1
  ctl.enable 1, 1
  ctl.create 2, 4, 0, 300, 100, 200, 20
  ctl.image 2, 0, 0, 0, 0, 0
  ctl.image 2, 1, 0, 64, 0, 0
  ctl.image 2, 2, 0, 0, 0, 0
  ctl.image 2, 3, 0, 64, 0, 0
  ctl.max 2, 200
  ctl.value 2, 0
  ctl.var 2, 5
  ctl.action 2, slid, 0
  ctl.enable 2, 1
  ctl.create 3, 7, 0, 600, 100, 16, 200
  ctl.thumb 3, 0, 0
  ctl.thumbrect 3, 0, 0, 0, 16, 8
  ctl.thumbrect 3, 1, 0, 0, 16, 8
  ctl.thumbrect 3, 2, 0, 0, 16, 8
  ctl.thumbrect 3, 3, 64, 0, 16, 8
  ctl.thumbrect 3, 4, 64, 0, 16, 8
  ctl.thumbrect 3, 5, 64, 0, 16, 8
  ctl.thumbrect 3, 6, 128, 0, 16, 3
  ctl.thumbrect 3, 7, 128, 0, 16, 3
  ctl.thumbrect 3, 8, 128, 0, 16, 3
  ctl.max 3, 100
  ctl.page 3, 10
  ctl.enable 3, 1
  ctl.wheel 7, wheel, 0
  ctl.wheelon 1
wait:
  choice
  end
pickA:
  layer.bgcolor 1, 255, 255, 0, 0
  jump show
pickB:
  layer.bgcolor 1, 255, 0, 255, 0
  jump show
cancel:
  layer.bgcolor 1, 255, 0, 0, 255
  jump show
slid:
  layer.bgcolor 1, 255, v[5], 0, 0
  jump show
wheel:
  calc 6 = v[6] - v[7] * 10
  ctl.value 3, v[6]
  layer.bgcolor 1, 255, 0, v[6], 0
show:
  layer.clear 1
  jump wait
)";

class HeadlessControls : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (std::string(GetParam()) == "velka2") game_.AddTextLists();
    std::vector<uint8_t> btn(256 * 32 * 4);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 256; ++x) {
        uint32_t c = 0xFF000000u | kLooks[x / 64];
        for (int k = 0; k < 4; ++k) btn[size_t((y * 256 + x) * 4 + k)] = uint8_t(c >> (8 * k));
      }
    game_.AddFile("GRP", "BTN.GGP", ggp::MakeGgp(btn.data(), 256, 32, GT_ARGB));
    game_.AddScript("START.SNR", kMenu);
  }
  // Runs the menu with `input` and shots at `times`; the frames in order.
  std::vector<Frame> Play(const std::string& input, const std::vector<int>& times) {
    const auto timeline = game_.path() / "input.txt";
    FILE* f = std::fopen(timeline.c_str(), "w");
    std::fputs(input.c_str(), f);
    std::fclose(f);
    std::vector<std::string> args = {"--max-ms", "6000", "--input", timeline.string()};
    for (size_t i = 0; i < times.size(); ++i)
      args.insert(args.end(), {"--shot", std::to_string(times[i]) + ":" + Shot(i)});
    RunResult r = RunHeadless(GetParam(), game_.path(), args);
    EXPECT_EQ(r.exitCode, 3) << r.out << r.err;  // still waiting at --max-ms
    EXPECT_TRUE(Boxes(r.out).empty()) << r.out;
    std::vector<Frame> frames;
    for (size_t i = 0; i < times.size(); ++i) {
      Frame fr;
      int w = 0, h = 0;
      EXPECT_TRUE(platform::ReadPng(Shot(i), fr.px, w, h) && w == 800 && h == 600) << i;
      frames.push_back(std::move(fr));
    }
    return frames;
  }
  std::string Shot(size_t i) const { return (game_.path() / ("shot" + std::to_string(i) + ".png")).string(); }

  static constexpr Rect kA{100, 100, 164, 132}, kB{100, 200, 164, 232}, kMarker{0, 0, 20, 20};
  GameFolder game_;
};

TEST_P(HeadlessControls, HoverAndPressedLooksThenAClickChoosesTheBranch) {
  auto f =
      Play("1000 move 400 400\n1500 move 132 116\n2500 down left\n2800 up left\n", {1200, 2000, 2700, 4000});
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[0].Check(kA, kLooks[0]), "");  // the menu at rest
  EXPECT_EQ(f[0].Check(kB, kLooks[0]), "");
  EXPECT_EQ(f[0].Check(Rect{170, 100, 300, 232}, kBackground), "");
  EXPECT_EQ(f[1].Check(kA, kLooks[1]), "");  // hovered
  EXPECT_EQ(f[1].Check(kB, kLooks[0]), "");
  EXPECT_EQ(f[2].Check(kA, kLooks[2]), "");  // pressed
  EXPECT_EQ(f[0].Check(kMarker, 0), "");
  EXPECT_EQ(f[3].Check(kMarker, 0xFF0000), "");  // branch A ran
  EXPECT_EQ(f[3].Check(kA, kLooks[1]), "");      // and the choice waits again, A hovered
}

TEST_P(HeadlessControls, ReturnIsMappedToTheSecondButton) {
  auto f = Play("1000 move 400 400\n1500 key Return\n", {3000});
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].Check(kMarker, 0x00FF00), "");
}

TEST_P(HeadlessControls, RightClickRunsTheCancelAction) {
  auto f = Play("1000 move 400 400\n1500 down right\n1600 up right\n", {1550, 3000});
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].Check(kMarker, 0), "");  // not while the button is held
  EXPECT_EQ(f[1].Check(kMarker, 0x0000FF), "");
}

TEST_P(HeadlessControls, SliderDraggedToAValueReadBackIntoItsVariable) {
  auto f = Play("1000 move 423 110\n1500 down left\n1800 move 450 110\n2100 up left\n", {1700, 3000});
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].Check(kMarker, 123u << 16), "");  // value at the first press
  EXPECT_EQ(f[1].Check(kMarker, 150u << 16), "");  // dragged on
}

TEST_P(HeadlessControls, WheelTurnsTheScrollBar) {
  auto f = Play("1000 move 400 400\n1500 wheel -3\n", {1200, 3000});
  ASSERT_EQ(f.size(), 2u);
  // Position 0: top cap, 4 pixels of middle, bottom cap (a 20-pixel thumb).
  EXPECT_EQ(f[0].Check(Rect{600, 100, 616, 108}, kLooks[0]), "");
  EXPECT_EQ(f[0].Check(Rect{600, 108, 616, 112}, kLooks[2]), "");
  EXPECT_EQ(f[0].Check(Rect{600, 112, 616, 120}, kLooks[1]), "");
  // Three notches toward the player: position 30, the thumb at 180 * 30 / 90.
  EXPECT_EQ(f[1].Check(kMarker, 30u << 8), "");
  EXPECT_EQ(f[1].Check(Rect{600, 100, 616, 160}, kBackground), "");
  EXPECT_EQ(f[1].Check(Rect{600, 160, 616, 168}, kLooks[0]), "");
  EXPECT_EQ(f[1].Check(Rect{600, 172, 616, 180}, kLooks[1]), "");
}

TEST_P(HeadlessControls, TimedChoiceGoesOnAfterItsLimitWithoutAnAction) {
  game_.AddScript("START.SNR", R"(
  layer.count 1
  layer.create 0, 20, 20
  layer.bgcolor 0, 255, 0, 0, 0
  layer.clear 0
  layer.visible 0, 1
  ctl.init 1
  ctl.action -1, never, 0
  choice.timed 3000
  layer.bgcolor 0, 255, 255, 255, 255
  layer.clear 0
  present
  settimer 100000
  waittimer
never:
  end
)");
  auto f = Play("1000 move 400 400\n", {2500, 4500});
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].Check(kMarker, 0), "");  // still waiting
  EXPECT_EQ(f[1].Check(kMarker, 0xFFFFFF), "");
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, HeadlessControls, ::testing::Values("velka2", "velkasys"));

}  // namespace
}  // namespace velka::test
