/*
 * Builds game folders for end-to-end runs: WriteScript assembles a scenario and stores its bytes
 * under SNR, WriteTextLists stores the two start-up lists under DATA, and both go through
 * WriteFile, which creates the parent folders first.
 */
#include "tests/support/game_folder.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/script/asm/assembler.h"

namespace velka::test {

namespace fs = std::filesystem;

void WriteFile(const fs::path& dir, const std::string& relative, std::string_view bytes) {
  fs::path p = dir / relative;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool WriteScript(const fs::path& dir, const std::string& name, std::string_view source) {
  snrasm::AssembleResult r = snrasm::Assemble(source);
  EXPECT_TRUE(r.ok()) << r.ErrorText(name);
  // The failure is already recorded by EXPECT_TRUE, and returning here means no SNR file is
  // written for a source that does not assemble.
  if (!r.ok()) return false;
  WriteFile(dir, "SNR/" + name,
            std::string_view(reinterpret_cast<const char*>(r.snr.data()), r.snr.size()));
  return true;
}

void WriteTextLists(const fs::path& dir) {
  WriteFile(dir, "DATA/NAMELIST.TXT", "Alba\r\n");
  WriteFile(dir, "DATA/ITEMLIST.TXT", "Lamp\r\n");
}

}  // namespace velka::test
