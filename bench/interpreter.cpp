// The interpreter's speed on a tight arithmetic loop with run-on, measured side
// by side with a plain C++ loop doing the same arithmetic on the same kind of
// variable array.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/script/asm/assembler.h"
#include "engine/script/script.h"
#include "platform/virtual/virtual_host.h"

namespace {

using namespace velka;

// Thread CPU time in nanoseconds: other processes on a shared machine do not
// count against either side of the comparison.
double CpuNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

constexpr int kLoops = 200000;

// Per pass: one 0404 expression, one 0402 increment and one 0407 test-and-jump.
const char* const kSource =
    "  var.count 4\n"
    "  runon 1\n"
    "loop:\n"
    "  calc 1 = v[1] + v[0] * 3 - 7\n"
    "  inc 0\n"
    "  if v[0] < 200000 goto loop\n"
    "  end\n";

struct Rig {
  Rig() : host(Options()), engine(Velka2Profile(), host) {
    snrasm::AssembleResult r = snrasm::Assemble(kSource);
    if (!r.ok()) std::fprintf(stderr, "%s", r.ErrorText("bench").c_str());
    snr = r.snr;
    engine.script.hooks.openScript = [this](const std::string&) -> std::unique_ptr<ISnrFile> {
      return std::make_unique<MemorySnrFile>(snr.data(), snr.size());
    };
  }
  static platform::VirtualOptions Options() {
    platform::VirtualOptions o;
    o.boxOut = stderr;
    return o;
  }
  // Runs the scenario once; returns the instructions executed.
  uint64_t RunOnce() {
    CScript& s = engine.script;
    s.Init();
    s.ints.Resize(0);
    s.runOn = 0;
    s.Load("START.SNR");
    uint64_t before = s.instructionCount();
    while (!s.Step(0)) {
    }
    if (engine.pendingError.code != 0)
      std::fprintf(stderr, "bench script failed: %08X\n", engine.pendingError.code);
    return s.instructionCount() - before;
  }
  platform::VirtualHost host;
  Engine engine;
  std::vector<uint8_t> snr;
};

// The same work in C++: the same arithmetic with the same bounds checks a
// variable access needs, wrapped to 32 bits.
int32_t PlainLoop(std::vector<int32_t>& v) {
  auto get = [&](int64_t i) {
    return i >= 0 && i < static_cast<int64_t>(v.size()) ? v[static_cast<size_t>(i)] : 0;
  };
  for (;;) {
    int64_t r = int64_t{get(1)} + int64_t{get(0)} * 3 - 7;
    v[1] = static_cast<int32_t>(static_cast<uint32_t>(r));
    v[0] = static_cast<int32_t>(static_cast<uint32_t>(int64_t{get(0)} + 1));
    benchmark::DoNotOptimize(v.data());
    if (!(get(0) < kLoops)) break;
  }
  return v[1];
}

void BM_InterpreterArithmeticLoop(benchmark::State& state) {
  Rig rig;
  uint64_t insns = 0;
  double scriptNs = 0, cppNs = 0;
  for (auto _ : state) {
    double t0 = CpuNs();
    insns += rig.RunOnce();
    double t1 = CpuNs();
    std::vector<int32_t> v(4, 0);
    benchmark::DoNotOptimize(PlainLoop(v));
    double t2 = CpuNs();
    scriptNs += t1 - t0;
    cppNs += t2 - t1;
  }
  double passes = static_cast<double>(state.iterations()) * kLoops;
  state.counters["instructions/s"] = benchmark::Counter(static_cast<double>(insns) * 1e9 / scriptNs);
  state.counters["script_ns/insn"] = scriptNs / static_cast<double>(insns);
  state.counters["script_ns/pass"] = scriptNs / passes;
  state.counters["cpp_ns/pass"] = cppNs / passes;
  state.counters["script/cpp"] = scriptNs / cppNs;
}
BENCHMARK(BM_InterpreterArithmeticLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
