// The map file: where walls and cell bytes come from, short files, loading
// from the DATA archive.
#include <gtest/gtest.h>

#include <vector>

#include "engine/dungeon/dungeon.h"
#include "engine/engine.h"
#include "tests/dungeon/floors.h"
#include "tests/support/scenario.h"

namespace velka {
namespace {

using test::NumberedMap;
uint8_t At(const std::vector<uint8_t>& f, int row, int column) { return f[size_t(row) * kZmzSide + column]; }

TEST(MazeMap, CellsWallsAndBoundariesComeFromTheirFilePositions) {
  std::vector<uint8_t> f = NumberedMap();
  MazeGrid g;
  g.At(3, 4, kDetailLevel) = 77;
  g.At(40, 40, kCellData) = 5;
  ASSERT_TRUE(ApplyZmz(f, g));
  for (auto [x, y] : {std::pair{0, 0}, {3, 4}, {39, 39}, {0, 39}, {39, 0}}) {
    EXPECT_EQ(g.At(x, y, kCellData), At(f, 2 * y + 1, 2 * x + 1));
    EXPECT_EQ(g.At(x, y, kNorthWall), At(f, 2 * y, 2 * x + 1));
    EXPECT_EQ(g.At(x, y, kWestWall), At(f, 2 * y + 1, 2 * x));
  }
  // South wall of the bottom row from row 80, east wall of the right column
  // from column 80.
  EXPECT_EQ(g.Wall(12, 39, 2), At(f, 80, 25));
  EXPECT_EQ(g.Wall(39, 12, 1), At(f, 25, 80));
  EXPECT_EQ(g.At(3, 4, kDetailLevel), 77);  // untouched
  EXPECT_EQ(g.At(40, 40, kCellData), 5);
  // Writing it back gives the same bytes except the unused corner posts.
  std::vector<uint8_t> back = MakeZmz(g);
  for (int r = 0; r < kZmzSide; ++r)
    for (int c = 0; c < kZmzSide; ++c)
      EXPECT_EQ(back[size_t(r) * kZmzSide + c], (r % 2 == 0 && c % 2 == 0) ? 0 : At(f, r, c))
          << r << "," << c;
}

TEST(MazeMap, AShortFileLeavesTheGridAsItWas) {
  CDungeon d(kVelka2Facts, DungeonLinks{});
  d.Grid().At(1, 1, kNorthWall) = 4;
  std::vector<uint8_t> f(kZmzSize - 1, 9);
  EXPECT_EQ(d.LoadMapBytes(f), 2);
  EXPECT_EQ(d.Grid().At(1, 1, kNorthWall), 4);
}

TEST(MazeMap, LoadsFromTheDataArchive) {
  test::ScriptRig rig;
  std::vector<uint8_t> f(kZmzSize, 0);
  f[size_t(3) * kZmzSide + 5] = 42;  // cell (2, 1)
  rig.folder.AddFile("DATA", "F1.ZMZ", f);
  rig.folder.AddFile("DATA", "SHORT.ZMZ", std::vector<uint8_t>(100, 1));
  rig.folder.AddScript("START.SNR", "end\n");
  ASSERT_EQ(rig.Start(), 0);
  CDungeon& d = rig.engine.dungeon;
  EXPECT_EQ(d.LoadMap("NONE.ZMZ"), 1);
  EXPECT_EQ(d.LoadMap("SHORT.ZMZ"), 2);
  EXPECT_EQ(d.GetCellData(2, 1), 0);
  EXPECT_EQ(d.LoadMap("F1.ZMZ"), 0);
  EXPECT_EQ(d.GetCellData(2, 1), 42);
}

}  // namespace
}  // namespace velka
