// Command groups 0x0C (visited map and automap) and 0x0D (animation) through
// the interpreter, and the animation's script wait in the frame loop.
#include <gtest/gtest.h>

#include <string>

#include "engine/image/ggp_writer.h"
#include "engine/shell/services.h"
#include "tests/animation/gan_support.h"
#include "tests/layers/layer_fixture.h"
#include "tests/support/scenario.h"

namespace velka {
namespace {

using testing_layers::PatternColour;
using testing_layers::ReadTexel;

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;

// An engine with a software device, the 64 x 32 pattern picture "PIC.GGP"
// (cell 1 at source (0, 0), cell 2 at source (16, 8)) and "TEST.GAN": show
// frame 1 (red), wait one second, show frame 2 (blue), end.
class MapAndAnimationCommands : public ::testing::Test {
 protected:
  explicit MapAndAnimationCommands(const Profile& profile = Velka2Profile()) : rig_(profile) {}

  void SetUp() override {
    CImage pic;
    testing_layers::FillPattern(pic, 64, 32);
    std::vector<CellRecord> cells = {{0, 0, 0, 0, 8, 4}, {0, 0, 16, 8, 4, 2}};
    rig_.folder.AddFile("GRP", "PIC.GGP", ggp::MakeGgp(pic.pixels, 64, 32, GT_ARGB, &cells));
    rig_.folder.AddFile("GRP", "TEST.GAN", test::SolidGan({kRed, kBlue}, {{0, 0}, {1, 1}, {2, 24}, {1, 2}}));
    Engine& e = rig_.engine;
    ASSERT_EQ(e.display.CreateDirect3D(), 0);
    ASSERT_EQ(e.display.CreateDevice(true, true), 0);
    InitTables(e);
  }

  // Loads `source` (with "end" appended) as a new script.
  void Load(const std::string& source) {
    std::string name = "S" + std::to_string(++runs_) + ".SNR";
    rig_.folder.AddScript(name, source + "\nend\n");
    ASSERT_EQ(rig_.Start(name), 0);
    rig_.script().ints.Resize(8);
  }
  void Run(const std::string& source) {
    Load(source);
    rig_.Run();
    ASSERT_TRUE(rig_.script().stop());
  }
  uint32_t Code() const { return rig_.engine.pendingError.code; }
  CVisitedMap& Map() { return rig_.engine.visitedMap; }

