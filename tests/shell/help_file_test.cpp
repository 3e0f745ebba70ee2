// The help file of commands 000D and 000E (and F1): the scenario's CP932 name
// is found like a loose game file, never outside the game folder, and the name
// crosses from the game thread to the window thread safely.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "engine/shell/app.h"
#include "tests/support/scenario.h"

namespace velka::test {
namespace {

using platform::Message;
using platform::UM_SHOWHELP;

void Touch(const std::filesystem::path& p) { std::ofstream(p) << "help"; }

TEST(HelpFile, OpenedLikeALooseGameFileAndOnlyInsideTheGameFolder) {
  struct Case {
    const char* inScript;  // as the scenario names it (UTF-8 here, CP932 in the script)
    const char* onDisk;    // the file the folder holds
    bool opened;
  } cases[] = {
      {"GAME.HLP", "GAME.HLP", true},
      {"game.hlp", "Game.Hlp", true},          // letter case as the folder has it
      {"ヘルプ.HLP", "ヘルプ.hlp", true},      // CP932 in the script, UTF-8 on disk
      {"OTHER.HLP", "GAME.HLP", false},        // missing
      {"SNR/../GAME.HLP", "GAME.HLP", false},  // a path, not a name
  };
  for (const Case& c : cases) {
    ScriptRig rig;
    CApp app(rig.engine);
    Touch(rig.folder.path() / c.onDisk);
    rig.folder.AddScript("START.SNR", std::string("helpfile \"") + c.inScript + "\"\nend\n");
    ASSERT_EQ(rig.Start(), 0);
    rig.Run();
    app.WindowProc(Message{UM_SHOWHELP, 0, 0});
    std::vector<std::string> opened = rig.host.HelpFilesOpened();
    if (c.opened) {
      ASSERT_EQ(opened.size(), 1u) << c.inScript;
      EXPECT_EQ(opened[0], (rig.folder.path() / c.onDisk).string()) << c.inScript;
    } else {
      EXPECT_TRUE(opened.empty()) << c.inScript << " opened " << opened[0];
    }
  }
}

TEST(HelpFile, F1WhileTheScenarioChangesTheHelpFile) {
  ScriptRig rig;
  CApp app(rig.engine);
  Touch(rig.folder.path() / "A.HLP");
  Touch(rig.folder.path() / "LONGER_NAME.HLP");
  rig.folder.AddScript("START.SNR",
                       "loop:\n  helpfile \"A.HLP\"\n  helpfile \"LONGER_NAME.HLP\"\n  jump loop\n");
  ASSERT_EQ(rig.Start(), 0);
  // This thread is the window thread; the scenario runs on a game thread.
  rig.Run(1);
  std::atomic<bool> done{false};
  std::thread game([&] {
    while (!done) rig.Run(100);
  });
  for (int i = 0; i < 300; ++i) app.WindowProc(Message{UM_SHOWHELP, 0, 0});
  done = true;
  game.join();
  std::vector<std::string> opened = rig.host.HelpFilesOpened();
  EXPECT_FALSE(opened.empty());
  for (const std::string& path : opened)
    EXPECT_TRUE(path == (rig.folder.path() / "A.HLP").string() ||
                path == (rig.folder.path() / "LONGER_NAME.HLP").string())
        << path;
}

}  // namespace
}  // namespace velka::test
