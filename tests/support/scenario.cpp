/*
 * Test harness for scripts: GameFolder keeps one subfolder per archive in a TempDir and can pack
 * them into archives, while ScriptRig pairs a virtual host with an engine based in that folder.
 * Every assembled scenario is also round-tripped through the disassembler. ScriptRig opens the
 * archives on its first Start only.
 */
#include "tests/support/scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "engine/core/sjis.h"
#include "engine/files/archive.h"
#include "engine/files/mpx_writer.h"
#include "engine/script/asm/assembler.h"
#include "engine/script/asm/disassembler.h"
#include "engine/shell/services.h"

namespace velka::test {

std::vector<uint8_t> AssembleScenario(std::string_view source) {
  snrasm::AssembleResult r = snrasm::Assemble(source);
  if (!r.ok()) {
    ADD_FAILURE() << "scenario does not assemble:\n" << r.ErrorText("scenario");
    // An empty vector marks the failure; AddScript still writes it as an empty file.
    return {};
  }
  // Every scenario a test builds also checks the disassembler: its output must
  // assemble back into the very same bytes.
  std::string text, error;
  if (!snrasm::Disassemble(r.snr, text, error)) {
    ADD_FAILURE() << "assembled scenario does not disassemble: " << error;
  } else {
    snrasm::AssembleResult again = snrasm::Assemble(text);
    if (!again.ok())
      ADD_FAILURE() << "disassembly does not assemble:\n" << again.ErrorText("disassembly") << text;
    else if (again.snr != r.snr)
      ADD_FAILURE() << "disassembly assembles to different bytes:\n" << text;
  }
  return r.snr;
}

GameFolder::GameFolder() {
  for (int id = 0; id < kArchiveCount; ++id)
    std::filesystem::create_directories(dir_.path() / ArchiveName(id));
}

void GameFolder::AddFile(std::string_view archive, const std::string& name,
                         const std::vector<uint8_t>& bytes) {
  // An empty archive name writes into the folder's root rather than into an archive subfolder.
  std::filesystem::path p = archive.empty() ? dir_.path() / name : dir_.path() / std::string(archive) / name;
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // ASSERT_TRUE in a void function returns from AddFile only; the calling test keeps running.
  ASSERT_TRUE(out.good()) << "cannot write " << p;
}

void GameFolder::AddScript(const std::string& name, std::string_view source) {
  AddFile("SNR", name, AssembleScenario(source));
}

void GameFolder::AddTextLists() {
  auto bytes = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  AddFile("DATA", "NAMELIST.TXT", bytes("Alba\r\n"));
  AddFile("DATA", "ITEMLIST.TXT", bytes("Lamp\r\n"));
}

void GameFolder::PackArchives() {
  for (int id = 0; id < kArchiveCount; ++id) {
    const std::filesystem::path folder = dir_.path() / ArchiveName(id);
    MpxWriter w;
    std::string error;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
    // Sorting fixes the member order no matter how the file system lists the files.
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& f : files) {
      std::ifstream in(f, std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ASSERT_TRUE(w.AddBytes(f.filename().string(), bytes, error)) << error;
    }
    // The loose folder is removed first because the archive is written at the path the folder had.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(w.Write(folder.string(), nullptr, error)) << error;
  }
}

namespace {
platform::VirtualOptions QuietOptions() {
  platform::VirtualOptions o;
  o.boxOut = stderr;
  return o;
}
}  // namespace

ScriptRig::ScriptRig(const Profile& profile) : host(QuietOptions()), engine(profile, host) {
  engine.baseDir = folder.BaseDir();
}

ScriptRig::~ScriptRig() { engine.script.Release(); }

int ScriptRig::Start(const std::string& name) {
  // A failed open leaves archivesOpen_ false, so the next Start tries again.
  if (!archivesOpen_) {
    std::string failed;
    if (!OpenArchives(engine, failed)) {
      ADD_FAILURE() << "cannot open archive " << failed;
      return -1;
    }
    archivesOpen_ = true;
  }
  engine.script.Init();
  return engine.script.Load(name);
}

bool ScriptRig::Run(const Snr& snr, int maxSteps) {
  folder.AddFile("SNR", "TEST.SNR", snr.File());
  engine.script.Release();  // forget a cached earlier TEST.SNR
  engine.script.InstallHandlers();
  if (Start("TEST.SNR") != 0) return false;
  // Each step is given zero elapsed time; false means maxSteps ran out before Step returned true.
  for (int i = 0; i < maxSteps; ++i)
    if (engine.script.Step(0)) return true;
  return false;
}

// Returns the number of steps run, counting the one that returned true: if the third Step returns
// true with maxSteps 10, the result is 3; if none does, it is maxSteps.
int ScriptRig::Run(int maxSteps, uint32_t elapsed) {
  int n = 0;
  while (n < maxSteps) {
    ++n;
    if (engine.script.Step(elapsed)) break;
  }
  return n;
}

std::string ScriptRig::PendingError() const {
  char code[16];
  // Eight uppercase hex digits, so code 0x1F yields "text|0000001F".
  std::snprintf(code, sizeof code, "%08X", engine.pendingError.code);
  return Cp932ToUtf8(engine.pendingError.text) + "|" + code;
}

}  // namespace velka::test
