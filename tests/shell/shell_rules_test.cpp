// The shell's pure rules: command line, base directory, display-mode
// questions, wheel notches, the elapsed cap and the key readings.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/sjis.h"
#include "engine/shell/app.h"
#include "engine/shell/game_thread.h"
#include "engine/shell/input.h"
#include "platform/key_table.h"

namespace velka {
namespace {

TEST(CommandLine, LaterSwitchesOverrideAndUnknownOnesAreIgnored) {
  struct Case {
    const char* line;
    int fullscreen, colour16;
  } cases[] = {
      {"", 0, 0},
      {"/F /w", 0, 0},
      {"/f", 1, 0},
      {"/16", 0, 1},
      {"/16 /32", 0, 0},
      {"/W /F /16", 1, 1},
      {"/x /f -f", 1, 0},
      {"/F", 1, 0},
      // An empty token (two spaces) ends the list.
      {"/f  /16", 1, 0},
      {"/f16", 0, 0},
  };
  for (const Case& c : cases) {
    int fs = 0, c16 = 0;
    ParseGameCommandLine(c.line, fs, c16);
    EXPECT_EQ(fs, c.fullscreen) << c.line;
    EXPECT_EQ(c16, c.colour16) << c.line;
  }
}

TEST(BaseDir, SeparatorAppendedUnlessTheLastCharacterIsOne) {
  EXPECT_EQ(MakeBaseDir("/games/velka"), "/games/velka/");
  EXPECT_EQ(MakeBaseDir("/"), "/");
  EXPECT_EQ(MakeBaseDir("/games/velka/"), "/games/velka/");
  // A double-byte character whose trail byte is '/' (0x2F is not a valid
  // trail, so use the real case: 0x5C trail) does not count as a separator.
  std::string sjis = "/games/\x95\x5C";  // 表
  EXPECT_FALSE(EndsWithSingleByteChar(sjis, '\\'));
  EXPECT_TRUE(EndsWithSingleByteChar("/games/a\\", '\\'));
  std::string trailSlash = std::string("/g/\x81") + "/";  // lead byte then '/'
  EXPECT_FALSE(EndsWithSingleByteChar(trailSlash, '/'));
  EXPECT_EQ(MakeBaseDir(trailSlash), trailSlash + "/");
  // No length limit.
  std::string deep(1000, 'a');
  EXPECT_EQ(MakeBaseDir("/" + deep), "/" + deep + "/");
}

// The display-mode questions as a table: the starting settings, the modes
// that can be created and the answers given, against the attempts made (in
// order), the questions asked (in order), the result and the final settings.
// A failed create answers 2 in a window and 3 in full screen, as the device
// does.
enum Mode { kW, kF32, kF16 };  // window, full screen full colour, full screen 16-bit

struct NegotiationRow {
  const char* name;
  int fullscreen, colour16;
  std::vector<Mode> working;
  std::vector<bool> answers;
  std::vector<Mode> attempts;
  std::vector<int> questions;
  uint32_t result;
  int endFullscreen, endColour16;
};

TEST(DisplayMode, AttemptsQuestionsAndResults) {
  const std::vector<bool> yes2 = {true, true};
  const NegotiationRow rows[] = {
      {"window works at once", 0, 0, {kW, kF32, kF16}, {}, {kW}, {}, 0, 0, 0},
      {"/16 alone still starts windowed", 0, 1, {kW, kF32, kF16}, {}, {kW}, {}, 0, 0, 1},
      {"window fails, full screen works", 0, 0, {kF32}, {true}, {kW, kF32}, {1000}, 0, 1, 0},
      {"window fails, declined", 0, 0, {}, {false}, {kW}, {1000}, 2, 0, 0},
      {"window and full colour fail, 16-bit works",
       0,
       0,
       {kF16},
       yes2,
       {kW, kF32, kF16},
       {1000, 1001},
       0,
       1,
       1},
      // In the second pass neither the failed second attempt nor 1003 asks.
      {"nothing works, yes to everything",
       0,
       0,
       {},
       {true, true, true},
       {kW, kF32, kF16},
       {1000, 1001},
       3,
       1,
       1},
      {"full colour fails, 16-bit works", 1, 0, {kF16}, {true}, {kF32, kF16}, {1001}, 0, 1, 1},
      {"full colour fails, declined", 1, 0, {kW, kF16}, {false}, {kF32}, {1001}, 3, 1, 0},
      {"16-bit fails, full colour works", 1, 1, {kF32}, {true}, {kF16, kF32}, {1002}, 0, 1, 0},
      {"16-bit fails, declined", 1, 1, {kW, kF32}, {false}, {kF16}, {1002}, 3, 1, 1},
      // A yes to 1001 leads to the 16-bit attempt, whose failure asks
      // nothing; 1003 then offers the window.
      {"full screen impossible from full colour, window works",
       1,
       0,
       {kW},
       yes2,
       {kF32, kF16, kW},
       {1001, 1003},
       0,
       0,
       1},
      {"full screen impossible from 16-bit, window works",
       1,
       1,
       {kW},
       yes2,
       {kF16, kF32, kW},
       {1002, 1003},
       0,
       0,
       0},
      {"full screen impossible, window declined",
       1,
       0,
       {kW},
       {true, false},
       {kF32, kF16},
       {1001, 1003},
       3,
       1,
       1},
      {"nothing works from full screen",
       1,
       0,
       {},
       {true, true, true},
       {kF32, kF16, kW},
       {1001, 1003},
       2,
       0,
       1},
  };
  for (const NegotiationRow& row : rows) {
    SCOPED_TRACE(row.name);
    int fullscreen = row.fullscreen, colour16 = row.colour16;
    std::vector<Mode> attempts;
    std::vector<int> questions;
    size_t next = 0;
    const uint32_t result = NegotiateDisplayMode(
        fullscreen, colour16,
        [&](bool windowed, bool fullColour) -> uint32_t {
          const Mode m = windowed ? kW : fullColour ? kF32 : kF16;
          attempts.push_back(m);
          if (std::find(row.working.begin(), row.working.end(), m) != row.working.end()) return 0;
          return windowed ? 2 : 3;
        },
        [&](int id) {
          questions.push_back(id);
          return next < row.answers.size() && row.answers[next++];
        });
    EXPECT_EQ(attempts, row.attempts);
    EXPECT_EQ(questions, row.questions);
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(fullscreen, row.endFullscreen);
    EXPECT_EQ(colour16, row.endColour16);
  }
}

TEST(Wheel, NotchesTruncateButNeverLoseADirection) {
  EXPECT_EQ(WheelNotches(60), 1);
  EXPECT_EQ(WheelNotches(-240), -2);
  EXPECT_EQ(WheelNotches(120), 1);
  EXPECT_EQ(WheelNotches(-1), -1);
  EXPECT_EQ(WheelNotches(0), 0);
  EXPECT_EQ(WheelNotches(359), 2);
}

TEST(Elapsed, CappedAtOneHundredAlsoForAWrappedClock) {
  EXPECT_EQ(CappedElapsed(1016, 1000), 16u);
  EXPECT_EQ(CappedElapsed(6000, 1000), 100u);     // a 5-second load
  EXPECT_EQ(CappedElapsed(5, 0xFFFFFFF0u), 21u);  // forward across the wrap
  EXPECT_EQ(CappedElapsed(1000, 1010), 100u);     // backwards: a huge gap
}

TEST(KeyTable, ReadingsAcrossSamples) {
  platform::KeyTable keys;
  EXPECT_EQ(keys.Read(13), 0);
  keys.KeyDown(13);
  EXPECT_EQ(keys.Read(13), 0x8001);  // down, and pressed since the last reading
  EXPECT_EQ(keys.Read(13), 0x8000);  // still down, no new press
  keys.KeyDown(13);                  // auto-repeat is not a new press
  EXPECT_EQ(keys.Read(13), 0x8000);
  keys.KeyUp(13);
  EXPECT_EQ(keys.Read(13), 0);
  keys.KeyDown(27);  // pressed and released between two readings
  keys.KeyUp(27);
  EXPECT_EQ(keys.Read(27), 0x0001);
  EXPECT_EQ(keys.Read(27), 0);
  EXPECT_EQ(keys.Read(300), 0);  // out of range
}

}  // namespace
}  // namespace velka