  test::ScriptRig rig_;
  int runs_ = 0;
};

TEST_F(MapAndAnimationCommands, BitsAndRectanglesWholeLayersAndEveryLayer) {
  Run(R"(
    vmap.create 10, 3, 3
    vmap.setrect 0, 0, 0, 0, 1
    vmap.set 9, 2, 2
    vmap.clearrect 8, 1, 5, 9, -1
    vmap.clear 0, 0, 1
  )");
  EXPECT_EQ(Code(), 0u);
  const CVisitedMap& m = Map();
  EXPECT_EQ(m.rowBytes(), 2);
  // Bit (9, 2, 2): byte (2 + 2 * 3) * 2 + 1, bit 6 - but cleared again by the rectangle.
  EXPECT_FALSE(m.TestBit(9, 2, 2));
  EXPECT_FALSE(m.TestBit(0, 0, 1));
  EXPECT_TRUE(m.TestBit(1, 0, 1));
  EXPECT_TRUE(m.TestBit(7, 2, 1));
  EXPECT_FALSE(m.TestBit(8, 1, 1));
  EXPECT_TRUE(m.TestBit(8, 0, 1));
  EXPECT_FALSE(m.TestBit(5, 1, 0));
  EXPECT_EQ(m.data()[(0 + 1 * 3) * 2 + 0], 0x7F);  // row 0 of layer 1: bit 0 cleared
  EXPECT_EQ(m.data()[(0 + 1 * 3) * 2 + 1], 0xC0);  // columns 8 and 9, nothing beyond W

  Run("vmap.setrect 0, 0, 0, 0, -1");
  for (int d = 0; d < 3; ++d) EXPECT_TRUE(Map().TestBit(4, 1, d)) << d;
}

TEST_F(MapAndAnimationCommands, ErrorsOfTheMapCommands) {
  struct Case {
    const char* source;
    uint32_t code;
  };
  const char* setup =
      "vmap.create 4, 3, 2\nimg.count 1\nimg.load 0, \"PIC\"\nlayer.count 1\nlayer.create 0, 40, 20\n";
  const Case cases[] = {
      {"vmap.create 8, 8, 0", 0x010C0000},
      {"vmap.create 1000000, 1000000, 100", 0x010C0000},  // beyond the size cap
      {"vmap.set 0, 0, 2", 0x010C0100},                   // d = D
      {"vmap.set 4, 0, 0", 0x010C0100},
      {"vmap.clear 0, -1, 0", 0x010C0200},
      {"vmap.setrect 4, 0, 2, 2, 0", 0x010C0300},  // clips to nothing
      {"vmap.clearrect 0, 0, 0, 0, 2", 0x010C0400},
      {"vmap.draw 5, 0, 0, 0, 0, 0, 0, 0, 4, 4, 0, 0, 0, 4, 3", 0x010C0500},
      {"vmap.draw 0, 0, 0, 3, 0, 0, 0, 0, 4, 4, 0, 0, 0, 4, 3", 0x010C0501},
      {"vmap.draw 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 0, 4, 0, 4, 3", 0x010C0502},
      {"vmap.draw 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 2, 0, 0, 4, 3", 0x010C0503},
      {"vmap.drawcells 5, 0, 0, 0, 1, 2, 4, 4, 0, 0, 0, 4, 3", 0x010C0600},
      {"vmap.drawcells 0, 0, 0, 3, 1, 2, 4, 4, 0, 0, 0, 4, 3", 0x010C0601},
      {"vmap.drawcells 0, 0, 0, 0, 7, 2, 4, 4, 0, 0, 0, 4, 3", 0x010C0602},
      {"vmap.drawcells 0, 0, 0, 0, 1, 7, 4, 4, 0, 0, 0, 4, 3", 0x010C0603},
      {"vmap.drawcells 0, 0, 0, 0, 1, 2, 4, 4, 0, 0, -5, 4, 3", 0x010C0604},
      {"vmap.drawcells 0, 0, 0, 0, 1, 2, 4, 4, -1, 0, 0, 4, 3", 0x010C0605},
  };
  for (const Case& c : cases) {
    rig_.engine.pendingError = {};
    Run(std::string(setup) + c.source);
    EXPECT_EQ(Code(), c.code) << c.source;
  }
}

TEST_F(MapAndAnimationCommands, AutomapOverARegionPartlyOutsideDrawsOnlyTheInside) {
  // Visited cells (1, 0) and (0, 2); the region starts one cell left of the
  // map and reaches below it, so cells x 0..1, y 0..2 are drawn from (2, 2).
  Run(R"(
    vmap.create 4, 3, 1
    vmap.set 1, 0, 0
    vmap.set 0, 2, 0
    img.count 1
    img.load 0, "PIC"
    layer.count 1
    layer.create 0, 40, 20
    vmap.draw 0, 2, 2, 0, 0, 0, 32, 0, 4, 4, 0, -1, 0, 3, 9
  )");
  ASSERT_EQ(Code(), 0u);
  CWindow& w = *rig_.engine.windows.GetWindow(0);
  EXPECT_EQ(ReadTexel(w, 2, 2), PatternColour(0, 0));   // (0, 0) unvisited
  EXPECT_EQ(ReadTexel(w, 6, 2), PatternColour(36, 0));  // (1, 0) visited
  EXPECT_EQ(ReadTexel(w, 9, 5), PatternColour(39, 3));
  EXPECT_EQ(ReadTexel(w, 7, 7), PatternColour(5, 5));    // (1, 1) unvisited
  EXPECT_EQ(ReadTexel(w, 3, 11), PatternColour(33, 9));  // (0, 2) visited
  EXPECT_EQ(ReadTexel(w, 10, 2), 0u);                    // column 2 is outside the region
  EXPECT_EQ(ReadTexel(w, 2, 14), 0u);                    // row 3 is outside the map
  EXPECT_EQ(ReadTexel(w, 1, 1), 0u);

  Run("vmap.drawcells 0, 20, 0, 0, 1, 2, 4, 4, 0, 0, 0, 2, 1");
  ASSERT_EQ(Code(), 0u);
  EXPECT_EQ(ReadTexel(w, 20, 0), PatternColour(0, 0));   // cell 1's source
  EXPECT_EQ(ReadTexel(w, 24, 0), PatternColour(20, 8));  // cell 2's source, one cell on
}

TEST_F(MapAndAnimationCommands, LoadPlayPauseQueryAndTheirErrors) {
  Run(R"(
    layer.count 2
    layer.create 1, 800, 600
    anim.play 1
  )");
  EXPECT_EQ(Code(), 0x010D0100u);
  rig_.engine.pendingError = {};
  Run(R"(anim.load "NOPE")");
  EXPECT_EQ(Code(), 0x010D0000u);
  rig_.engine.pendingError = {};
  Run(R"(
    anim.load "TEST"
    anim.play 1
    anim.playing 2
    anim.pause 1, 0
    anim.control 2
  )");
  EXPECT_EQ(Code(), 0u);
  const CAnimation& a = rig_.engine.animation;
  EXPECT_EQ(a.name, "TEST.GAN");
  EXPECT_EQ(a.window, 1);
  EXPECT_TRUE(a.paused && a.finishRequest);
  EXPECT_EQ(rig_.script().ints.Get(2), 1);
  Run("anim.control 0\nanim.playing 2");
  EXPECT_FALSE(a.loaded);
  EXPECT_EQ(rig_.script().ints.Get(2), 0);
}

TEST_F(MapAndAnimationCommands, WaitHoldsTheNextCommandUntilTheAnimationEnds) {
  Load(R"(
    layer.count 1
    layer.create 0, 800, 600
    layer.visible 0, 1
    anim.load "TEST"
    anim.play 0
    anim.wait
    set 1, 5
  )");
  Engine& e = rig_.engine;
  int setAt = -1;
  // The frame loop's order: services advance, then the script runs unless held.
  for (int frame = 0; frame < 20 && setAt < 0; ++frame) {
    AdvanceServices(e, 100);
    if (frame == 5) {
      EXPECT_EQ(ReadTexel(*e.windows.GetWindow(0), 400, 300), 0xFF000000u | kRed);
    }
    if (ScriptBlocked(e)) continue;
    for (int k = 0; k < 50 && !e.script.stop(); ++k) {
      StepScript(e, 100);
      if (ScriptMustYield(e)) break;
    }
    if (e.script.ints.Get(1) == 5) setAt = frame;
  }
  EXPECT_EQ(setAt, 10);  // the wait of 1000 ms ends in the eleventh frame
  EXPECT_FALSE(e.animation.scriptWait);
  EXPECT_EQ(ReadTexel(*e.windows.GetWindow(0), 799, 599), 0xFF000000u | kBlue);
}

class VelkaSysMapAndAnimation : public MapAndAnimationCommands {
 protected:
  VelkaSysMapAndAnimation() : MapAndAnimationCommands(VelkaSysProfile()) {}
};

TEST_F(VelkaSysMapAndAnimation, HasNeitherGroup) {
  const std::pair<const char*, const char*> cases[] = {{"vmap.create 4, 4, 1", "C00"}, {"anim.wait", "D05"}};
  for (const auto& [source, opcode] : cases) {
    rig_.engine.pendingError = {};
    Run(source);
    EXPECT_NE(rig_.ErrorText().find(opcode), std::string::npos) << source;  // unsupported
    EXPECT_FALSE(Map().HasData());
    EXPECT_FALSE(rig_.engine.animation.scriptWait);
  }
}

}  // namespace
}  // namespace velka
