// The map tool: the text drawing round-trips every floor the tests use, the
// toolkit converts both ways and draws a plan, and malformed drawings are
// refused with the line named.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/dungeon/maze_text.h"
#include "platform/png_file.h"
#include "tests/dungeon/floors.h"
#include "tests/support/headless.h"

namespace velka::test {
namespace {

// The five floors the round trip checks: the numbered map, the command and frames floors as
// written by MakeZmz, a file of all 255 and a file of all zeros.
std::vector<std::vector<uint8_t>> TestFloors() {
  std::vector<uint8_t> all255(kZmzSize, 255);
  return {NumberedMap(), MakeZmz(CommandFloor()), MakeZmz(FramesFloor()), all255,
          std::vector<uint8_t>(kZmzSize)};
}

TEST(MazeText, EveryTestFloorRoundTrips) {
  for (const std::vector<uint8_t>& f : TestFloors()) {
    // The text is made from the raw bytes, so the corner posts of the numbered map must come back
    // as well, not as the zeros MakeZmz writes.
    std::string text = FormatMazeText(f);
    std::vector<uint8_t> back;
    std::string error;
    ASSERT_TRUE(ParseMazeText(text, back, error)) << error;
    // Compares every byte, so a change at any one of the kZmzSize positions fails.
    EXPECT_TRUE(back == f);
  }
}

TEST(MazeText, ReadsTheDrawnSymbols) {
  // Row 0 gives north walls ('-' is 1, 'D' is 2); row 1 alternates west walls and cells: '|', 'X'
  // and ':' are the west walls of cells 0, 1 and 2, read as 1, 4 and 3.
  std::string text = "# a two-cell room\nzmz\n+-+D+\n|.X*:\n+ + +\n";
  // The three drawn rows plus 78 blank lines make the 81 drawing lines; the "cell" line after them
  // sets the byte of cell (1, 0).
  text += std::string(78, '\n');
  text += "cell 1 0 200\n";
  std::vector<uint8_t> f;
  std::string error;
  ASSERT_TRUE(ParseMazeText(text, f, error)) << error;
  MazeGrid g;
  // Reading through ApplyZmz checks grid places rather than file offsets.
  ASSERT_TRUE(ApplyZmz(f, g));
  EXPECT_EQ(g.At(0, 0, kNorthWall), 1);
  EXPECT_EQ(g.At(1, 0, kNorthWall), 2);
  EXPECT_EQ(g.At(0, 0, kWestWall), 1);
  EXPECT_EQ(g.At(1, 0, kWestWall), 4);
  EXPECT_EQ(g.At(2, 0, kWestWall), 3);
  EXPECT_EQ(g.At(1, 0, kCellData), 200);
  EXPECT_EQ(g.At(0, 1, kNorthWall), 0);
}

TEST(MazeText, MalformedDrawingsNameTheLine) {
  std::string rows(81 * 1, '\n');
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "line 1: no drawing"},
      {"map\n", "line 1: the drawing must start"},
      {"zmz\n+-+\n", "line 3: the drawing has 1 of 81 lines"},
      {"zmz\n+Q+\n" + rows, "line 2: 'Q' at column 1"},
      {"zmz\n-\n" + rows, "line 2: '-' at column 0"},
      {"zmz\n" + std::string(82, '+') + "\n" + rows, "line 2: longer than 81"},
      {"zmz\n+?+\n" + rows, "row 0 column 1: marked"},
      {"zmz\n" + rows + "cell 40 0 1\n", "line 83: cell outside"},
      {"zmz\n" + rows + "byte 0 0 256\n", "line 83: value outside"},
      {"zmz\n" + rows + "cell 1 2\n", "line 83: expected \"cell X Y VALUE\""},
      {"zmz\n" + rows + "wall 1 2 3\n", "line 83: expected a \"cell\" or \"byte\" line"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> f;
    std::string error;
    EXPECT_FALSE(ParseMazeText(c.text, f, error)) << c.error;
    // The message only has to start with the expected text.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST(MazeTool, ConvertsBothWaysAndDrawsAPlan) {
  TempDir dir;
  auto path = [&](const char* n) { return (dir.path() / n).string(); };
  std::vector<uint8_t> f = MakeZmz(CommandFloor());
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // tool runs.
  std::ofstream(path("A.ZMZ"), std::ios::binary).write(reinterpret_cast<const char*>(f.data()), f.size());
  // Each command reads the file the one before wrote, so the order matters.
  for (auto args : {std::vector<std::string>{"zmz", "totext", path("A.ZMZ"), path("a.txt")},
                    std::vector<std::string>{"zmz", "fromtext", path("a.txt"), path("B.ZMZ")},
                    std::vector<std::string>{"zmz", "plan", path("a.txt"), path("a.png")}}) {
    RunResult r = RunProgram(ProgramPath("velka"), dir.path(), args);
    ASSERT_EQ(r.exitCode, 0) << args[1] << r.err;
  }
  std::ifstream in(path("B.ZMZ"), std::ios::binary);
  std::vector<uint8_t> back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(back == f);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(platform::ReadPng(path("a.png"), px, w, h));
  // The plan draws 16 pixels a cell: 40 x 16 + 1 = 641.
  ASSERT_EQ(w, 641);
  // Pixel (56, 64): the middle of the top edge of cell (3, 4).
  EXPECT_EQ(px[size_t(4 * 16) * 641 + 3 * 16 + 8] & 0xFFFFFF, 0u);  // the north wall of (3, 4): black
  EXPECT_NE(px[size_t(1 * 16 + 8) * 641 + 2 * 16 + 3] & 0xFFFFFF, 0xF4F0E6u);  // cell (2, 1): tinted
  RunResult bad =
      RunProgram(ProgramPath("velka"), dir.path(), {"zmz", "fromtext", path("A.ZMZ"), path("C.ZMZ")});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("line 1"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace velka::test
