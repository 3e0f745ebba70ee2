// Command group 0x08 through the interpreter: maps, textures, position, moves
// with their wait, cell bytes, error codes, and the overlays they configure.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/engine.h"
#include "engine/image/ggp_writer.h"
#include "engine/shell/services.h"
#include "tests/dungeon/floors.h"
#include "tests/layers/layer_fixture.h"
#include "tests/support/scenario.h"

namespace velka {
namespace {

using test::ScriptRig;

// A rig with a software device, the dungeon view, a floor "F1.ZMZ" (cell
// (2, 1) holds 42; cell (3, 4) has a closed north wall), and a 64 x 32
// picture "PIC.GGP" with cells 1 (source (0, 0)) and 2 (source (16, 8)).
class DungeonCommandTest : public ::testing::Test {
 protected:
  explicit DungeonCommandTest(const Profile& profile = Velka2Profile()) : rig_(profile) {}

  void SetUp() override {
    rig_.folder.AddFile("DATA", "F1.ZMZ", MakeZmz(test::CommandFloor()));
    rig_.folder.AddFile("DATA", "SHORT.ZMZ", std::vector<uint8_t>(kZmzSize - 1, 0));
    CImage pic;
    testing_layers::FillPattern(pic, 64, 32);
    std::vector<CellRecord> cells = {{5, 6, 0, 0, 8, 4}, {20, 10, 16, 8, 4, 2}};
    rig_.folder.AddFile("GRP", "PIC.GGP", ggp::MakeGgp(pic.pixels, 64, 32, GT_ARGB, &cells));
    Engine& e = rig_.engine;
    ASSERT_EQ(e.display.CreateDirect3D(), 0);
    ASSERT_EQ(e.display.CreateDevice(true, true), 0);
    InitTables(e);
    InitDungeonView(e);
  }
  void TearDown() override { FreeDungeonView(rig_.engine); }

  // Runs `source` (with "end" appended) until it ends or waits.
  void Run(const std::string& source) {
    std::string name = "S" + std::to_string(++runs_) + ".SNR";
    rig_.folder.AddScript(name, source + "\nend\n");
    ASSERT_EQ(rig_.Start(name), 0);
    rig_.script().ints.Resize(8);
    rig_.Run(20);
  }
  // One frame's worth of dungeon time, then the script goes on.
  void Advance(uint32_t ms) {
    dungeon().Update(ms);
    rig_.Run(20);
  }
  CDungeon& dungeon() { return rig_.engine.dungeon; }
  int Var(int i) { return rig_.script().ints.Get(i); }
  uint32_t Code() const { return rig_.engine.pendingError.code; }

