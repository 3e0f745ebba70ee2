// What a game costs while its scenario waits: velka2 on the real platform
// (SDL dummy drivers) waits on a long timed wait, then on a message's click
// wait; the CPU time it uses per wall-clock second is printed against the goal
// of 0.01.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "bench/process_probe.h"
#include "engine/script/asm/assembler.h"

namespace fs = std::filesystem;

namespace {

using velka::bench::CpuSeconds;

fs::path MakeGame(const std::string& source) {
  fs::path dir = fs::temp_directory_path() / ("velka-idle-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "SNR");
  fs::create_directories(dir / "DATA");
  std::ofstream(dir / "DATA/NAMELIST.TXT") << "Alba\n";
  std::ofstream(dir / "DATA/ITEMLIST.TXT") << "Lamp\n";
  auto snr = velka::snrasm::Assemble(source).snr;
  std::ofstream(dir / "SNR/START.SNR", std::ios::binary)
      .write(reinterpret_cast<const char*>(snr.data()), static_cast<std::streamsize>(snr.size()));
  return dir;
}

// Runs the game of `source` on the real platform and reports the CPU seconds it
// uses per wall-clock second once it has started, against `goal`.
void MeasureIdle(benchmark::State& state, const char* what, const std::string& source, double goal) {
  fs::path game = MakeGame(source);
  fs::path exe = fs::canonical("/proc/self/exe").parent_path().parent_path() / "velka2";
  double cpuPerSecond = 0;
  for (auto _ : state) {
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(game.c_str()) != 0) _exit(126);
      setenv("SDL_VIDEODRIVER", "dummy", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Let it start up, then measure a steady stretch of waiting.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    double cpuStart = CpuSeconds(pid);
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    double cpu = CpuSeconds(pid) - cpuStart;
    auto wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
    cpuPerSecond = cpu / wall;
    state.SetIterationTime(wall);
  }
  fs::remove_all(game);
  state.counters["cpu_per_wall_s"] = cpuPerSecond;
  state.counters["goal"] = goal;
  std::printf("%s: %.4f CPU seconds per wall second (goal at most %.2f): %s\n", what, cpuPerSecond, goal,
              cpuPerSecond <= goal ? "met" : "NOT met");
}

void BM_IdleTimedWait(benchmark::State& state) {
  MeasureIdle(state, "idle timed wait", "  settimer 600000\n  waittimer\n  end\n", 0.01);
}

// A message waiting for a click with nothing animating (no click-wait icon).
void BM_IdleClickWait(benchmark::State& state) {
  MeasureIdle(state, "idle click wait",
              "  layer.count 1\n  layer.create 0, 800, 600\n  layer.visible 0, 1\n"
              "  font 0, \"ＭＳ ゴシック\", 24, 0, 0, 0, 0\n  msg.text 0, 100, 400, 700, 460, 30\n"
              "  msg 1 { \"Hello\" wait }\n  end\n",
              0.01);
}

// A full-screen layer fading out and in without end: a frame composed and
// handed to the window thread at the display's pace (the dummy driver shows
// nothing, so this is the game thread's share of a busy frame).
void BM_BusyFade(benchmark::State& state) {
  MeasureIdle(state, "busy full-screen fade",
              "  layer.count 1\n  layer.create 0, 800, 600\n  layer.bgcolor 0, 255, 200, 100, 50\n"
              "  layer.clear 0\n  layer.visible 0, 1\n"
              "again:\n  layer.fadeto 0, 2000, 0, 200, 100, 50\n  startall\n  waitall\n"
              "  layer.fadeto 0, 2000, 255, 200, 100, 50\n  startall\n  waitall\n  jump again\n",
              0.05);
}

}  // namespace

BENCHMARK(BM_IdleTimedWait)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleClickWait)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_BusyFade)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
