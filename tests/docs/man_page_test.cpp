// velka(1) describes every subcommand that `velka --help` lists, with the
// options each subcommand's own --help names.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/headless.h"

namespace velka::test {
namespace {

TEST(ManPage, VelkaCoversEverySubcommandAndItsOptions) {
  const std::string page = ReadAll(std::filesystem::path(VELKA_SOURCE_DIR) / "docs" / "man" / "velka.1");
  ASSERT_FALSE(page.empty());
  RunResult help = RunProgram(ProgramPath("velka"), VELKA_BINARY_DIR, {"--help"});
  ASSERT_EQ(help.exitCode, 0) << help.err;
  // "  NAME   what it does" lines after "Subcommands:".
  std::istringstream lines(help.out.substr(help.out.find("Subcommands:")));
  std::set<std::string> subcommands;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, std::regex("  ([a-z]+) +\\S.*"))) subcommands.insert(m[1]);
  }
  EXPECT_GE(subcommands.size(), 13u) << help.out;
  for (const std::string& name : subcommands) {
    SCOPED_TRACE(name);
    EXPECT_NE(page.find(".B velka " + name), std::string::npos) << "no section for velka " << name;
    if (name == "help") continue;
    RunResult own = RunProgram(ProgramPath("velka"), VELKA_BINARY_DIR, {name, "--help"});
    // Every long option of the subcommand's usage, as the page writes it (\-\-name).
    const std::regex option("--([a-z][a-z-]*)");
    for (std::sregex_iterator it(own.out.begin(), own.out.end(), option), end; it != end; ++it) {
      const std::string written = "\\-\\-" + std::regex_replace((*it)[1].str(), std::regex("-"), "\\-");
      EXPECT_NE(page.find(written), std::string::npos) << "velka " << name << " --" << (*it)[1];
    }
  }
}

}  // namespace
}  // namespace velka::test
