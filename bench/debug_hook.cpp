// The interpreter with the debug adapter's session attached and no
// breakpoint set, against the same interpreter without it, side by side on
// one scenario of integer instructions (decoded records) and flag commands
// (handlers). Both run with a yield hook, as the game thread's interpreter
// does. The goal is a ratio of at most 1.05.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "bench/script_rig.h"
#include "engine/debug/dap_framing.h"
#include "engine/debug/dap_session.h"

namespace {

using namespace velka;

const char* const kSource =
    "  var.count 4\n"
    "  flag.count 8\n"
    "  runon 1\n"
    "loop:\n"
    "  calc 1 = v[1] + v[0] * 3 - 7\n"
    "  flag.toggle 2\n"
    "  inc 0\n"
    "  if v[0] < 100000 goto loop\n"
    "  end\n";

// The scenario run once; returns the thread CPU time it took.
double RunOnceNs(bench::ScriptRig& rig) {
  double t0 = bench::CpuNs();
  rig.RunOnce();
  return bench::CpuNs() - t0;
}

void BM_DebugHookUnarmed(benchmark::State& state) {
  bench::ScriptRig plain(kSource), attached(kSource);
  // Both with a yield hook, as the game thread's interpreter has.
  for (bench::ScriptRig* rig : {&plain, &attached})
    rig->engine.script.hooks.yieldRequested = [] { return false; };
  const int sink = ::open("/dev/null", O_WRONLY);
  DapWriter writer(sink);
  DapSession session(writer);
  attached.engine.script.hooks.debugger = &session;
  double plainNs = 0, attachedNs = 0;
  for (auto _ : state) {
    plainNs += RunOnceNs(plain);
    attachedNs += RunOnceNs(attached);
  }
  ::close(sink);
  state.counters["plain_ms/run"] = plainNs / 1e6 / static_cast<double>(state.iterations());
  state.counters["attached_ms/run"] = attachedNs / 1e6 / static_cast<double>(state.iterations());
  state.counters["attached/plain"] = attachedNs / plainNs;
}
BENCHMARK(BM_DebugHookUnarmed)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
