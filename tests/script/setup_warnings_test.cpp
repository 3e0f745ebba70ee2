// Setup the engine ignores by its rules is logged once per kind and script
// line as a warning, and the warnings change nothing the player sees.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/animation/gan_support.h"
#include "tests/support/headless.h"
#include "tests/support/scenario.h"

namespace velka::test {
namespace {

// Five ignored setups inside a loop that runs five times; each `@` line is
// replaced by a harmless `set` for the run without them.
constexpr const char* kIgnoredSetup =
    "  var.count 10\n"                          // 1
    "  flag.count 8\n"                          // 2
    "  layer.count 1\n"                         // 3
    "  layer.create 0, 800, 600\n"              // 4
    "  layer.bgcolor 0, 255, 40, 80, 120\n"     // 5
    "  layer.clear 0\n"                         // 6
    "  layer.visible 0, 1\n"                    // 7
    "  se.count 2\n"                            // 8
    "  ctl.init 2\n"                            // 9
    "  msg.face 0, 0, 0, 10, 10, 0, 1\n"        // 10
    "loop:\n"                                   // 11
    "@ ctl.key 37, 1      ; no control\n"       // 12
    "@ ctl.enable 1, 1    ; no control\n"       // 13
    "@ se.play 0, 0       ; no sound\n"         // 14
    "@ save.write 0       ; no snapshot\n"      // 15
    "@ msg.facecell 3, 0, 0 ; one cell only\n"  // 16
    "  present\n"                               // 17
    "  settimer 100\n"                          // 18
    "  waittimer\n"                             // 19
    "  inc 1\n"                                 // 20
    "  if v[1] < 5 goto loop\n"                 // 21
    "  end\n";

// Each `@` line, from the marker up to its newline, becomes "  set 9, 0", so the script keeps its
// line count; the next search starts where the replacement now sits, which holds no '@'.
std::string Without(std::string source) {
  for (size_t at = source.find('@'); at != std::string::npos; at = source.find('@', at))
    source.replace(at, source.find('\n', at) - at, "  set 9, 0");
  return source;
}

// Only the marker is blanked, so each ignored command stays on its own script line (12 to 16) as
// the expected warnings name it.
std::string With(std::string source) {
  for (size_t at = source.find('@'); at != std::string::npos; at = source.find('@', at)) source[at] = ' ';
  return source;
}

// The run's exit code and output, plus the bytes of a.png and b.png in that order.
struct Played {
  RunResult run;
  std::vector<std::string> shots;
};

// Builds START.SNR with its line map into a game folder and plays it headless.
Played Play(const char* program, const std::string& source, GameFolder& game) {
  Played p;
  // Only velka2 gets the text lists; velkasys plays the same folder without them.
  if (std::string(program) == "velka2") game.AddTextLists();
  std::ofstream(game.path() / "start.vsc") << source;
  // The map folder exists before asm runs with --map pointing inside it.
  std::filesystem::create_directories(game.path() / "SNRMAP");
  // The line map lets a warning add "(start.vsc:N)" to the byte offset in START.SNR.
  RunResult asmRun = RunProgram(ProgramPath("velka"), game.path(),
                                {"asm", "start.vsc", "-o", "SNR/START.SNR", "--map", "SNRMAP/START.map"});
  // A failed assembly is reported here, but the headless run still goes ahead.
  EXPECT_EQ(asmRun.exitCode, 0) << asmRun.err;
  // Shots are taken 50 ms and 450 ms into play, and the run is cut off at 2000 ms.
  p.run =
      RunHeadless(program, game.path(), {"--shot", "50:a.png", "--shot", "450:b.png", "--max-ms", "2000"});
  for (const char* shot : {"a.png", "b.png"}) p.shots.push_back(ReadAll(game.path() / shot));
  return p;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search restarts one past each match, so overlapping matches count: Count("aaa", "aa") is
  // 2.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(SetupWarnings, EachIgnoredSetupIsLoggedOnceWithItsLineAndChangesNoFrame) {
  for (const char* program : {"velka2", "velkasys"}) {
    SCOPED_TRACE(program);
    GameFolder withGame, withoutGame;
    // Each variant gets its own fresh folder, so neither run sees the other's files or shots.
    Played with = Play(program, With(kIgnoredSetup), withGame);
    Played without = Play(program, Without(kIgnoredSetup), withoutGame);
    EXPECT_EQ(with.run.exitCode, 0) << with.run.out << with.run.err;
    EXPECT_EQ(without.run.exitCode, 0) << without.run.out << without.run.err;
    // This keeps two empty shot sets from passing the comparison below as equal.
    ASSERT_FALSE(with.shots[0].empty());
    EXPECT_EQ(with.shots, without.shots);
    // The variant with `set` lines must give no warning at all.
    EXPECT_EQ(Count(without.run.err, "warning"), 0u) << without.run.err;

    // The loop runs five passes over five ignored commands, yet only five warnings appear: each
    // kind and line is said once, not 25 times.
    EXPECT_EQ(Count(with.run.err, "script: warning: "), 5u) << with.run.err;
    // Offsets step 124, 136, 148, 160, 168: twelve bytes between each of the first four commands,
    // eight between save.write and msg.facecell.
    for (const char* expected : {
             "ctl.key (0704) at offset 124 of \"START.SNR\" (start.vsc:12): slot 1 has no control "
             "(ctl.create makes "
             "one): key 37 does nothing unless a control is made there",
             "ctl.enable (0703) at offset 136 of \"START.SNR\" (start.vsc:13): slot 1 has no control",
             "se.play (0503) at offset 148 of \"START.SNR\" (start.vsc:14): effect channel 0 holds no sound",
             "save.write (0A06) at offset 160 of \"START.SNR\" (start.vsc:15): no snapshot has been taken",
             "msg.facecell (0902) at offset 168 of \"START.SNR\" (start.vsc:16): cell 3 is outside the 1 "
             "cells",
         }) {
      // Exactly once, with the opcode, offset, script line and reason all matching.
      EXPECT_EQ(Count(with.run.err, expected), 1u) << expected << "\n" << with.run.err;
    }
  }
}

// An animation that shows an entry its table lacks, and plays into a layer
// that is not there: both said once though anim.play runs three times.
TEST(SetupWarnings, AnimationShowingAMissingEntryIsLoggedOnce) {
  GameFolder game;
  // The pair at index 3, {1, 7}, is what the warning calls command 3 showing entry 7.
  game.AddFile("GRP", "RED.GAN", SolidGan({0xFF0000}, {{0, 0}, {1, 1}, {2, 2}, {1, 7}, {2, 2}}));
  // With no `@` in this source, With returns it unchanged.
  Played p = Play("velka2",
                  With("  var.count 4\n"
                       "  layer.count 1\n"
                       "  layer.create 0, 800, 600\n"
                       "  anim.load \"RED\"\n"
                       "again:\n"
                       "  anim.play 3\n"
                       "  settimer 200\n"
                       "  waittimer\n"
                       "  inc 0\n"
                       "  if v[0] < 3 goto again\n"
                       "  end\n"),
                  game);
  EXPECT_EQ(p.run.exitCode, 0) << p.run.out << p.run.err;
  // Two warnings, although anim.play runs on three passes (v[0] is 0, 1, 2).
  EXPECT_EQ(Count(p.run.err, "script: warning: "), 2u) << p.run.err;
  EXPECT_EQ(Count(p.run.err, "(start.vsc:6): layer 3 does not exist: the animation runs unseen"), 1u)
      << p.run.err;
  EXPECT_EQ(Count(p.run.err, "(start.vsc:6): RED.GAN command 3 shows entry 7, which has no frame"), 1u)
      << p.run.err;
}

}  // namespace
}  // namespace velka::test