  ScriptRig rig_;
  int runs_ = 0;
};

TEST_F(DungeonCommandTest, LoadPlaceAndReadCells) {
  Run(R"(
    map.load "F1"
    map.active 1
    map.pos 3, 4, 6
    map.cell 2, 1, 5
    map.cell 40, 40, 6
    map.cell 41, 0, 7
  )");
  EXPECT_TRUE(rig_.script().stop());
  EXPECT_EQ(Code(), 0u);
  EXPECT_TRUE(dungeon().Active());
  EXPECT_EQ(dungeon().Facing(), 2);  // 6 remainder 4
  EXPECT_EQ(dungeon().X(), 3);
  EXPECT_EQ(Var(5), 42);
  EXPECT_EQ(Var(6), 0);
  EXPECT_EQ(Var(7), 0);
}

TEST_F(DungeonCommandTest, ErrorCodes) {
  struct Case {
    const char* source;
    uint32_t code;
  } cases[] = {
      {"map.load \"NONE\"", 0x01080001},
      {"map.load \"SHORT\"", 0x01080002},
      {"map.texture 4, \"PIC\"", 0x01080101},
      {"map.texture -1, \"PIC\"", 0x01080101},
      {"map.texture 0, \"NOPIC\"", 0x01080102},
      {"img.count 2\nimg.load 1, \"PIC\"\nmap.revealcells 0, 0, 0, 2, 1, 2, 4, 4, 0, 0, 0, 0, 0", 0x01080900},
      {"img.count 2\nimg.load 1, \"PIC\"\nmap.revealcells 0, 0, 0, 1, 3, 2, 4, 4, 0, 0, 0, 0, 0", 0x01080901},
      {"img.count 2\nimg.load 1, \"PIC\"\nmap.revealcells 0, 0, 0, 1, 1, 3, 4, 4, 0, 0, 0, 0, 0", 0x01080902},
  };
  for (const Case& c : cases) {
    rig_.engine.pendingError = {};
    Run(c.source);
    EXPECT_EQ(Code(), c.code) << c.source;
    EXPECT_EQ(rig_.engine.pendingError.stringId, 30008) << c.source;
  }
  rig_.engine.pendingError = {};
  Run("map.texture 2, \"PIC\"\nmap.texture 3, \"PIC.GGP\"");
  EXPECT_EQ(Code(), 0u);
  EXPECT_EQ(dungeon().Texture(2).width, 64);
  EXPECT_FALSE(dungeon().Texture(3).Empty());
}

TEST_F(DungeonCommandTest, MoveWaitsAndReturnsThePosition) {
  Run(R"(
    map.load "F1"
    map.active 1
    map.pos 10, 10, 1
    set 0, 0
    map.move 0, 1, 2
    set 3, 1
  )");
  EXPECT_FALSE(rig_.script().stop());
  EXPECT_TRUE(dungeon().IsMoving());
  Advance(250);
  EXPECT_EQ(Var(3), 0);
  Advance(250);
  EXPECT_TRUE(rig_.script().stop());
  EXPECT_EQ(Var(0), 1);
  EXPECT_EQ(Var(1), 11);
  EXPECT_EQ(Var(2), 10);
  EXPECT_EQ(Var(3), 1);
}

TEST_F(DungeonCommandTest, MoveIntoAWallBumpsAndAnInactiveMoveEndsAtOnce) {
  Run(R"(
    map.load "F1"
    map.active 1
    map.pos 3, 4, 0
    set 0, 0
    map.move 0, 1, 2
  )");
  EXPECT_EQ(dungeon().Move(), kBlockedForward);
  Advance(500);
  EXPECT_TRUE(rig_.script().stop());
  EXPECT_EQ(Var(0), 0);
  EXPECT_EQ(Var(1), 3);
  EXPECT_EQ(Var(2), 4);

  Run(R"(
    map.active 0
    map.pos 7, 8, 3
    set 0, 2
    map.move 0, 1, 2
  )");
  EXPECT_TRUE(rig_.script().stop());
  EXPECT_EQ(Var(0), 3);
  EXPECT_EQ(Var(1), 7);
  EXPECT_EQ(Var(2), 8);

  Run(R"(
    map.active 1
    set 0, 9
    map.move 0, 1, 2
  )");  // no defined move: the wait ends at once
  EXPECT_TRUE(rig_.script().stop());
  EXPECT_EQ(Var(0), 3);
}

// The compass is the layer's rectangle turned about its centre by the
// heading: 45 degrees a quarter of a second into a right turn, 90 after it.
TEST_F(DungeonCommandTest, CompassTurnsWithTheHeading) {
  Run(R"(
    layer.count 2
    layer.create 1, 40, 20
    map.compass 1, 100, 50, 40, 20
    map.active 1
    map.pos 5, 5, 0
    set 0, 3
    map.move 0, 1, 2
  )");
  CWindow& w = *rig_.engine.windows.GetWindow(1);
  EXPECT_NEAR(w.cornerX[0], 100, 1e-4);  // facing north: upright
  EXPECT_NEAR(w.cornerY[0], 50, 1e-4);
  Advance(250);
  float topX = w.cornerX[2] - w.cornerX[0], topY = w.cornerY[2] - w.cornerY[0];
  EXPECT_NEAR(std::atan2(topY, topX), std::numbers::pi / 4, 1e-5);  // clockwise on screen
  EXPECT_NEAR(std::hypot(topX, topY), 40, 1e-4);
  EXPECT_NEAR((w.cornerX[0] + w.cornerX[3]) / 2, 120, 1e-4);
  EXPECT_NEAR((w.cornerY[0] + w.cornerY[3]) / 2, 60, 1e-4);
  Advance(250);
  EXPECT_NEAR(w.cornerX[2] - w.cornerX[0], 0, 1e-4);
  EXPECT_NEAR(w.cornerY[2] - w.cornerY[0], 40, 1e-4);
  EXPECT_EQ(Var(0), 1);
}

TEST_F(DungeonCommandTest, MarkerStandsOnThePartysCell) {
  Run(R"(
    layer.count 2
    layer.create 1, 16, 16
    map.active 1
    map.pos 3, 4, 0
    map.marker 1, 16, 16, 10, 20, 8, 8
  )");
  CWindow& w = *rig_.engine.windows.GetWindow(1);
  // Centre (10 + 8 x 3.5, 20 + 8 x 4.5) = (38, 56).
  EXPECT_NEAR(w.cornerX[0], 30, 1e-4);
  EXPECT_NEAR(w.cornerY[0], 48, 1e-4);
  EXPECT_NEAR(w.cornerX[3], 46, 1e-4);
  EXPECT_NEAR(w.cornerY[3], 64, 1e-4);
}

// The map reveal copies the picture's tile under the camera; a bump (which
// never leaves the cell) reveals nothing, a step reveals the tiles it sweeps.
TEST_F(DungeonCommandTest, MapRevealFollowsTheCameraButNotABump) {
  Run(R"(
    map.load "F1"
    img.count 2
    img.load 1, "PIC"
    layer.count 1
    layer.create 0, 64, 64
    map.active 1
    map.pos 3, 4, 0
    map.reveal 0, 0, 0, 1, 0, 0, 0, 0, 4, 4, 0, 0, 0, 0, 0
  )");
  CWindow& w = *rig_.engine.windows.GetWindow(0);
  using testing_layers::PatternColour;
  using testing_layers::ReadTexel;
  // Eye (3.5, 35.5): tile (12, 16) to (16, 20).
  EXPECT_EQ(ReadTexel(w, 13, 17), PatternColour(13, 17));
  uint32_t hidden = ReadTexel(w, 13, 14);
  ASSERT_NE(hidden, PatternColour(13, 14));
  Run("set 0, 0\nmap.move 0, 1, 2");  // north wall of (3, 4) is closed
  for (int i = 0; i < 10; ++i) Advance(50);
  EXPECT_TRUE(rig_.script().stop());
  EXPECT_EQ(ReadTexel(w, 13, 14), hidden);
  // The open cell beside it, facing south and stepping backward (north).
  Run("map.pos 4, 4, 2\nset 0, 1\nmap.move 0, 1, 2");
  ASSERT_NE(ReadTexel(w, 17, 14), PatternColour(17, 14));
  Advance(200);  // eye 0.4 cells north: tile rows from 4 x 4.1 - 2 = 14.4
  EXPECT_EQ(ReadTexel(w, 17, 14), PatternColour(17, 14));
}

class VelkaSysDungeonCommandTest : public DungeonCommandTest {
 protected:
  VelkaSysDungeonCommandTest() : DungeonCommandTest(VelkaSysProfile()) {}
};

TEST_F(VelkaSysDungeonCommandTest, NoPreCheckAndTheBumpOnChannelZero) {
  Run(R"(
    map.load "F1"
    map.active 1
    map.pos 3, 4, 0
    set 0, 0
    map.move 0, 1, 2
  )");
  EXPECT_EQ(dungeon().Move(), kStepForward);
  Advance(166);
  EXPECT_EQ(dungeon().Move(), kBumpForward);
  Advance(334);
  EXPECT_EQ(Var(2), 4);
  EXPECT_EQ(FindCommand(0x0808)->programs & kInVelkaSys, 0);
}

}  // namespace
}  // namespace velka
