// The dungeon view on the software device: the mesh and its detail levels,
// the 60-degree cone, walls by class, and pixels checked against the point
// light and fog equations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

#include "engine/engine.h"
#include "engine/image/ggp_writer.h"
#include "engine/shell/services.h"
#include "tests/support/scenario.h"

namespace velka {
namespace {

// A solid 8 x 8 picture.
std::vector<uint8_t> SolidGgp(uint32_t argb) {
  CImage img;
  img.CreateBlank(8, 8, GT_ARGB);
  for (int i = 0; i < 64; ++i) std::memcpy(img.pixels + i * 4, &argb, 4);
  return ggp::MakeGgp(img.pixels, 8, 8, GT_ARGB, nullptr);
}

constexpr uint32_t kFloor = 0xFF0000FF, kCeiling = 0xFF00FFFF, kWall = 0xFFFF0000, kDoor = 0xFF00FF00;

// An engine with a device, the view and four solid textures: floor blue,
// ceiling cyan, wall red, door green. The party stands at (20, 20) facing
// north in an open floor.
class DungeonViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_.folder.AddFile("GRP", "FLOOR.GGP", SolidGgp(kFloor));
    rig_.folder.AddFile("GRP", "CEIL.GGP", SolidGgp(kCeiling));
    rig_.folder.AddFile("GRP", "WALL.GGP", SolidGgp(kWall));
    rig_.folder.AddFile("GRP", "DOOR.GGP", SolidGgp(kDoor));
    rig_.folder.AddScript("START.SNR", "end\n");
    ASSERT_EQ(rig_.Start(), 0);
    Engine& e = rig_.engine;
    ASSERT_EQ(e.display.CreateDirect3D(), 0);
    ASSERT_EQ(e.display.CreateDevice(true, true), 0);
    InitDungeonView(e);
    const char* names[] = {"FLOOR.GGP", "CEIL.GGP", "WALL.GGP", "DOOR.GGP"};
    for (int i = 0; i < 4; ++i) ASSERT_EQ(d().LoadTexture(i, names[i]), 0);
    d().SetActive(true);
    d().SetPosition(20, 20, 0);
  }
  void TearDown() override { FreeDungeonView(rig_.engine); }

  CDungeon& d() { return rig_.engine.dungeon; }
  uint32_t Pixel(int x, int y) { return rig_.engine.display.device->FrontBuffer()[y * 800 + x] & 0xFFFFFF; }
  void Draw() { rig_.engine.display.Compose(); }
  int Level(int x, int y) { return d().Grid().At(x, y, kDetailLevel); }
  // The primitive counts of the view's draws, with how often each was drawn.
  std::map<int, int> PrimitiveCounts() {
    std::vector<std::string> trace;
    rig_.engine.display.device->SetTrace(&trace);
    Draw();
    rig_.engine.display.device->SetTrace(nullptr);
    std::map<int, int> counts;
    for (const std::string& t : trace) {
      if (t.rfind("DrawIndexedPrimitive", 0) != 0) continue;
      std::istringstream in(t.substr(21));
      int type, base, min, n, start, prims;
      in >> type >> base >> min >> n >> start >> prims;
      EXPECT_EQ(type, 5);
      EXPECT_EQ(n, 81);
      ++counts[prims];
    }
    return counts;
  }

  test::ScriptRig rig_;
};

TEST_F(DungeonViewTest, DetailLevelsFollowDistanceAndTheCone) {
  Draw();
  EXPECT_EQ(Level(20, 20), 0);  // the camera cell
  EXPECT_EQ(Level(20, 19), 0);  // one ahead
  EXPECT_EQ(Level(19, 19), 0);
  EXPECT_EQ(Level(20, 18), 1);  // two ahead
  EXPECT_EQ(Level(22, 18), 1);
  EXPECT_EQ(Level(20, 17), 2);  // three ahead
  EXPECT_EQ(Level(23, 17), 2);
  EXPECT_EQ(Level(20, 21), 255);  // behind
  EXPECT_EQ(Level(23, 20), 255);  // beside, outside 60 degrees
  EXPECT_EQ(Level(17, 21), 255);
  // Floor and ceiling: 8 x 8, 4 x 4 and 2 x 2 quads for distances 0-1, 2, 3.
  std::map<int, int> counts = PrimitiveCounts();
  EXPECT_EQ(counts.size(), 3u);
  EXPECT_GT(counts[158], 0);
  EXPECT_GT(counts[46], 0);
  EXPECT_GT(counts[14], 0);
  int visible = 0;
  for (int x = 17; x <= 23; ++x)
    for (int y = 17; y <= 23; ++y) visible += Level(x, y) <= 2;
  EXPECT_EQ(counts[158] + counts[46] + counts[14], 2 * visible);  // no walls in an open floor
}

