// Start-up of both programs through the headless runner.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/headless.h"

namespace velka::test {
namespace {

// In an empty folder velkasys shows two boxes, the open failure and then the read failure, and
// exits with code 2. Each box is compared by its full text, error code included.
TEST(Startup, VelkaSysInAnEmptyFolderReportsTheMissingStartScript) {
  TempDir game;
  RunResult r = RunHeadless("velkasys", game.path());
  EXPECT_EQ(r.exitCode, 2) << r.err;
  std::vector<std::string> boxes = Boxes(r.out);
  ASSERT_EQ(boxes.size(), 2u) << r.out;
  EXPECT_EQ(boxes[0], "START.SNR のオープンに失敗しました。\nErrorCode 00030000");
  EXPECT_EQ(boxes[1], "START.SNR の読み込みに失敗しました。\nErrorCode 00050001");
}

// velka2 fails first on the name list and shows a single box, with the same exit code 2.
TEST(Startup, Velka2InAnEmptyFolderReportsTheMissingNameList) {
  TempDir game;
  RunResult r = RunHeadless("velka2", game.path());
  EXPECT_EQ(r.exitCode, 2) << r.err;
  std::vector<std::string> boxes = Boxes(r.out);
  ASSERT_EQ(boxes.size(), 1u) << r.out;
  EXPECT_EQ(boxes[0], "名前ファイル\"NAMELIST.TXT\" の読み込みに失敗しました。\nErrorCode 00080001");
}

// Beside the boxes (unchanged above), the log says in plain words what the
// folder lacks: no game at all, a missing list, or a missing START.SNR.
TEST(Startup, LogExplainsWhatTheFolderLacks) {
  // Each case lists files to create empty in the fresh folder, and a trailing '/' creates the
  // folder alone.
  struct Case {
    const char* program;
    std::vector<std::string> files;  // made empty, beside the archives or in them
    const char* note;
  } cases[] = {
      {"velka2", {}, "holds no game: none of the archives SNR, GRP, BGM, VOICE, SE and DATA is there"},
      {"velkasys", {}, "holds no game: none of the archives SNR, GRP, BGM, VOICE, SE and DATA is there"},
      {"velka2", {"DATA/NAMELIST.TXT"}, "DATA has no ITEMLIST.TXT: velka2 reads the name list"},
      {"velka2", {"DATA/NAMELIST.TXT", "DATA/ITEMLIST.TXT"}, "the SNR archive has no START.SNR"},
      {"velkasys", {"SNR/"}, "the SNR archive has no START.SNR"},
  };
  for (const Case& c : cases) {
    // Program and file count together tell each case apart in a failure.
    SCOPED_TRACE(std::string(c.program) + " " + std::to_string(c.files.size()));
    TempDir game;
    for (const std::string& f : c.files) {
      // For "SNR/" the parent path is the SNR folder itself, so the folder is made and no file is
      // written into it.
      std::filesystem::create_directories((game.path() / f).parent_path());
      // The temporary ofstream creates an empty file and closes it at the end of the statement.
      if (f.back() != '/') std::ofstream(game.path() / f);
    }
    RunResult r = RunHeadless(c.program, game.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("start-up: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
    // Once any file is present, the no-game note must give way to the more specific one rather
    // than appear beside it.
    if (!c.files.empty()) {
      EXPECT_EQ(r.err.find("holds no game"), std::string::npos) << r.err;
    }
  }
}

// A bad value, a missing value or an unknown flag each exits with code 64, and the error output
// names the option.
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
