// Start-up of both programs through the headless runner.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/headless.h"

namespace velka::test {
namespace {

TEST(Startup, VelkaSysInAnEmptyFolderReportsTheMissingStartScript) {
  TempDir game;
  RunResult r = RunHeadless("velkasys", game.path());
  EXPECT_EQ(r.exitCode, 2) << r.err;
  std::vector<std::string> boxes = Boxes(r.out);
  ASSERT_EQ(boxes.size(), 2u) << r.out;
  EXPECT_EQ(boxes[0], "START.SNR のオープンに失敗しました。\nErrorCode 00030000");
  EXPECT_EQ(boxes[1], "START.SNR の読み込みに失敗しました。\nErrorCode 00050001");
}

TEST(Startup, Velka2InAnEmptyFolderReportsTheMissingNameList) {
  TempDir game;
  RunResult r = RunHeadless("velka2", game.path());
  EXPECT_EQ(r.exitCode, 2) << r.err;
  std::vector<std::string> boxes = Boxes(r.out);
  ASSERT_EQ(boxes.size(), 1u) << r.out;
  EXPECT_EQ(boxes[0], "名前ファイル\"NAMELIST.TXT\" の読み込みに失敗しました。\nErrorCode 00080001");
}

TEST(Startup, RunnerRejectsBadOptions) {
  TempDir game;
  for (auto args : std::vector<std::vector<std::string>>{
           {"--frame-ms", "x"}, {"--shot", "100"}, {"--answer", "maybe"}, {"--bogus"}}) {
    RunResult r = RunHeadless("velka2", game.path(), args);
    EXPECT_EQ(r.exitCode, 64) << args[0];
    EXPECT_NE(r.err.find(args[0]), std::string::npos) << r.err;
  }
  std::ofstream(game.path() / "input.txt") << "100 key Nope\n";
  RunResult r = RunHeadless("velka2", game.path(), {"--input", "input.txt"});
  EXPECT_EQ(r.exitCode, 64);
  EXPECT_NE(r.err.find("line 1"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace velka::test
