// The debug adapter of both programs, driven by a DAP client library written
// by others (@vscode/debugadapter-testsupport under node): tests/debug/
// dap_client.js holds the sessions, on a game built from tests/debug/game
// with line maps. The library comes from the npm registry
// (scripts/dap-testsupport.sh); without it the test is skipped.
#include <gtest/gtest.h>

#include "tests/docs/game_folder.h"
#include "tests/support/headless.h"

namespace velka::test {
namespace {

const std::filesystem::path kHere = std::filesystem::path(VELKA_SOURCE_DIR) / "tests" / "debug";

class DebugAdapter : public ::testing::TestWithParam<const char*> {};

TEST_P(DebugAdapter, DapClientSessions) {
  TempDir dir;
  RunResult npm = RunProgram(
      "/usr/bin/env", dir.path(),
      {"bash", (std::filesystem::path(VELKA_SOURCE_DIR) / "scripts" / "dap-testsupport.sh").string()});
  std::string modules = npm.out.substr(0, npm.out.find('\n'));
  if (npm.exitCode != 0 || modules.empty())
    GTEST_SKIP()
        << "the DAP client library @vscode/debugadapter-testsupport could not be installed from the npm "
           "registry (node, npm or the network is missing): "
        << npm.err;
  const std::filesystem::path game = dir.path() / "game", broken = dir.path() / "broken";
  std::filesystem::create_directories(game);
  std::filesystem::create_directories(broken);
  ASSERT_EQ(BuildGame((kHere / "game").string(), game), "");
  ASSERT_EQ(BuildGame((kHere / "broken").string(), broken), "");
  RunResult r = RunProgram(
      "/usr/bin/env", dir.path(),
      {"NODE_PATH=" + modules + "/node_modules", "node", (kHere / "dap_client.js").string(),
       ProgramPath(GetParam()).string(), game.string(), (kHere / "game").string(), broken.string()});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("ok session\nok labelsAndEnd\nok errorBoxes\nok badInput\n"), std::string::npos)
      << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, DebugAdapter, ::testing::Values("velka2", "velkasys"));

}  // namespace
}  // namespace velka::test