TEST_F(DungeonViewTest, WallCodesDrawTheirClass) {
  struct Case {
    uint8_t code;
    uint32_t colour;  // the colour channel that shows, or 0 for none
  } cases[] = {{0, 0}, {1, 0xFF0000}, {2, 0x00FF00}, {3, 0xFF0000}, {4, 0x00FF00}, {5, 0}, {200, 0}};
  for (const Case& c : cases) {
    d().Grid().At(20, 20, kNorthWall) = c.code;
    Draw();
    uint32_t p = Pixel(400, 300);  // straight ahead, 0.5 away: fully lit
    EXPECT_EQ(p, c.colour) << int(c.code);
  }
  // One wall seen from both sides: as the south wall of (20, 21) from the
  // north and as the north wall of (20, 22) from the south.
  d().Grid().At(20, 20, kNorthWall) = 0;
  d().Grid().At(20, 22, kNorthWall) = 1;
  d().SetPosition(20, 20, 2);
  Draw();
  EXPECT_NE(Pixel(400, 300) & 0xFF0000, 0u);
  d().SetPosition(20, 23, 0);
  Draw();
  EXPECT_NE(Pixel(400, 300) & 0xFF0000, 0u);
}

// The centre of a wall ahead is a mesh vertex, so its colour is the vertex's:
// texture x (ambient 0x10 + 1 / (1.2 d^2)), times the fog factor (3 - d).
TEST_F(DungeonViewTest, LightAndFogAtTheCentreOfAWall) {
  for (double dist : {1.5, 2.5}) {
    int y = 20 - int(dist - 0.5);  // the north wall of (20, y) is (20 - y) + 0.5 away
    d().Grid() = MazeGrid{};
    d().Grid().At(20, y, kNorthWall) = 1;
    Draw();
    double light = std::min(1.0, 16.0 / 255 + 1 / (1.2 * dist * dist));
    double fog = std::clamp((3.0 - dist) / (3.0 - 2.0), 0.0, 1.0);
    double expected = 255 * light * fog;
    uint32_t p = Pixel(400, 300);
    EXPECT_NEAR(double(p >> 16), expected, 2.0) << dist;
    EXPECT_EQ(p & 0xFFFF, 0u);
  }
}

TEST_F(DungeonViewTest, AnInactiveViewDrawsNothingButIsClean) {
  d().SetActive(false);
  EXPECT_TRUE(d().Dirty());
  std::map<int, int> counts = PrimitiveCounts();
  EXPECT_TRUE(counts.empty());
  EXPECT_FALSE(d().Dirty());
  EXPECT_EQ(Pixel(400, 300), 0u);
}

TEST(DungeonMesh, MatricesMapTheUnitSquareAsDocumented) {
  render::Matrix p = CDungeon::Projection();
  EXPECT_FLOAT_EQ(p.m[2][2], 8.0f / 7.99f);
  EXPECT_FLOAT_EQ(p.m[3][2], -0.08f / 7.99f);
  EXPECT_EQ(p.m[2][3], 1.0f);
  EXPECT_EQ(p.m[3][3], 0.0f);
  // Looking east from (1, 0.5, 2): a point one unit east is straight ahead.
  render::Matrix v = CDungeon::LookAt({1, 0.5f, 2}, {1, 0, 0});
  float pt[3] = {2, 0.5f, 2}, out[3];
  for (int c = 0; c < 3; ++c) out[c] = pt[0] * v.m[0][c] + pt[1] * v.m[1][c] + pt[2] * v.m[2][c] + v.m[3][c];
  EXPECT_NEAR(out[0], 0, 1e-6);
  EXPECT_NEAR(out[1], 0, 1e-6);
  EXPECT_NEAR(out[2], 1, 1e-6);
}

}  // namespace
}  // namespace velka
