// velka check run end to end: the demo games are clean, each small game
// breaking one rule is reported with its script line, and a folder that holds
// no readable game ends with status 2.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "tests/docs/game_folder.h"

namespace velka::test {
namespace {

namespace fs = std::filesystem;

RunResult Check(const fs::path& game, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"check", game.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  return RunProgram(ProgramPath("velka"), game.parent_path(), args);
}

std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(GameCheck, DemoGamesAreClean) {
  for (const char* demo : {"velka2-demo", "velkasys-demo"}) {
    SCOPED_TRACE(demo);
    const fs::path game = fs::path(VELKA_BINARY_DIR) / "games" / demo;
    RunResult r = Check(game);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // Only the summary: each demo is read as its own program, found by its key.
    const std::string program = std::string(demo).substr(0, std::string(demo).find('-'));
    ASSERT_EQ(Lines(r.out).size(), 1u) << r.out;
    EXPECT_NE(r.out.find("checked as " + program + " (its key opens the archives): 0 findings, 0 notes"),
              std::string::npos)
        << r.out;
  }
}

// The tutorial's game of speaker lines (pictures, lists, sounds), built once;
// each case replaces its scenario archive by its own scripts, assembled with
// their line maps into SNRMAP as the demo build does.
class BrokenGame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    base_ = new TempDir;
    build_ = BuildGame("2-lines", base_->path());
  }
  static void TearDownTestSuite() {
    delete base_;
    base_ = nullptr;
  }

