// Runs arbitrary bytes as the scenario: every script name loads these bytes,
// and the interpreter steps a bounded number of times with all command groups
// installed. Nothing a script says may crash the program.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/script/script.h"
#include "platform/virtual/virtual_host.h"

using namespace velka;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the program, the rest is the SNR file.
  if (size < 1) return 0;
  const Profile& profile = data[0] & 1 ? VelkaSysProfile() : Velka2Profile();
  ++data;
  --size;
  platform::VirtualOptions options;
  options.boxOut = stderr;
  platform::VirtualHost host(options);
  Engine e(profile, host);
  e.baseDir = "/nonexistent-velka-fuzz/";
  CScript& s = e.script;
  s.hooks.openScript = [data, size](const std::string&) -> std::unique_ptr<ISnrFile> {
    return std::make_unique<MemorySnrFile>(data, size);
  };
  // With run-on a looping script never leaves Step by itself: ask it to
  // return now and then, as a pending pause would.
  s.hooks.yieldRequested = [] { return true; };
  s.Init();
  if (s.Load("START.SNR") != 0) return 0;
  for (int i = 0; i < 4000 && s.instructionCount() < 20000; ++i) {
    if (s.Step(16)) break;
    // Keep the scenario going past messages, choices and frames.
    e.gameMode = GameMode::kScript;
    s.presentRequest = false;
  }
  s.Release();
  return 0;
}
