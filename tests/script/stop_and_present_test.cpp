// The interpreter once it must stop, and the present request, through the
// interpreter and through the headless programs.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/script/script.h"
#include "engine/shell/services.h"
#include "tests/support/headless.h"
#include "tests/support/scenario.h"

namespace velka::test {
namespace {

TEST(ScriptStop, NothingRunsOnceAFailedCloseCallHasStopped) {
  ScriptRig rig;
  rig.folder.AddScript("START.SNR", "settimer 100\nwaittimer\nend\n");
  ASSERT_EQ(rig.Start(), 0);
  rig.script().Step(0);
  uint64_t ran = rig.script().instructionCount();
  CallCloseScript(rig.engine);  // there is no CLOSE.SNR
  EXPECT_TRUE(rig.script().stop());
  EXPECT_TRUE(rig.script().Step(0));
  EXPECT_EQ(rig.script().instructionCount(), ran);
  EXPECT_EQ(rig.PendingError(), "|00000000");  // stopped without a message code
}

TEST(ScriptStop, NothingRunsAfterACallOnAFullStack) {
  ScriptRig rig;
  rig.folder.AddScript("START.SNR", "a: call a\n");
  rig.folder.AddScript("OTHER.SNR", "end\n");
  ASSERT_EQ(rig.Start(), 0);
  for (int i = 0; i < CScript::kMaxDepth; ++i) rig.script().Step(0);
  ASSERT_EQ(rig.script().CallDepth(), CScript::kMaxDepth);
  uint64_t ran = rig.script().instructionCount();
  EXPECT_FALSE(rig.script().CallFile("OTHER.SNR", -1));
  EXPECT_TRUE(rig.script().Step(0));
  EXPECT_EQ(rig.script().instructionCount(), ran);
}

TEST(ScriptStop, CloseWithoutCloseScriptShowsOnlyTheOpenFailure) {
  for (const char* program : {"velka2", "velkasys"}) {
    SCOPED_TRACE(program);
    GameFolder game;
    game.AddTextLists();
    game.AddScript("START.SNR", "a: settimer 100\n  waittimer\n  jump a\n");
    std::ofstream(game.path() / "input.txt") << "300 close\n";
    RunResult r = RunHeadless(program, game.path(), {"--input", "input.txt", "--max-ms", "5000"});
    std::vector<std::string> boxes = Boxes(r.out);
    ASSERT_EQ(boxes.size(), 1u) << r.out;
    EXPECT_NE(boxes[0].find("CLOSE.SNR"), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[0].find("コマンド実行エラー"), std::string::npos) << boxes[0];
  }
}

TEST(PresentRequest, ShowsTheFrameAndLetsTheScriptGoOn) {
  // After 0201 the script runs on in the next frame even when nothing else
  // changed: a hundred commands after it take a frame, not a hundred.
  GameFolder game;
  game.AddTextLists();
  std::string source = "  present\n";
  for (int i = 0; i < 100; ++i) source += "  clearstack\n";
  game.AddScript("START.SNR", source + "  end\n");
  RunResult r = RunHeadless("velka2", game.path(), {"--max-ms", "500"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
}

}  // namespace
}  // namespace velka::test
