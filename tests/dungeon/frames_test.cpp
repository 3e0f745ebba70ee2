// Reference frames of the view from the headless game program: facing a wall,
// a door, a long corridor, and halfway through a turn. (A placed party is
// shown by `present`; a move draws every frame by itself.)
#include <gtest/gtest.h>

#include "engine/dungeon/maze_grid.h"
#include "engine/image/ggp_writer.h"
#include "engine/image/image.h"
#include "tests/dungeon/floors.h"
#include "tests/dungeon/golden.h"
#include "tests/support/headless.h"
#include "tests/support/scenario.h"

namespace velka::test {
namespace {

// A 32 x 32 texture with a tint and a grid of darker lines, so the frames show
// the mapping and the perspective.
std::vector<uint8_t> TexturePicture(uint8_t r, uint8_t g, uint8_t b) {
  CImage img;
  img.CreateBlank(32, 32, GT_ARGB);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      bool line = x % 8 == 0 || y % 8 == 0;
      uint8_t* p = img.pixels + y * img.pitch + x * 4;
      int k = line ? 2 : 1;
      p[0] = uint8_t(b / k), p[1] = uint8_t(g / k), p[2] = uint8_t(r / k), p[3] = 255;
    }
  return ggp::MakeGgp(img.pixels, 32, 32, GT_ARGB, nullptr);
}

TEST(DungeonFrames, WallDoorCorridorAndMidTurnMatchTheirReferences) {
  GameFolder game;
  game.AddTextLists();
  game.AddFile("DATA", "FRAMES.ZMZ", MakeZmz(FramesFloor()));
  game.AddFile("GRP", "FLOOR.GGP", TexturePicture(200, 160, 120));
  game.AddFile("GRP", "CEIL.GGP", TexturePicture(140, 140, 160));
  game.AddFile("GRP", "WALL.GGP", TexturePicture(220, 200, 180));
  game.AddFile("GRP", "DOOR.GGP", TexturePicture(160, 90, 40));
  game.AddScript("START.SNR", R"(
    var.count 4
    map.load "FRAMES"
    map.texture 0, "FLOOR"
    map.texture 1, "CEIL"
    map.texture 2, "WALL"
    map.texture 3, "DOOR"
    map.active 1
    map.pos 15, 11, 0
    present
    settimer 200
    waittimer
    map.pos 10, 11, 0
    present
    settimer 200
    waittimer
    map.pos 5, 12, 0
    present
    settimer 200
    waittimer
    set 0, 3
    map.move 0, 1, 2
    settimer 200
    waittimer
    end
  )");
  TempDir out;
  struct Shot {
    const char* ms;
    const char* name;
  } shots[] = {{"100", "wall.png"}, {"300", "door.png"}, {"500", "corridor.png"}, {"850", "midturn.png"}};
  std::vector<std::string> args = {"--max-ms", "5000"};
  for (const Shot& s : shots) {
    args.push_back("--shot");
    args.push_back(std::string(s.ms) + ":" + (out.path() / s.name).string());
  }
  RunResult r = RunHeadless("velka2", game.path(), args);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // Texture coordinates are exact every 16 pixels and stepped between: colours
  // stay within 4 of the references, and a few texel edges move by a pixel.
  for (const Shot& s : shots) ExpectMatchesGolden(out.path() / s.name, s.name, {4, 0.0025});
}

}  // namespace
}  // namespace velka::test
