// What the velka2 demo game costs a player's machine: its peak resident
// memory over the recorded playthrough (games/play-velka2.txt, headless), and
// the CPU it uses while the title screen waits on the real platform (SDL
// dummy drivers). Each figure is printed beside its goal.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/process_probe.h"

namespace fs = std::filesystem;

namespace {

// The build folder: this program lives in its bench/ folder.
fs::path BuildDir() { return fs::canonical("/proc/self/exe").parent_path().parent_path(); }

// The source folder, as the build's cache records it.
fs::path SourceDir() {
  std::ifstream in(BuildDir() / "CMakeCache.txt");
  const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  return {};
}

// The built demo copied into a fresh folder, so the saves it writes go there.
class GameCopy {
 public:
  GameCopy() : dir_(fs::temp_directory_path() / ("velka-footprint-bench-" + std::to_string(getpid()))) {
    fs::remove_all(dir_);
    fs::copy(BuildDir() / "games/velka2-demo", dir_, fs::copy_options::recursive);
  }
  ~GameCopy() { fs::remove_all(dir_); }
  const fs::path& path() const { return dir_; }

 private:
  fs::path dir_;
};

// Starts velka2 in `game` with `args` on the SDL dummy drivers, output silenced.
pid_t Start(const fs::path& game, const std::vector<std::string>& args) {
  const fs::path exe = BuildDir() / "velka2";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(game.c_str()) != 0) _exit(126);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

using velka::bench::CpuSeconds;

void Report(const char* what, double value, const char* unit, double goal) {
  std::printf("%s: %.4g%s (goal at most %g): %s\n", what, value, unit, goal,
              value <= goal ? "met" : "NOT met");
}

// Peak resident memory of a whole headless playthrough, from wait4's rusage.
void BM_PlaythroughPeakMemory(benchmark::State& state) {
  const fs::path play = SourceDir() / "games/play-velka2.txt";
  if (!fs::exists(play)) {
    state.SkipWithError("the recorded playthrough games/play-velka2.txt was not found");
    return;
  }
  constexpr double kGoalMb = 150;
  double peakMb = 0;
  for (auto _ : state) {
    GameCopy game;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = Start(game.path(), {"--headless", "--max-ms", "60000", "--input", play.string()});
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the playthrough did not end with exit status 0");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes
  }
  state.counters["peak_rss_mb"] = peakMb;
  state.counters["goal_mb"] = kGoalMb;
  Report("velka2 demo playthrough, peak resident memory", peakMb, " MB", kGoalMb);
}

// The title screen waiting for the player: CPU seconds per wall second once
// the title's fade-in is over and the music streams on.
void BM_TitleScreenCpu(benchmark::State& state) {
  constexpr double kGoal = 0.03;
  double cpuPerSecond = 0;
  for (auto _ : state) {
    GameCopy game;
    pid_t pid = Start(game.path(), {});
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double cpuStart = CpuSeconds(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double cpu = CpuSeconds(pid) - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int status = 0;
    const bool stillRunning = waitpid(pid, &status, WNOHANG) == 0;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    if (!stillRunning) {
      state.SkipWithError("the game ended before the title screen was measured");
      return;
    }
    cpuPerSecond = cpu / wall;
    state.SetIterationTime(wall);
  }
  state.counters["cpu_per_wall_s"] = cpuPerSecond;
  state.counters["goal"] = kGoal;
  Report("velka2 demo title screen, CPU seconds per wall second", cpuPerSecond, "", kGoal);
}

}  // namespace

BENCHMARK(BM_PlaythroughPeakMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_TitleScreenCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
