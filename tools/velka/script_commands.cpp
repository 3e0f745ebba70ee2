// velka asm / velka disasm: the scenario assembler and disassembler.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/script/asm/assembler.h"
#include "engine/script/asm/disassembler.h"
#include "tools/velka/commands.h"

namespace {

bool ReadWhole(const char* path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

bool WriteWhole(const std::string& path, const void* data, size_t n) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
  f.close();
  return !f.fail();
}

}  // namespace

int CmdAsm(int argc, char** argv) {
  const char* src = nullptr;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::printf(
          "usage: velka asm SOURCE -o OUT.SNR\n"
          "Assembles a scenario written in the scenario language into an SNR file.\n");
      return 0;
    }
    if (!std::strcmp(argv[i], "-o") && i + 1 < argc) {
      out = argv[++i];
    } else if (!src && argv[i][0] != '-') {
      src = argv[i];
    } else {
      std::fprintf(stderr, "velka asm: unexpected argument \"%s\" (see velka asm --help)\n", argv[i]);
      return 64;
    }
  }
  if (!src || out.empty()) {
    std::fprintf(stderr, "usage: velka asm SOURCE -o OUT.SNR\n");
    return 64;
  }
  std::string text;
  if (!ReadWhole(src, text)) {
    std::fprintf(stderr, "velka asm: cannot read %s: %s\n", src, std::strerror(errno));
    return 1;
  }
  velka::snrasm::AssembleResult r = velka::snrasm::Assemble(text);
  if (!r.ok()) {
    std::fputs(r.ErrorText(src).c_str(), stderr);
    return 1;
  }
  if (!WriteWhole(out, r.snr.data(), r.snr.size())) {
    std::fprintf(stderr, "velka asm: cannot write %s: %s\n", out.c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}

int CmdDisasm(int argc, char** argv) {
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::printf(
          "usage: velka disasm FILE.SNR\n"
          "Prints an SNR file as scenario-language source; velka asm turns it back into\n"
          "the same bytes.\n");
      return 0;
    }
    if (file) {
      std::fprintf(stderr, "velka disasm: unexpected argument \"%s\"\n", argv[i]);
      return 64;
    }
    file = argv[i];
  }
  if (!file) {
    std::fprintf(stderr, "usage: velka disasm FILE.SNR\n");
    return 64;
  }
  std::string bytes;
  if (!ReadWhole(file, bytes)) {
    std::fprintf(stderr, "velka disasm: cannot read %s: %s\n", file, std::strerror(errno));
    return 1;
  }
  std::string text, error;
  if (!velka::snrasm::Disassemble(
          std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), text,
          error)) {
    std::fprintf(stderr, "velka disasm: %s: %s\n", file, error.c_str());
    return 1;
  }
  std::fputs(text.c_str(), stdout);
  return 0;
}
