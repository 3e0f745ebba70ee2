// The interpreter's speed on a tight arithmetic loop with run-on, measured side
// by side with a plain C++ loop doing the same arithmetic on the same kind of
// variable array.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/script_rig.h"

namespace {

using namespace velka;
using bench::CpuNs;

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
  bench::ScriptRig rig(kSource);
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
