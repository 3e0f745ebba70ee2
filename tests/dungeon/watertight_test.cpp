// The view has no cracks: in a lit open room with plain white textures every
// pixel between two lit pixels is lit as well, at rest, during a step and
// during a turn, in both game programs. A crack shows the cleared black
// through the seam between two cells' meshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/dungeon/maze_grid.h"
#include "engine/image/ggp_writer.h"
#include "engine/image/image.h"
#include "platform/png_file.h"
#include "tests/support/headless.h"
#include "tests/support/scenario.h"

namespace velka::test {
namespace {

std::vector<uint8_t> SolidPicture(uint32_t argb) {
  CImage img;
  img.CreateBlank(16, 16, GT_ARGB);
  for (int i = 0; i < 16 * 16; ++i) std::memcpy(img.pixels + i * 4, &argb, 4);
  return ggp::MakeGgp(img.pixels, 16, 16, GT_ARGB, nullptr);
}

constexpr int kLit = 12;  // a pixel the light reaches, even in the fog

int Brightest(uint32_t c) {
  int most = 0;
  for (int sh = 0; sh < 24; sh += 8) most = std::max(most, int((c >> sh) & 0xFF));
  return most;
}

struct Cracks {
  int count = 0;
  int x = -1, y = -1;  // the first
};

// Black pixels with a lit pixel on both sides, across or down. (The fog
// darkens by well under one step a pixel, so a lit pixel never has a black
// neighbour from the fog.)
Cracks FindCracks(const std::vector<uint32_t>& px, int w, int h) {
  auto lit = [&](int x, int y) { return Brightest(px[size_t(y) * w + x]) >= kLit; };
  Cracks c;
  for (int y = 1; y + 1 < h; ++y)
    for (int x = 1; x + 1 < w; ++x) {
      if (Brightest(px[size_t(y) * w + x]) != 0) continue;
      if ((lit(x - 1, y) && lit(x + 1, y)) || (lit(x, y - 1) && lit(x, y + 1))) {
        if (c.count++ == 0) c.x = x, c.y = y;
      }
    }
  return c;
}

TEST(DungeonWatertight, AnOpenWhiteRoomHasNoCracksAtRestInStepsAndInTurns) {
  GameFolder game;
  game.AddTextLists();
  game.AddFile("DATA", "OPEN.ZMZ", MakeZmz(MazeGrid{}));
  game.AddFile("GRP", "WHITE.GGP", SolidPicture(0xFFFFFFFF));
  // At rest until about 300 ms, then a step north, a turn right, a step east
  // and a turn left, 500 ms each, and at rest again far from the first place.
  game.AddScript("START.SNR", R"(
    var.count 4
    map.load "OPEN"
    map.texture 0, "WHITE"
    map.texture 1, "WHITE"
    map.active 1
    map.pos 20, 20, 0
    present
    settimer 300
    waittimer
    set 0, 0
    map.move 0, 1, 2
    set 0, 3
    map.move 0, 1, 2
    set 0, 0
    map.move 0, 1, 2
    set 0, 2
    map.move 0, 1, 2
    map.pos 33, 6, 1
    present
    settimer 300
    waittimer
    end
  )");
  std::vector<int> times;
  for (int ms = 100; ms <= 2560; ms += 40) times.push_back(ms);
  for (const char* program : {"velka2", "velkasys"}) {
    TempDir out;
    std::vector<std::string> args = {"--max-ms", "5000"};
    for (int ms : times) {
      args.push_back("--shot");
      args.push_back(std::to_string(ms) + ":" + (out.path() / (std::to_string(ms) + ".png")).string());
    }
    RunResult r = RunHeadless(program, game.path(), args);
    ASSERT_EQ(r.exitCode, 0) << program << r.out << r.err;
    int cracked = 0;
    std::string when;
    for (int ms : times) {
      std::vector<uint32_t> px;
      int w = 0, h = 0;
      ASSERT_TRUE(platform::ReadPng((out.path() / (std::to_string(ms) + ".png")).string(), px, w, h));
      Cracks c = FindCracks(px, w, h);
      // The frame shows the view: most of it is lit.
      int litPixels = 0;
      for (uint32_t p : px) litPixels += Brightest(p) >= kLit;
      EXPECT_GT(litPixels, w * h / 3) << program << " at " << ms << " ms";
      if (c.count == 0) continue;
      if (cracked++ == 0)
        ADD_FAILURE() << program << " at " << ms << " ms: " << c.count
                      << " black pixels between lit ones, first at (" << c.x << ", " << c.y << ")";
      when += " " + std::to_string(ms);
    }
    EXPECT_EQ(cracked, 0) << program << ": frames with cracks of " << times.size() << ", at (ms)" << when;
  }
}

}  // namespace
}  // namespace velka::test
