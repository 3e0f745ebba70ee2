// Saves survive being killed: each program runs a scenario that makes 500
// saves (slots that grow and shrink, so appends, in-place writes and the
// rewrite, the settings, read-text and persistent blocks) and is killed with
// SIGKILL at random moments (fixed seed). After each kill `velka save check`
// must find the container whole, holding exactly the state of the saves made
// before the interrupted one, with or without it (never fewer than the last
// check saw), and the next run must go on from it without an error box until
// the scenario ends by itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "engine/save/container_view.h"
#include "tests/save/save_rig.h"
#include "tests/support/headless.h"
#include "tests/support/scenario.h"

namespace velka::test {
namespace {

constexpr int kSaves = 500;

// Save i writes one place: a slot (0, 1 or 2, of one of four sizes, so
// appends, in-place writes and the rewrite all happen), setting 3, the
// read-text table (1 to 4 rows) or the persistent block (the count of saves
// made). A run goes on from the persistent count, making the saves after it
// again with the same values.
const char* const kScenario = R"(
  var.count 4
  save.declare "GAME", 3
  save.readpersistent
loop:
  if v[0] >= 500 goto done
  inc 0
  calc 1 = v[0] % 6
  jumptable v[1], [slot, slot, slot, settings, readtext, persistent]
slot:
  calc 2 = v[0] / 3 % 4
  jumptable v[2], [s0, s1, s2, s3]
s0:
  var.count 4
  jump snap
s1:
  var.count 24
  jump snap
s2:
  var.count 60
  jump snap
s3:
  var.count 12
snap:
  calc 3 = v[0] % 3
  save.snapshot -1, 0, 0
  save.write v[3]
  jump loop
settings:
  setsetting v[0], 3
  save.writesettings
  jump loop
readtext:
  calc 2 = v[0] / 5 % 4
  jumptable v[2], [r0, r1, r2, r3]
r0:
  msg.readrows 1
  jump written
r1:
  msg.readrows 2
  jump written
r2:
  msg.readrows 3
  jump written
r3:
  msg.readrows 4
written:
  save.writeread
  jump loop
persistent:
  save.writepersistent 0, 0, 0, 1
  jump loop
done:
  end
)";

enum Place { kSlot0, kSlot1, kSlot2, kSettings, kReadText, kPersistent, kPlaces };
Place PlaceOf(int i) { return i % 6 < 3 ? Place(kSlot0 + i % 3) : Place(i % 6); }
// What save i leaves in its place: the row count for the read-text table,
// else the count itself.
int ValueOf(int i) { return PlaceOf(i) == kReadText ? i / 5 % 4 + 1 : i; }
const int kVarCounts[] = {4, 24, 60, 12};

// What the container holds in each place; nullopt where it holds nothing.
// `fault` is set when a slot's variables do not match the save that wrote it.
std::optional<int> Held(const inspect::ContainerView& v, int place, std::string& fault) {
  switch (place) {
    case kSettings:
      return v.settings ? std::optional<int>((*v.settings)[3]) : std::nullopt;
    case kReadText:
      return v.readText ? std::optional<int>(v.readText->rows) : std::nullopt;
    case kPersistent:
      return v.persistent && v.persistent->values.size() == 1 ? std::optional<int>(v.persistent->values[0])
                                                              : std::nullopt;
  }
  for (const inspect::SlotView& s : v.slots) {
    if (s.index != place) continue;
    const int i = s.variables.empty() ? 0 : s.variables[0];
    if (i < 1 || s.variables.size() != size_t(kVarCounts[i / 3 % 4])) fault = "slot variables";
    return i;
  }
  return std::nullopt;
}

// The number j of saves whose state the container holds exactly (each place
// as the last save up to j left it), or -1 when it holds no such state. A run
// starts again after the persistent count, so j lies at most 5 beyond it.
int SavesHeld(const inspect::ContainerView& v) {
  std::string fault;
  std::optional<int> held[kPlaces];
  for (int p = 0; p < kPlaces; ++p) held[p] = Held(v, p, fault);
  if (!fault.empty()) return -1;
  const int from = held[kPersistent].value_or(0);
  for (int j = from; j <= std::min(from + 5, kSaves); ++j) {
    bool all = true;
    for (int p = 0; p < kPlaces && all; ++p) {
      std::optional<int> want;
      for (int i = j; i >= 1 && !want; --i)
        if (PlaceOf(i) == p) want = ValueOf(i);
      all = held[p] == want;
    }
    if (all) return j;
  }
  return -1;
}

// Starts the program headless in `dir` with its output in `out`; returns the process id.
pid_t Start(const std::string& program, const std::filesystem::path& dir, const std::filesystem::path& out) {
  const std::string exe = ProgramPath(program).string();
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || chdir(dir.c_str()) != 0 || dup2(fd, 1) < 0) _exit(127);
    execl(exe.c_str(), exe.c_str(), "--headless", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// How long the program takes to run `script` to its end, on this machine now.
std::chrono::microseconds RunTime(const char* program, const std::string& script) {
  GameFolder game;
  game.AddTextLists();
  game.AddScript("START.SNR", script);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunHeadless(program, game.path()).exitCode, 0);
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

TEST(SaveKill, ContainerIsWholeAfterEveryKillAndTheNextRunGoesOn) {
  for (const char* program : {"velka2", "velkasys"}) {
    SCOPED_TRACE(program);
    GameFolder game;
    game.AddTextLists();
    // Velka2 runs the loop without returning to the frame loop in between.
    const std::string script = std::string(program == std::string("velka2") ? "  runon 1\n" : "") + kScenario;
    game.AddScript("START.SNR", script);
    std::mt19937 random(20261214);
    // Kills come from a little before the first save to some way into a
    // run, measured on this machine as it is now (saves cost what the disk's
    // syncs cost, and the sanitizers slow everything). The window narrows
    // when a run got far and widens when it saved nothing, so that kills
    // land between saves however the machine's speed changes.
    const int64_t startup = RunTime(program, "  end\n").count();
    const int64_t saving = std::max<int64_t>(RunTime(program, script).count() - startup, 10000);
    int64_t window = saving / 6;
    const auto out = game.path() / "out.txt";
    const auto container = game.path() / "GAME.SAV";
    int done = 0, kills = 0, killedMidway = 0;
    for (int run = 0;; ++run) {
      ASSERT_LT(run, 2000) << "the scenario never ended";
      const pid_t pid = Start(program, game.path(), out);
      ASSERT_GT(pid, 0);
      std::uniform_int_distribution<int64_t> delayUs(startup * 4 / 5, startup + window);
      std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
      kill(pid, SIGKILL);
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      const std::string printed = [&] {
        std::vector<uint8_t> b = FileBytes(out);
        return std::string(b.begin(), b.end());
      }();
      ASSERT_TRUE(Boxes(printed).empty()) << "run " << run << ": " << printed;
      const bool ended = WIFEXITED(status);
      if (ended) {
        ASSERT_EQ(WEXITSTATUS(status), 0) << "run " << run;
      } else {
        ++kills;
      }
      if (!std::filesystem::exists(container)) {
        ASSERT_EQ(done, 0) << "the container vanished";
        continue;
      }
      RunResult check =
          RunProgram(ProgramPath("velka"), game.path(), {"save", "check", "--program", program, "GAME.SAV"});
      ASSERT_EQ(check.exitCode, 0) << "run " << run << ": " << check.out << check.err;
      inspect::ContainerView view;
      inspect::ContainerFault fault;
      ASSERT_TRUE(inspect::ParseContainer(
          FileBytes(container), program == std::string("velka2") ? Program::Velka2 : Program::VelkaSys, view,
          fault));
      const int held = SavesHeld(view);
      ASSERT_GE(held, done) << "run " << run << ": the container holds no state between saves, or lost one\n"
                            << RunProgram(ProgramPath("velka"), game.path(),
                                          {"save", "dump", "--program", program, "GAME.SAV"})
                                   .out;
      if (held > done && held < kSaves && !ended) ++killedMidway;
      if (held - done > 40)
        window = std::max<int64_t>(window / 2, 1000);
      else if (held == done)
        window += window / 2;
      done = held;
      if (ended) {
        EXPECT_EQ(done, kSaves);
        break;
      }
    }
    std::printf("%s: %d runs, %d kills, %d of them between saves of their run\n", program, kills + 1, kills,
                killedMidway);
    // Kills that came after some saves of their run and before the last:
    // without one the test would have checked nothing between saves. How many
    // there are depends on the machine's speed from run to run (a sanitizer
    // build under load lands only a few), so one is what is asked.
    EXPECT_GE(killedMidway, 1) << kills << " kills";
  }
}

}  // namespace
}  // namespace velka::test