  // Copies the base game to game/ with `scripts` (name -> source) as its SNR archive.
  fs::path Make(const std::map<std::string, std::string>& scripts) {
    EXPECT_EQ(build_, "");
    const fs::path game = dir_.path() / "game";
    fs::copy(base_->path(), game, fs::copy_options::recursive);
    fs::remove(game / "SNR");
    const fs::path src = dir_.path() / "src", snr = dir_.path() / "snr";
    fs::create_directories(src);
    fs::create_directories(snr);
    fs::create_directories(game / "SNRMAP");
    const fs::path velka = ProgramPath("velka");
    for (const auto& [name, text] : scripts) {
      std::ofstream(src / (name + ".vsc")) << text;
      RunResult r = RunProgram(velka, src,
                               {"asm", name + ".vsc", "-o", (snr / (name + ".SNR")).string(), "--map",
                                (game / "SNRMAP" / (name + ".map")).string()});
      EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    RunResult r = RunProgram(velka, dir_.path(), {"pack", "-o", (game / "SNR").string(), snr.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return game;
  }

  static TempDir* base_;
  static std::string build_;
  TempDir dir_;
};
TempDir* BrokenGame::base_ = nullptr;
std::string BrokenGame::build_;

// The lines every case's START begins with: the tutorial's lists hold two
// names and one item.
constexpr const char* kHead =
    "  var.count 10\n"
    "  img.count 2\n"
    "  img.load 0, \"TITLE\"\n";

struct Case {
  const char* name;
  const char* line4;     // START's fourth line, the one that breaks the rule
  const char* program;   // --program, or "" for the default
  const char* expected;  // the finding after "START.SNR offset N (START.vsc:4): "
};

TEST_F(BrokenGame, EachRuleReportsItsScriptLine) {
  const Case cases[] = {
      {"label", "  jump #9", "", "label: jump: label #9 is beyond the label table (0 labels)"},
      {"label table", "  jumptable 1, [#3]", "",
       "label: jumptable: label #3 is beyond the label table (0 labels)"},
      {"picture", "  img.load 1, \"NOPE\"", "", "file: img.load \"NOPE.GGP\" is not in GRP"},
      {"script", "  jumpfile \"CH02\"", "", "file: jumpfile \"CH02.SNR\" is not in SNR"},
      {"music", "  music.play \"RAIN\", 1", "", "file: music.play \"RAIN.OGG\" is not in BGM"},
      {"effect", "  se.load 0, \"CHIME.OGG\"", "", "file: se.load \"CHIME.OGG\" is not in SE"},
      {"voice", "  msg 1 { voice \"A01\" \"hello\" wait }", "", "file: msg \"A01.OGG\" is not in VOICE"},
      {"movie", "  movie 0, \"OPENING\", 0, 0, 800, 600, 0, 1", "",
       "file: movie \"OPENING.MPG\" is not in the game folder"},
      {"name", "  img.load 1, \"BACKGROUND01\"", "",
       "name: img.load \"BACKGROUND01.GGP\" is 16 bytes, over the 12 of a file name"},
      {"command", "  runon 1", "velkasys", "command: runon (0010) is not a command of velkasys"},
      {"unknown command", "  .inst 0x1100", "", "command: 1100 is not a command of velka2"},
      {"name tag", "  msg 1 { \"$C3\" wait }", "",
       "tag: msg: \"$C3\" names entry 3, beyond the name list (2 entries)"},
      {"item tag", "  msg 1 { \"$I0\" wait }", "",
       "tag: msg: \"$I0\" names entry 0, beyond the item list (1 entry)"},
      {"name number", "  str.name 0, \"%s\", 5", "",
       "tag: str.name: name number 5, beyond the name list (2 entries)"},
      {"cut short", "  .inst 0x0101 0x01 0x00", "",
       "script: img.load: the operands run past the instruction's length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_.path());
    fs::create_directories(dir_.path());
    const fs::path game = Make({{"START", std::string(kHead) + c.line4 + "\n  end\n"}});
    RunResult r = Check(
        game, *c.program ? std::vector<std::string>{"--program", c.program} : std::vector<std::string>{});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    const std::string where = "(START.vsc:4): ";
    EXPECT_EQ(lines[0].rfind("START.SNR offset ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].substr(lines[0].find(where) + where.size()), c.expected) << lines[0];
    EXPECT_NE(lines[1].find(": 1 finding, 0 notes"), std::string::npos) << lines[1];
  }
}

TEST_F(BrokenGame, TemplatesAreNotesAndTheGameStaysClean) {
  const fs::path game = Make({{"START", std::string(kHead) + "  set 0, 1\n  callfile \"CH%02X\"\n  end\n"}});
  RunResult r = Check(game);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[0].rfind("note: START.SNR offset ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("(START.vsc:5): file: callfile \"CH%02X.SNR\" is a template, not checked"),
            std::string::npos)
      << lines[0];
}

TEST_F(BrokenGame, MissingStartAndListsAreReported) {
  // No START.SNR, and the item list gone from a DATA folder in place of the
  // archive; the scripts too lie in a folder.
  const fs::path game = Make({{"CH01", std::string(kHead) + "  end\n"}});
  fs::remove(game / "SNR");
  fs::copy(dir_.path() / "snr", game / "SNR");
  fs::remove(game / "DATA");
  fs::create_directories(game / "DATA");
  std::ofstream(game / "DATA" / "NAMELIST.TXT") << "Aira\n";
  RunResult r = Check(game);
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("SNR: start: START.SNR is missing (the programs begin with it)\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("DATA ITEMLIST.TXT: list: missing; velka2 reads it at start"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(": 1 script checked as velka2 (the default): 2 findings, 0 notes"), std::string::npos)
      << r.out;
  // VelkaSys has no lists.
  r = Check(game, {"--program", "velkasys"});
  EXPECT_NE(r.out.find(": 1 finding, 0 notes"), std::string::npos) << r.out;
}

TEST(GameCheck, AFolderWithoutAReadableGameIsStatus2) {
  TempDir dir;
  const fs::path empty = dir.path() / "empty", damaged = dir.path() / "damaged";
  fs::create_directories(empty);
  fs::create_directories(damaged / "SNR");
  std::ofstream(damaged / "GRP") << "not an archive";
  const struct {
    fs::path game;
    const char* message;
  } cases[] = {
      {empty, "no game here: there is no SNR archive file and no SNR folder"},
      {damaged, "the game cannot be read: archive GRP: "},
      {dir.path() / "absent", "is not a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.game.string());
    RunResult r = RunProgram(ProgramPath("velka"), dir.path(), {"check", c.game.string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace velka::test
