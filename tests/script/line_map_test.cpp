// Line maps: velka asm --map records each instruction's source line, and the
// programs name "FILE.vsc:LINE" beside every script offset they log when the
// map lies in SNRMAP beside the scenario archive; a damaged or stale map is
// ignored with one log line.
#include "engine/script/line_map.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/script/asm/assembler.h"
#include "engine/script/script.h"
#include "tests/support/scenario.h"

namespace velka::test {
namespace {

constexpr const char* kFailing =
    "  var.count 10\n"
    "  flag.count 8\n"
    "  call sub\n"
    "  end\n"
    "sub:\n"
    "  flag.set 20      ; outside the 8 flags: 0x01030100\n"
    "  return\n";

TEST(LineMap, TextRoundTripsAndFindsTheInstructionAtOrBeforeAnOffset) {
  snrasm::AssembleResult r = snrasm::Assemble(kFailing);
  ASSERT_TRUE(r.ok());
  std::string error;
  std::optional<LineMap> map = ParseLineMap(WriteLineMap("start.vsc", r.snr, r.lines, r.labels), error);
  ASSERT_TRUE(map) << error;
  EXPECT_EQ(map->LabelNumber("sub"), 0);  // the named labels come along
  EXPECT_EQ(map->LabelNumber("none"), -1);
  EXPECT_EQ(map->snrSize, r.snr.size());
  EXPECT_EQ(map->snrHash, LineMapHash(r.snr));
  ASSERT_EQ(map->lines.size(), 6u);
  EXPECT_EQ(map->Where(map->lines[4].offset), "start.vsc:6");  // flag.set
  EXPECT_EQ(map->Where(map->lines[4].offset + 3), "start.vsc:6");
  EXPECT_EQ(map->Where(map->lines[5].offset), "start.vsc:7");
  for (const char* damaged : {"", "velka line map 2\n", "velka line map 1\nsource a.vsc\nsnr 1\n",
                              "velka line map 1\nsource a.vsc\nsnr 1 0\n4 1\n4 2\n",
                              "velka line map 1\nsource a.vsc\nsnr 1 0\n4 0\n",
                              "velka line map 1\nsource a.vsc\nsnr 1 0\nlabel 3\n",
                              "velka line map 1\nsource a.vsc\nsnr 1 0\nlabel 3 b\nlabel 2 a\n",
                              "velka line map 1\nsource a.vsc\nsnr 1 0\n4 1\nlabel 3 a\n"}) {
    EXPECT_FALSE(ParseLineMap(damaged, error)) << damaged;
  }
}

// Runs kFailing from START.SNR with `map` (if any) as SNRMAP/START.map; the log.
std::string RunWithMap(const std::optional<std::string>& map) {
  ScriptRig rig;
  rig.folder.AddScript("START.SNR", kFailing);
  if (map) {
    std::filesystem::create_directories(rig.folder.path() / "SNRMAP");
    std::ofstream(rig.folder.path() / "SNRMAP" / "START.map") << *map;
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(rig.Start(), 0);
  rig.Run();
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(rig.PendingError(), "コマンド実行エラー|01030100");
  return log;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(LineMap, InterpreterLogNamesTheSourceLinesOfTheCommandAndItsCallers) {
  snrasm::AssembleResult r = snrasm::Assemble(kFailing);
  ASSERT_TRUE(r.ok());
  std::string log = RunWithMap(WriteLineMap("start.vsc", r.snr, r.lines));
  EXPECT_NE(log.find("of \"START.SNR\" (start.vsc:6), call depth 1"), std::string::npos) << log;
  EXPECT_NE(log.find("frame 0: \"START.SNR\" offset 18 (start.vsc:3)"), std::string::npos) << log;

  // No map: the log as before, with nothing said about maps.
  log = RunWithMap(std::nullopt);
  EXPECT_NE(log.find("of \"START.SNR\", call depth 1"), std::string::npos) << log;
  EXPECT_EQ(log.find("line map"), std::string::npos) << log;
}

TEST(LineMap, DamagedOrStaleMapsAreIgnoredWithOneLogLine) {
  snrasm::AssembleResult other = snrasm::Assemble(std::string(kFailing) + "  end\n");
  ASSERT_TRUE(other.ok());
  struct Case {
    std::string map;
    const char* logged;
  } cases[] = {
      {WriteLineMap("start.vsc", other.snr, other.lines), "was made for other bytes than START.SNR"},
      {"velka line map 1\nsource start.vsc\nsnr x\n", "is damaged (line 3: expected \"snr SIZE HASH\")"},
  };
  for (const Case& c : cases) {
    std::string log = RunWithMap(c.map);
    EXPECT_EQ(Count(log, "START.map"), 1u) << log;
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_EQ(log.find("start.vsc:"), std::string::npos) << log;
    EXPECT_NE(log.find("of \"START.SNR\", call depth 1"), std::string::npos) << log;
  }
}

// A game built with the toolkit (velka asm --map, velka pack) and played by
// each program: the failing command is logged with its source line.
TEST(LineMap, BothProgramsLogTheSourceLineOfAFailingCommandInABuiltGame) {
  for (const char* program : {"velka2", "velkasys"}) {
    SCOPED_TRACE(program);
    GameFolder game;
    if (std::string(program) == "velka2") game.AddTextLists();
    std::ofstream(game.path() / "start.vsc") << kFailing;
    std::filesystem::create_directories(game.path() / "SNRMAP");
    RunResult asmRun = RunProgram(ProgramPath("velka"), game.path(),
                                  {"asm", "start.vsc", "-o", "SNR/START.SNR", "--map", "SNRMAP/START.map"});
    ASSERT_EQ(asmRun.exitCode, 0) << asmRun.err;
    game.PackArchives();
    ASSERT_FALSE(std::filesystem::is_directory(game.path() / "SNR"));
    RunResult run = RunHeadless(program, game.path());
    EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
    EXPECT_NE(run.out.find("01030100"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("command 0301 at offset 22 of \"START.SNR\" (start.vsc:6)"), std::string::npos)
        << run.err;
  }
}

}  // namespace
}  // namespace velka::test
