// The frame loop and the window thread's hand-over, played through the
// headless runner: timed waits, closing the window, deactivation.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/headless.h"
#include "tests/support/scenario.h"

namespace velka::test {
namespace {

// A scenario that waits forever in 100 ms steps, and a CLOSE.SNR that ends it.
void WriteIdleGame(GameFolder& dir, bool velka2) {
  if (velka2) dir.AddTextLists();
  dir.AddScript("START.SNR", R"(
loop:
  settimer 100
  waittimer
  jump loop
)");
  dir.AddScript("CLOSE.SNR", "  end\n");
}

TEST(FrameLoop, IdleScenarioRunsUntilTheTimeLimitInBothPrograms) {
  for (const char* program : {"velka2", "velkasys"}) {
    GameFolder game;
    WriteIdleGame(game, std::string(program) == "velka2");
    RunResult r = RunHeadless(program, game.path(), {"--max-ms", "2000"});
    EXPECT_EQ(r.exitCode, 3) << program << "\n" << r.out << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
}

TEST(FrameLoop, ClosingTheWindowRunsCloseScript) {
  for (const char* program : {"velka2", "velkasys"}) {
    GameFolder game;
    WriteIdleGame(game, std::string(program) == "velka2");
    std::ofstream(game.path() / "input.txt") << "# close after half a second\n500 close\n";
    RunResult r = RunHeadless(program, game.path(), {"--input", "input.txt", "--max-ms", "5000"});
    EXPECT_EQ(r.exitCode, 0) << program << "\n" << r.out << r.err;
  }
}

TEST(FrameLoop, ClosingWhileCloseScriptRunsDoesNothing) {
  GameFolder game;
  game.AddTextLists();
  game.AddScript("START.SNR", "loop:\n  settimer 100\n  waittimer\n  jump loop\n");
  // CLOSE.SNR waits a second before it ends; a second close must not restart it.
  game.AddScript("CLOSE.SNR", "  settimer 1000\n  waittimer\n  end\n");
  std::ofstream(game.path() / "input.txt") << "200 close\n700 close\n";
  RunResult r = RunHeadless("velka2", game.path(), {"--input", "input.txt", "--max-ms", "1600"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;  // ended about 1200 ms in
}

TEST(FrameLoop, ScenarioThatNeverWaitsStillReachesTheLimitAndItsClose) {
  // A jump to itself, one instruction per step, and the same under run-on
  // (velka2), where one step would run for ever by itself.
  struct Case {
    const char* program;
    const char* start;
  } cases[] = {{"velka2", "loop:\n  jump loop\n"},
               {"velka2", "  runon 1\nloop:\n  jump loop\n"},
               {"velkasys", "loop:\n  jump loop\n"}};
  for (const Case& c : cases) {
    GameFolder game;
    game.AddTextLists();
    game.AddScript("START.SNR", c.start);
    game.AddScript("CLOSE.SNR", "  end\n");
    RunResult r = RunHeadless(c.program, game.path(), {"--max-ms", "2000"});
    EXPECT_EQ(r.exitCode, 3) << c.program << " " << c.start << r.out << r.err;
    std::ofstream(game.path() / "input.txt") << "500 close\n";
    r = RunHeadless(c.program, game.path(), {"--input", "input.txt", "--max-ms", "2000"});
    EXPECT_EQ(r.exitCode, 0) << c.program << " " << c.start << r.out << r.err;
  }
}

TEST(FrameLoop, WorkBetweenWaitsKeepsTheWaitsOnTime) {
  // A thousand instructions before a one-second wait cost virtual time, but
  // less than a frame: the wait still ends on time.
  GameFolder game;
  game.AddTextLists();
  game.AddScript("START.SNR", R"(
  var.count 1
count:
  inc 0
  if v[0] < 500 goto count
  settimer 1000
  waittimer
  end
)");
  EXPECT_EQ(RunHeadless("velka2", game.path(), {"--max-ms", "1000"}).exitCode, 3);
  EXPECT_EQ(RunHeadless("velka2", game.path(), {"--max-ms", "1050"}).exitCode, 0);
}

TEST(FrameLoop, TimedWaitEndsTheScenarioOnTime) {
  GameFolder game;
  game.AddTextLists();
  game.AddScript("START.SNR", "  settimer 1000\n  waittimer\n  end\n");
  EXPECT_EQ(RunHeadless("velka2", game.path(), {"--max-ms", "900"}).exitCode, 3);
  EXPECT_EQ(RunHeadless("velka2", game.path(), {"--max-ms", "1200"}).exitCode, 0);
}

TEST(FrameLoop, DeactivationParksTheLoopAndTimeCountsFromTheResumption) {
  GameFolder game;
  game.AddTextLists();
  game.AddScript("START.SNR", "  settimer 1000\n  waittimer\n  end\n");
  std::ofstream(game.path() / "input.txt") << "200 deactivate\n3000 activate\n";
  // Parked from 200 to 3000: about 800 ms of the wait are left afterwards.
  EXPECT_EQ(RunHeadless("velka2", game.path(), {"--input", "input.txt", "--max-ms", "3600"}).exitCode, 3);
  EXPECT_EQ(RunHeadless("velka2", game.path(), {"--input", "input.txt", "--max-ms", "4200"}).exitCode, 0);
  // Never reactivated: the loop stays parked until the limit.
  std::ofstream(game.path() / "input.txt") << "200 deactivate\n";
  EXPECT_EQ(RunHeadless("velka2", game.path(), {"--input", "input.txt", "--max-ms", "20000"}).exitCode, 3);
}

TEST(FrameLoop, UnsupportedCommandEndsWithItsText) {
  GameFolder game;
  game.AddScript("START.SNR", "  .inst 0x0C07\n  end\n");
  RunResult r = RunHeadless("velkasys", game.path());
  EXPECT_EQ(r.exitCode, 2);
  std::vector<std::string> boxes = Boxes(r.out);
  ASSERT_EQ(boxes.size(), 1u) << r.out;
  EXPECT_EQ(boxes[0], "未サポートコマンド C07\nErrorCode 00000000");
}

}  // namespace
}  // namespace velka::test
