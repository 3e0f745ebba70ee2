#pragma once
// The interpreter benchmarks' rig: a velka2 engine on the virtual host running
// one scenario, assembled from source and served from memory for every script
// it opens.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/script/asm/assembler.h"
#include "engine/script/script.h"
#include "platform/virtual/virtual_host.h"

namespace velka::bench {

// Thread CPU time in nanoseconds: other processes on a shared machine do not
// count against either side of a comparison.
inline double CpuNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

struct ScriptRig {
  explicit ScriptRig(const char* source) : host(Options()), engine(Velka2Profile(), host) {
    snrasm::AssembleResult r = snrasm::Assemble(source);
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
  // Runs the scenario from its start to its end; returns the instructions executed.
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

}  // namespace velka::bench
