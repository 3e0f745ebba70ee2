// Fuzzes loading a slot from arbitrary container bytes. The first byte picks
// the program (even: Velka2, odd: VelkaSys) and the slot; the rest is the
// container, served from memory. A load either succeeds (the interpreter is
// in Load.SNR or START.SNR) or fails with a save error; it never crashes,
// and a failed load leaves every saved record as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/byte_io.h"
#include "engine/engine.h"
#include "engine/save/file_system.h"
#include "engine/save/snapshot_records.h"
#include "platform/virtual/virtual_host.h"

using namespace velka;

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

// One read-only file in memory.
class OneFile : public IFileSystem {
 public:
  std::vector<uint8_t> bytes;
  bool Exists(const std::string&) override { return true; }
  bool ReadAll(const std::string&, std::vector<uint8_t>& out) override {
    out = bytes;
    return true;
  }
  std::unique_ptr<IWriteFile> Create(const std::string&) override { return nullptr; }
  bool Rename(const std::string&, const std::string&) override { return false; }
  void Remove(const std::string&) override {}
  bool SyncFolder(const std::string&) override { return false; }
};

// Scripts for the load: START.SNR, Load.SNR and GAME.SNR each a lone "end"
// with two labels.
std::unique_ptr<ISnrFile> OpenScript(const std::string& name) {
  if (name != "START.SNR" && name != "Load.SNR" && name != "GAME.SNR") return nullptr;
  static const uint8_t kFile[] = {8, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0};
  return std::make_unique<MemorySnrFile>(kFile, sizeof kFile);
}

struct Game {
  platform::VirtualHost host;
  Engine engine;
  OneFile fs;
  explicit Game(const Profile& p) : engine(p, host) {
    engine.script.hooks.openScript = OpenScript;
    engine.save.fs = &fs;
  }
};

std::vector<uint8_t> Records(const Engine& e) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  WriteRecords(e, w, -1);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static Game velka2(Velka2Profile()), velkasys(VelkaSysProfile());
  Game& g = data[0] % 2 == 0 ? velka2 : velkasys;
  Engine& e = g.engine;
  e.script.flags.Resize(3);
  e.script.ints.Resize(2);
  e.images.SetCount(1);
  e.windows.Init(1);
  e.controlPanel.Init(1);
  e.script.Load("START.SNR");
  e.script.ClearCallStack();
  g.fs.bytes.assign(data + 1, data + size);
  const std::vector<uint8_t> before = Records(e);
  const SaveError err = e.save.LoadSlot(data[0] / 2 % 4);
  if (err) {
    Check(err.code >> 16 == 0x010A);
    Check(Records(e) == before);
  } else {
    const std::string& now = e.script.CurrentName();
    Check(now == "Load.SNR" || now == "START.SNR");
  }
  return 0;
}
