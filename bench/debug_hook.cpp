// The interpreter with the debug adapter's session attached and no
// breakpoint set, against the same interpreter without it, side by side on
// one scenario of integer instructions (decoded records) and flag commands
// (handlers). Both run with a yield hook, as the game thread's interpreter
// does. The goal is a ratio of at most 1.05.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/debug/dap_framing.h"
#include "engine/debug/dap_session.h"
#include "engine/engine.h"
#include "engine/script/asm/assembler.h"
#include "engine/script/script.h"
#include "platform/virtual/virtual_host.h"

namespace {

using namespace velka;

double CpuNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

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

struct Rig {
  Rig() : host(Options()), engine(Velka2Profile(), host) {
    snrasm::AssembleResult r = snrasm::Assemble(kSource);
    if (!r.ok()) std::fprintf(stderr, "%s", r.ErrorText("bench").c_str());
    snr = r.snr;
    engine.script.hooks.openScript = [this](const std::string&) -> std::unique_ptr<ISnrFile> {
      return std::make_unique<MemorySnrFile>(snr.data(), snr.size());
    };
    engine.script.hooks.yieldRequested = [] { return false; };
  }
  static platform::VirtualOptions Options() {
    platform::VirtualOptions o;
    o.boxOut = stderr;
    return o;
  }
  double RunOnceNs() {
    CScript& s = engine.script;
    s.Init();
    s.ints.Resize(0);
    s.runOn = 0;
    s.Load("START.SNR");
    double t0 = CpuNs();
    while (!s.Step(0)) {
    }
    double t1 = CpuNs();
    if (engine.pendingError.code != 0)
      std::fprintf(stderr, "bench script failed: %08X\n", engine.pendingError.code);
    return t1 - t0;
  }
  platform::VirtualHost host;
  Engine engine;
  std::vector<uint8_t> snr;
};

void BM_DebugHookUnarmed(benchmark::State& state) {
  Rig plain, attached;
  const int sink = ::open("/dev/null", O_WRONLY);
  DapWriter writer(sink);
  DapSession session(writer);
  attached.engine.script.hooks.debugger = &session;
  double plainNs = 0, attachedNs = 0;
  for (auto _ : state) {
    plainNs += plain.RunOnceNs();
    attachedNs += attached.RunOnceNs();
  }
  ::close(sink);
  state.counters["plain_ms/run"] = plainNs / 1e6 / static_cast<double>(state.iterations());
  state.counters["attached_ms/run"] = attachedNs / 1e6 / static_cast<double>(state.iterations());
  state.counters["attached/plain"] = attachedNs / plainNs;
}
BENCHMARK(BM_DebugHookUnarmed)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
