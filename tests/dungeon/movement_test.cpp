// The maze model and movement: walls, steps, bumps, turns, timing, sounds,
// the camera and the bounds of the grid, in both programs.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/dungeon/dungeon.h"

namespace velka {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// A dungeon with no device, recording the effect channels it plays.
struct Maze {
  explicit Maze(const ProgramFacts& facts = kVelka2Facts)
      : dungeon(facts,
                DungeonLinks{.playEffect = [this](int c) { sounds.push_back(c); }, .clearVisited = {}}) {
    dungeon.SetActive(true);
  }
  MazeGrid& grid() { return dungeon.Grid(); }
  CDungeon dungeon;
  std::vector<int> sounds;
};

TEST(DungeonMove, StepForwardGlidesIntoTheNextCell) {
  Maze m;
  m.dungeon.SetPosition(5, 5, 0);
  m.dungeon.StartMove(kStepForward);
  m.dungeon.Update(250);
  EXPECT_FLOAT_EQ(m.dungeon.Eye()[0], 5.5f);
  EXPECT_FLOAT_EQ(m.dungeon.Eye()[1], 0.5f);
  EXPECT_FLOAT_EQ(m.dungeon.Eye()[2], 35.0f);
  EXPECT_EQ(m.dungeon.Y(), 5);
  m.dungeon.Update(249);
  EXPECT_TRUE(m.dungeon.IsMoving());
  m.dungeon.Update(1);
  EXPECT_FALSE(m.dungeon.IsMoving());
  EXPECT_EQ(m.dungeon.X(), 5);
  EXPECT_EQ(m.dungeon.Y(), 4);
  EXPECT_FLOAT_EQ(m.dungeon.Eye()[2], 35.5f);
  EXPECT_EQ(m.dungeon.CameraY(), 4);
  EXPECT_TRUE(m.sounds.empty());
}

// Each direction of a step, forward and backward, reaches the right cell.
TEST(DungeonMove, StepsFollowTheFacing) {
  struct Case {
    int facing, move, x, y;
  } cases[] = {{0, kStepForward, 5, 4}, {1, kStepForward, 6, 5},  {2, kStepForward, 5, 6},
               {3, kStepForward, 4, 5}, {0, kStepBackward, 5, 6}, {1, kStepBackward, 4, 5}};
  for (const Case& c : cases) {
    Maze m;
    m.dungeon.SetPosition(5, 5, c.facing);
    m.dungeon.StartMove(c.move);
    m.dungeon.Update(500);
    EXPECT_EQ(m.dungeon.X(), c.x) << c.facing << " " << c.move;
    EXPECT_EQ(m.dungeon.Y(), c.y) << c.facing << " " << c.move;
    EXPECT_EQ(m.dungeon.Facing(), c.facing);
  }
}

TEST(DungeonMove, BumpIntoAClosedWall) {
  Maze m;
  m.grid().At(5, 5, kNorthWall) = 1;
  m.dungeon.SetPosition(5, 5, 0);
  m.dungeon.StartMove(kStepForward);
  EXPECT_EQ(m.dungeon.Move(), kBlockedForward);
  m.dungeon.Update(165);
  EXPECT_TRUE(m.sounds.empty());
  EXPECT_NEAR(m.dungeon.Eye()[2], 34.5f + 0.33f, 1e-5);
  m.dungeon.Update(1);
  EXPECT_EQ(m.sounds, std::vector<int>{1});
  EXPECT_EQ(m.dungeon.Move(), kBumpForward);
  EXPECT_NEAR(m.dungeon.Eye()[2], 34.5f + 0.334f, 1e-5);  // continuous with 0.332
  m.dungeon.Update(333);
  EXPECT_TRUE(m.dungeon.IsMoving());
  m.dungeon.Update(1);
  EXPECT_FALSE(m.dungeon.IsMoving());
  EXPECT_EQ(m.dungeon.X(), 5);
  EXPECT_EQ(m.dungeon.Y(), 5);
  EXPECT_FLOAT_EQ(m.dungeon.Eye()[2], 34.5f);
  EXPECT_EQ(m.sounds, std::vector<int>{1});
}

// What a step through each wall code sounds like and whether it completes.
TEST(DungeonMove, WallCodesOnAStep) {
  struct Case {
    uint8_t code;
    std::vector<int> sounds;
    int y;  // after the step, from 5
  } cases[] = {{0, {}, 4}, {1, {1}, 5}, {2, {0}, 4}, {3, {}, 4}, {4, {1}, 5}, {5, {0}, 4}, {255, {0}, 4}};
  for (const Case& c : cases) {
    Maze m;
    m.grid().At(5, 5, kNorthWall) = c.code;
    m.dungeon.SetPosition(5, 5, 0);
    m.dungeon.StartMove(kStepForward);
    m.dungeon.Update(600);  // past 166 and 500 in one update
    EXPECT_EQ(m.sounds, c.sounds) << int(c.code);
    EXPECT_EQ(m.dungeon.Y(), c.y) << int(c.code);
    EXPECT_FALSE(m.dungeon.IsMoving());
  }
}

TEST(DungeonMove, BackwardBumpUsesTheWallBehind) {
  Maze m;
  m.grid().At(5, 6, kNorthWall) = 4;  // south wall of (5, 5)
  m.dungeon.SetPosition(5, 5, 0);
  m.dungeon.StartMove(kStepBackward);
  EXPECT_EQ(m.dungeon.Move(), kBlockedBackward);
  m.dungeon.Update(200);
  EXPECT_EQ(m.dungeon.Move(), kBumpBackward);
  EXPECT_NEAR(m.dungeon.Eye()[2], 34.5f - (0.5f - 0.5f * 0.4f), 1e-5);
  m.dungeon.Update(300);
  EXPECT_EQ(m.dungeon.Y(), 5);
  EXPECT_EQ(m.sounds, std::vector<int>{1});
}

TEST(DungeonMove, FourRightTurnsComeBackAndTurnSmoothly) {
  Maze m;
  m.dungeon.SetPosition(5, 5, 3);
  for (int i = 0; i < 4; ++i) {
    m.dungeon.StartMove(kTurnRight);
    m.dungeon.Update(250);
    EXPECT_NEAR(m.dungeon.ViewAngle(), (float((3 + i) % 4) + 0.5f) * kPi / 2, 1e-5) << i;
    m.dungeon.Update(250);
    EXPECT_FALSE(m.dungeon.IsMoving());
    EXPECT_EQ(m.dungeon.Facing(), (3 + i + 1) % 4);
  }
  EXPECT_EQ(m.dungeon.Facing(), 3);
  EXPECT_EQ(m.dungeon.X(), 5);
  m.dungeon.StartMove(kTurnLeft);
  m.dungeon.Update(500);
  EXPECT_EQ(m.dungeon.Facing(), 2);
}

TEST(DungeonMove, ASecondMoveOrAnInactiveDungeonChangesNothing) {
  Maze m;
  m.dungeon.SetPosition(5, 5, 0);
  m.dungeon.StartMove(kTurnLeft);
  m.dungeon.Update(100);
  m.dungeon.StartMove(kStepForward);
  EXPECT_EQ(m.dungeon.Move(), kTurnLeft);
  EXPECT_EQ(m.dungeon.MoveTime(), 100u);
  m.dungeon.Update(400);
  EXPECT_EQ(m.dungeon.Facing(), 3);
  EXPECT_EQ(m.dungeon.Y(), 5);

  m.dungeon.SetActive(false);
  m.dungeon.StartMove(kStepForward);
  EXPECT_FALSE(m.dungeon.IsMoving());
  for (int code : {0, 5, 9, -1}) {  // no defined move
    m.dungeon.SetActive(true);
    m.dungeon.StartMove(code);
    EXPECT_FALSE(m.dungeon.IsMoving()) << code;
  }
}

// The grid's edges: cells on the bottom row and the right column take their
// south and east walls from the boundary entries, and the open edge of the
// grid is a closed wall.
TEST(DungeonMove, TheEdgesOfTheGridStopTheParty) {
  struct Case {
    int x, y, facing;
  } cases[] = {{39, 10, 1}, {10, 39, 2}, {0, 10, 3}, {10, 0, 0}};
  for (const Case& c : cases) {
    Maze m;
    m.dungeon.SetPosition(c.x, c.y, c.facing);
    m.dungeon.StartMove(kStepForward);
    EXPECT_EQ(m.dungeon.Move(), kBlockedForward);
    m.dungeon.Update(500);
    EXPECT_EQ(m.dungeon.X(), c.x);
    EXPECT_EQ(m.dungeon.Y(), c.y);
    EXPECT_EQ(m.sounds, std::vector<int>{1});
  }
}

TEST(DungeonMove, OutOfRangePositionsAreClampedAndFacingsNormalised) {
  Maze m;
  m.dungeon.SetPosition(-3, 400, -1);
  EXPECT_EQ(m.dungeon.X(), 0);
  EXPECT_EQ(m.dungeon.Y(), 39);
  EXPECT_EQ(m.dungeon.Facing(), 3);
  m.dungeon.SetPosition(7, 8, 6);
  EXPECT_EQ(m.dungeon.Facing(), 2);
  m.dungeon.SetPosition(INT32_MAX, INT32_MIN, INT32_MIN);
  EXPECT_EQ(m.dungeon.X(), 39);
  EXPECT_EQ(m.dungeon.Y(), 0);
  EXPECT_EQ(m.dungeon.Facing(), 0);
  m.grid().At(40, 40, kCellData) = 9;
  EXPECT_EQ(m.dungeon.GetCellData(40, 40), 9);
  EXPECT_EQ(m.dungeon.GetCellData(41, 0), 0);
  EXPECT_EQ(m.dungeon.GetCellData(-1, 0), 0);
}

// VelkaSys: no pre-check (the step moves like a step until 166 ms) and one
// sound channel for bumps and doors.
TEST(DungeonMove, VelkaSysDetectsTheWallOnlyAt166) {
  Maze m(kVelkaSysFacts);
  m.grid().At(5, 5, kNorthWall) = 1;
  m.grid().At(6, 5, kWestWall) = 2;
  m.dungeon.SetPosition(5, 5, 0);
  m.dungeon.StartMove(kStepForward);
  EXPECT_EQ(m.dungeon.Move(), kStepForward);
  m.dungeon.Update(166);
  EXPECT_EQ(m.dungeon.Move(), kBumpForward);
  m.dungeon.Update(334);
  EXPECT_EQ(m.dungeon.Y(), 5);
  m.dungeon.SetPosition(5, 5, 1);
  m.dungeon.StartMove(kStepForward);
  m.dungeon.Update(500);
  EXPECT_EQ(m.dungeon.X(), 6);
  EXPECT_EQ(m.sounds, (std::vector<int>{0, 0}));
}

TEST(DungeonMove, UpdatesMarkTheViewDirty) {
  Maze m;
  m.dungeon.SetPosition(1, 1, 0);
  EXPECT_TRUE(m.dungeon.Dirty());
  m.dungeon.DrawView();  // no device: clears the flag only
  EXPECT_FALSE(m.dungeon.Dirty());
  m.dungeon.Update(16);  // idle: nothing
  EXPECT_FALSE(m.dungeon.Dirty());
  m.dungeon.StartMove(kTurnLeft);
  m.dungeon.Update(16);
  EXPECT_TRUE(m.dungeon.Dirty());
  m.dungeon.DrawView();
  m.dungeon.SetActive(true);  // unchanged
  EXPECT_FALSE(m.dungeon.Dirty());
}

// The visited bits: cleared for the cell left and the cell reached while the
// map reveal is configured, never in VelkaSys.
struct VisitLog {
  void ClearVisited(int layer, int x, int y) { cleared.push_back({layer, x, y}); }
  std::vector<std::array<int, 3>> cleared;
};

TEST(DungeonMove, MapRevealClearsVisitedBitsAlongThePath) {
  for (const ProgramFacts* facts : {&kVelka2Facts, &kVelkaSysFacts}) {
    VisitLog log;
    DungeonLinks links;
    links.clearVisited = [&log](int layer, int x, int y) { log.ClearVisited(layer, x, y); };
    CDungeon d(*facts, links);
    d.SetActive(true);
    d.SetPosition(5, 5, 1);
    d.StartMove(kStepForward);
    d.Update(500);
    EXPECT_TRUE(log.cleared.empty());  // not configured
    std::array<int32_t, 15> v{};
    v[10] = 3;
    d.ConfigureMapReveal(v);
    d.StartMove(kStepForward);
    d.Update(500);
    d.StartMove(kTurnLeft);
    d.Update(500);
    if (facts->mapReveal) {
      EXPECT_EQ(log.cleared, (std::vector<std::array<int, 3>>{{3, 6, 5}, {3, 7, 5}, {3, 7, 5}}));
    } else {
      EXPECT_TRUE(log.cleared.empty());
    }
  }
}

}  // namespace
}  // namespace velka
