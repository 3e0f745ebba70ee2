// A game enciphered with its own key runs when the program is given the key
// file, and fails cleanly at start-up without it.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/headless.h"
#include "tests/support/scenario.h"

namespace velka::test {
namespace {

TEST(CipherKey, GameWithItsOwnKeyNeedsTheKeyFile) {
  GameFolder game;
  game.AddTextLists();
  game.AddScript("START.SNR", "  end\n");
  const std::string key = "a key of the game maker's own";
  game.AddFile("", "game.key", std::vector<uint8_t>(key.begin(), key.end()));
  // Replace the SNR folder by an archive file enciphered with that key.
  RunResult pack = RunProgram(ProgramPath("velka"), game.path(),
                              {"pack", "--encipher", "--key", "game.key", "-o", "SNR.mpx", "SNR"});
  ASSERT_EQ(pack.exitCode, 0) << pack.err;
  std::filesystem::remove_all(game.path() / "SNR");
  std::filesystem::rename(game.path() / "SNR.mpx", game.path() / "SNR");

  RunResult withKey = RunHeadless("velka2", game.path(), {"--key", "game.key"});
  EXPECT_EQ(withKey.exitCode, 0) << withKey.out << withKey.err;

  RunResult builtIn = RunHeadless("velka2", game.path());
  EXPECT_EQ(builtIn.exitCode, 2);
  std::vector<std::string> boxes = Boxes(builtIn.out);
  ASSERT_EQ(boxes.size(), 1u) << builtIn.out;
  EXPECT_EQ(boxes[0], "SNR ファイルの初期化に失敗しました。\nErrorCode 00030001");
}

}  // namespace
}  // namespace velka::test
