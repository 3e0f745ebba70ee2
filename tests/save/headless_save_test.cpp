// Games saved and loaded in two runs of each program, played through the
// headless runner: the loaded game shows the saved message again, in a frame
// byte-identical to the one shown when it was saved; and a huge declared slot
// count is the container's creation error, not the end of the program.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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

// The two runs of a game: the first plays with `input` and takes a shot at
// 900 ms, the second (after `between`) takes one at 900 ms while it waits at
// the loaded message. Both shots must be byte-identical.
void ExpectSameFrameAfterLoad(const char* program, GameFolder& game, const std::string& input,
                              const std::function<void()>& between) {
  {
    std::ofstream in(game.path() / "input.txt");
    in << input;
  }
  const auto savedShot = game.path() / "saved.png";
  const auto loadedShot = game.path() / "loaded.png";
  RunResult first = RunHeadless(program, game.path(),
                                {"--input", (game.path() / "input.txt").string(), "--shot",
                                 "900:" + savedShot.string(), "--text-hook", "--max-ms", "3000"});
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  ASSERT_TRUE(Boxes(first.out).empty()) << first.out;
  between();
  RunResult second = RunHeadless(program, game.path(),
                                 {"--shot", "900:" + loadedShot.string(), "--text-hook", "--max-ms", "1500"});
  ASSERT_EQ(second.exitCode, 3) << second.out << second.err;  // waits at the message until --max-ms
  ASSERT_TRUE(Boxes(second.out).empty()) << second.out;
  const std::vector<uint8_t> saved = FileBytes(savedShot), loaded = FileBytes(loadedShot);
  ASSERT_FALSE(saved.empty());
  EXPECT_TRUE(saved == loaded) << "the loaded game's frame differs from the saved one";
}

// A script reached by a jump to its file shows text before its first label:
// the save point has no label (-1) and the load resumes at the script's
// start. The second run's scenario declares more slots than the container
// stores (a save screen that grew): the slots beyond are listed as empty and
// loading one starts a new game.
TEST(HeadlessSave, SaveBeforeTheFirstLabelLoadsIntoAContainerDeclaredLarger) {
  for (const char* program : {"velka2", "velkasys"}) {
    SCOPED_TRACE(program);
    GameFolder game;
    game.AddTextLists();
    // Run 1 declares one slot; the jump leads to the message before any label.
    game.AddScript("START.SNR", kLook + R"(
  flag.count 4
  str.count 8
  save.declare "GAME", 1
  jumpfile "STORY"
)");
    game.AddScript(
        "STORY.SNR",
        "  msg 1 { \"Before any label\" wait }\n  save.snapshot -1, 0, 0\n  save.write 0\n  end\n");
    game.AddScript("Load.SNR", kLook + "  return\n");
    ExpectSameFrameAfterLoad(program, game, "1200 click left\n", [&] {
      const std::vector<uint8_t> container = FileBytes(game.path() / "GAME.SAV");
      ASSERT_GT(container.size(), 24u);
      EXPECT_EQ(Field(container, 0), 1u);
      EXPECT_EQ(int32_t(Field(container, Field(container, 5) / 4 + 72)), -1) << "the saved label";
      // Run 2 declares three: it loads empty slot 2 first (a new game, so
      // START.SNR again), lists all three and loads slot 0.
      game.AddScript("START.SNR", kLook + R"(
  flag.count 4
  str.count 8
  var.count 1
  save.declare "GAME", 3
  if v[0] != 0 goto listed
  set 0, 1
  save.load 2
listed:
  save.list 0, 3, -1, 0, 4, 0
  flag.ifclear 1, one
  end
one:
  flag.ifclear 2, two
  end
two:
  flag.ifset 0, resume
  end
resume:
  save.load 0
)");
    });
  }
}

// Under a 3 GB address-space limit, as a player's machine may have: a slot
// count near 2^30 fails the declaration with its error box and leaves no file.
TEST(HeadlessSave, HugeSlotCountIsAFailedCreationUnderAMemoryLimit) {
  // GCC names the sanitizers with macros, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit allows";
#endif
#endif
  for (const char* program : {"velka2", "velkasys"}) {
    SCOPED_TRACE(program);
    GameFolder game;
    game.AddTextLists();
    game.AddScript("START.SNR", "  save.declare \"HUGE\", 1073741823\n  end\n");
    RunResult r =
        RunProgram("/bin/sh", game.path(),
                   {"-c", "ulimit -v 3000000 && exec \"$0\" --headless", ProgramPath(program).string()});
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    EXPECT_EQ(Boxes(r.out),
              std::vector<std::string>{"セーブデータファイルの作成に失敗しました。\nErrorCode 010A0000"})
        << r.out;
    EXPECT_FALSE(std::filesystem::exists(game.path() / "HUGE.SAV"));
    EXPECT_FALSE(std::filesystem::exists(game.path() / "HUGE.SAV_"));
  }
}

}  // namespace
}  // namespace velka::test
