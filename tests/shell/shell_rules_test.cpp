// The shell's pure rules: command line, base directory, display-mode
// questions, wheel notches, the elapsed cap and the key readings.
#include <gtest/gtest.h>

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
      {"", 0, 0},          {"/F /w", 0, 0},     {"/f", 1, 0},        {"/16", 0, 1},
      {"/16 /32", 0, 0},   {"/W /F /16", 1, 1}, {"/x /f -f", 1, 0},  {"/F", 1, 0},
      // An empty token (two spaces) ends the list.
      {"/f  /16", 1, 0},   {"/f16", 0, 0},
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

struct Negotiation {
  std::vector<std::pair<bool, bool>> creates;  // tries made: windowed, full colour
  std::vector<int> questions;
  uint32_t result = 0;
  int fullscreen = 0, colour16 = 0;
};

// Runs the negotiation where `works(windowed, fullColour)` says which modes
// can be created and `answers` are the yes/no answers in order.
Negotiation Negotiate(int fullscreen, int colour16, bool (*works)(bool, bool),
                      std::vector<bool> answers) {
  Negotiation n;
  size_t next = 0;
  n.result = NegotiateDisplayMode(
      fullscreen, colour16,
      [&](bool w, bool c) -> uint32_t {
        n.creates.emplace_back(w, c);
        return works(w, c) ? 0 : 0x10 + static_cast<uint32_t>(n.creates.size());
      },
      [&](int id) {
        n.questions.push_back(id);
        return next < answers.size() && answers[next++];
      });
  n.fullscreen = fullscreen;
  n.colour16 = colour16;
  return n;
}

TEST(DisplayMode, WindowedWorksAtOnce) {
  Negotiation n = Negotiate(0, 0, [](bool w, bool) { return w; }, {});
  EXPECT_EQ(n.result, 0u);
  EXPECT_TRUE(n.questions.empty());
  EXPECT_EQ(n.creates.size(), 1u);
}

TEST(DisplayMode, NothingWorksAskingYesToEverything) {
  Negotiation n = Negotiate(0, 0, [](bool, bool) { return false; }, {true, true, true, true});
  EXPECT_EQ(n.questions, (std::vector<int>{1000, 1001, 1002}));
  std::vector<std::pair<bool, bool>> tries = {{true, true}, {false, true}, {false, false},
                                              {false, true}};
  EXPECT_EQ(n.creates, tries);
  EXPECT_NE(n.result, 0u);
  EXPECT_EQ(n.result, 0x10u + 4);  // the last create result
}

TEST(DisplayMode, NoToTheFirstQuestionFailsWithTheLastResult) {
  Negotiation n = Negotiate(0, 0, [](bool, bool) { return false; }, {false});
  EXPECT_EQ(n.questions, std::vector<int>{1000});
  EXPECT_EQ(n.result, 0x11u);
}

TEST(DisplayMode, FullScreenSixteenBitAfterYes) {
  Negotiation n = Negotiate(1, 0, [](bool w, bool c) { return !w && !c; }, {true});
  EXPECT_EQ(n.result, 0u);
  EXPECT_EQ(n.questions, std::vector<int>{1001});
  EXPECT_EQ(n.colour16, 1);
}

TEST(DisplayMode, FullScreenImpossibleFallsBackToWindowed) {
  Negotiation n = Negotiate(1, 1, [](bool w, bool) { return w; }, {true, true});
  // 16-bit fails, ask 1002 (yes: full colour), full colour fails; the second
  // inner try asks nothing; then 1003 (yes) and the window works.
  EXPECT_EQ(n.questions, (std::vector<int>{1002, 1003}));
  EXPECT_EQ(n.result, 0u);
  EXPECT_EQ(n.fullscreen, 0);
}

TEST(DisplayMode, SixteenBitAloneStillStartsWindowed) {
  Negotiation n = Negotiate(0, 1, [](bool, bool) { return true; }, {});
  ASSERT_EQ(n.creates.size(), 1u);
  EXPECT_TRUE(n.creates[0].first);
  EXPECT_TRUE(n.creates[0].second);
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
  EXPECT_EQ(CappedElapsed(6000, 1000), 100u);   // a 5-second load
  EXPECT_EQ(CappedElapsed(5, 0xFFFFFFF0u), 21u);  // forward across the wrap
  EXPECT_EQ(CappedElapsed(1000, 1010), 100u);   // backwards: a huge gap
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
