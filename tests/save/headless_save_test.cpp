// A game saved right after a message and loaded in a second run of the
// program, played through the headless runner: the loaded game shows the
// message again, in a frame byte-identical to the one shown when it was saved.
#include <gtest/gtest.h>

#include <string>

#include "tests/save/save_rig.h"
#include "tests/support/headless.h"
#include "tests/support/scenario.h"

namespace velka::test {
namespace {

// The screen set-up, which a saved game does not hold: START.SNR runs it
// before anything else and Load.SNR before it returns into the saved game.
const std::string kLook = R"(
  layer.count 1
  layer.create 0, 800, 600
  layer.bgcolor 0, 255, 0, 0, 64
  layer.clear 0
  layer.visible 0, 1
  font 0, "ＭＳ ゴシック", 24, 0, 0, 0, 0
  msg.text 0, 100, 400, 700, 460, 30
  msg.font 0, 255, 255, 255, 255, 255, 0, 0, 0
)";

// Slot 0 holds a game: load it; else take the fresh path. The saved game
// resumes at "talk"; the fresh path comes last, so it can change between the
// runs without moving the saved label.
std::string Start(const std::string& freshPath) {
  return kLook + R"(
  flag.count 1
  str.count 2
  save.declare "GAME", 2
  save.list 0, 1, -1, 0, 1, 0
  flag.ifset 0, resume
  jump fresh
resume:
  save.load 0
talk:
  msg 1 { "Saved here" wait }
  save.snapshot -1, 0, 0
  save.write 0
  end
fresh:
)" + freshPath;
}

TEST(HeadlessSave, LoadedGameShowsTheSavedMessageInTheSameFrame) {
  for (const char* program : {"velka2", "velkasys"}) {
    SCOPED_TRACE(program);
    GameFolder game;
    game.AddTextLists();
    game.AddScript("START.SNR", Start("  jump talk\n"));
    game.AddScript("Load.SNR", kLook + "  return\n");
    {
      std::ofstream input(game.path() / "input.txt");
      input << "1200 click left\n";
    }
    const auto savedShot = game.path() / "saved.png";
    const auto loadedShot = game.path() / "loaded.png";
    RunResult first = RunHeadless(program, game.path(),
                                  {"--input", (game.path() / "input.txt").string(), "--shot",
                                   "900:" + savedShot.string(), "--text-hook", "--max-ms", "3000"});
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    ASSERT_TRUE(Boxes(first.out).empty()) << first.out;
    const std::vector<uint8_t> container = FileBytes(game.path() / "GAME.SAV");
    ASSERT_GT(container.size(), 28u);
    ASSERT_NE(Field(container, 5), 0u) << "slot 0 was not written";
    // The slot's line of text is the message shown when it was saved.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(container.data() + Field(container, 5) + 12)),
              "Saved here");

    // A second run that did not load the game would show another message.
    game.AddScript("START.SNR", Start("  msg 2 { \"Not loaded\" wait }\n  end\n"));
    RunResult second = RunHeadless(
        program, game.path(), {"--shot", "900:" + loadedShot.string(), "--text-hook", "--max-ms", "1500"});
    ASSERT_EQ(second.exitCode, 3) << second.out << second.err;  // waits at the message until --max-ms
    ASSERT_TRUE(Boxes(second.out).empty()) << second.out;
    const std::vector<uint8_t> saved = FileBytes(savedShot), loaded = FileBytes(loadedShot);
    ASSERT_FALSE(saved.empty());
    EXPECT_TRUE(saved == loaded) << "the loaded game's frame differs from the saved one";
    EXPECT_NE(first.out.find("Saved here"), std::string::npos) << first.out;
    EXPECT_EQ(FileBytes(game.path() / "GAME.SAV"), container) << "the second run saved again";
  }
}

}  // namespace
}  // namespace velka::test
