#pragma once
// Scenario tests: assemble scenario-language source with the toolkit's
// assembler, write it into a game folder of loose-file archive folders, and
// run it through CScript with a fresh Engine on the virtual host.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/profile.h"
#include "engine/engine.h"
#include "platform/virtual/virtual_host.h"
#include "tests/support/headless.h"
#include "tests/support/snr_builder.h"

namespace velka::test {

// Assembles `source`; assembler errors fail the current test (with their
// line and column) and give an empty result.
std::vector<uint8_t> AssembleScenario(std::string_view source);

// A temporary game folder holding the six archives as folders of loose files
// ("SNR", "GRP", "BGM", "VOICE", "SE", "DATA").
class GameFolder {
 public:
  GameFolder();
  const std::filesystem::path& path() const { return dir_.path(); }
  // The base directory as the engine takes it (ends in '/').
  std::string BaseDir() const { return dir_.path().string() + "/"; }
  // Writes a member into an archive folder ("SNR", "GRP", ...), or beside the
  // archives when `archive` is empty.
  void AddFile(std::string_view archive, const std::string& name, const std::vector<uint8_t>& bytes);
  // Assembles `source` into SNR/`name`.
  void AddScript(const std::string& name, std::string_view source);
  // The name and item lists velka2 loads at start-up (one entry each).
  void AddTextLists();
  // Turns every archive folder into an MPX archive file of the same name
  // holding its files, as a released game ships them.
  void PackArchives();

 private:
  TempDir dir_;
};

// An Engine over a game folder, for driving the interpreter step by step:
// scripts come from assembler source (GameFolder::AddScript) or from bytes
// (Run with an Snr).
class ScriptRig {
 public:
  explicit ScriptRig(const Profile& profile = Velka2Profile());
  ~ScriptRig();

  GameFolder folder;
  platform::VirtualHost host;
  Engine engine;
  CScript& script() { return engine.script; }

  // Opens the archives, initialises the interpreter and loads `name`:
  // the loader result (0 = loaded).
  int Start(const std::string& name = "START.SNR");
  // Calls Step(elapsed) until it reports the end or `maxSteps` calls were made.
  // Returns the number of calls; script().stop() tells whether it ended.
  int Run(int maxSteps = 10000, uint32_t elapsed = 0);
  // Writes `snr` as SNR/TEST.SNR and runs it from its start (on a freshly
  // initialised interpreter) until the scenario stops; false when it did not
  // stop within `maxSteps` steps or could not be loaded.
  bool Run(const Snr& snr, int maxSteps = 10000);
  Engine& e() { return engine; }
  CScript& s() { return engine.script; }
  // The pending error as "TEXT|CODE" with the text in UTF-8 (for assertions).
  std::string PendingError() const;
  uint32_t ErrorCode() const { return engine.pendingError.code; }
  const std::string& ErrorText() const { return engine.pendingError.text; }

 private:
  bool archivesOpen_ = false;
};

}  // namespace velka::test
