// The programs' and the toolkit's own options: --help, --version and the
// save folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/shell/program_main.h"
#include "tests/support/headless.h"
#include "velka_version.h"

namespace velka {
namespace {

TEST(ProgramOptions, BothProgramsPrintTheirVersionAndHelp) {
  test::TempDir dir;
  for (const char* program : {"velka2", "velkasys"}) {
    test::RunResult version = test::RunProgram(test::ProgramPath(program), dir.path(), {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // VELKA_VERSION joins the literals around it, so the output must be exactly the name, a space,
    // the version and a newline.
    EXPECT_EQ(version.out, std::string(program) + " " VELKA_VERSION "\n");
    test::RunResult help = test::RunProgram(test::ProgramPath(program), dir.path(), {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Help must name both the save-folder option and the F12 key.
    EXPECT_NE(help.out.find("--save-dir DIR"), std::string::npos) << program;
    EXPECT_NE(help.out.find("F12"), std::string::npos) << program;
  }
}

TEST(ProgramOptions, EveryToolkitSubcommandHasHelpAndVersion) {
  test::TempDir dir;
  const auto velka = test::ProgramPath("velka");
  EXPECT_EQ(test::RunProgram(velka, dir.path(), {"--version"}).out, "velka " VELKA_VERSION "\n");
  // Each toolkit subcommand answers --help and --version itself.
  for (const char* sub : {"pack", "list", "unpack", "encipher", "decipher", "ggp", "gan", "asm", "disasm",
                          "commands", "zmz", "save", "check", "text"}) {
    test::RunResult help = test::RunProgram(velka, dir.path(), {sub, "--help"});
    EXPECT_EQ(help.exitCode, 0) << sub;
    // rfind(..., 0) matches only at the start, so help must begin with "usage: velka <sub>".
    EXPECT_EQ(help.out.rfind("usage: velka " + std::string(sub), 0), 0u) << sub << ": " << help.out;
    test::RunResult version = test::RunProgram(velka, dir.path(), {sub, "--version"});
    EXPECT_EQ(version.exitCode, 0) << sub;
    EXPECT_EQ(version.out, "velka " VELKA_VERSION "\n") << sub;
  }
  // An unknown subcommand exits 64 even when --version is passed with it.
  EXPECT_EQ(test::RunProgram(velka, dir.path(), {"nosuch", "--version"}).exitCode, 64);
}

TEST(ProgramOptions, SaveFolderIsMadeAbsoluteAndCreatedOrRefused) {
  test::TempDir dir;
  std::string error;
  std::filesystem::path cwd = std::filesystem::current_path();
  // Relative save folders resolve against the current folder, which this test changes and restores
  // at its end.
  std::filesystem::current_path(dir.path());
  const std::string here = std::filesystem::current_path().string() + "/";
  // Every result ends with '/'; an empty name gives the current folder.
  EXPECT_EQ(PrepareSaveDirectory("", error), here);  // the game folder
  // ".." is folded away (a/b/../c becomes a/c/), and the folder is created.
  EXPECT_EQ(PrepareSaveDirectory("a/b/../c", error), here + "a/c/");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a" / "c"));
  // An absolute folder that already exists is accepted as it stands.
  EXPECT_EQ(PrepareSaveDirectory(here + "a/c/", error), here + "a/c/");
  std::ofstream(dir.path() / "file") << "x";
  // A plain file is refused with "", and the error quotes its name.
  EXPECT_EQ(PrepareSaveDirectory("file", error), "");
  EXPECT_NE(error.find("\"file\""), std::string::npos) << error;
  // A path under a file is refused too.
  EXPECT_EQ(PrepareSaveDirectory("file/sub", error), "");
  std::filesystem::current_path(cwd);
}

TEST(ProgramOptions, ABadSaveFolderStopsTheProgramWithAClearError) {
  test::TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  for (const char* program : {"velka2", "velkasys"}) {
    // A bad save folder, or --save-dir with no value, stops either program with exit code 64.
    test::RunResult r = test::RunHeadless(program, dir.path(), {"--save-dir", "file/saves"});
    EXPECT_EQ(r.exitCode, 64);
    EXPECT_NE(r.err.find("save folder"), std::string::npos) << r.err;
    EXPECT_EQ(test::RunHeadless(program, dir.path(), {"--save-dir"}).exitCode, 64);
  }
}

}  // namespace
}  // namespace velka
