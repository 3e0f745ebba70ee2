// velka asm / velka disasm: the scenario assembler and disassembler.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script/asm/assembler.h"
#include "engine/script/asm/command_reference.h"
#include "engine/script/asm/disassembler.h"
#include "engine/script/line_map.h"
#include "tools/velka/commands.h"

namespace {

// Reads in binary mode, so the SNR bytes and the source text come through unchanged. Returns false
// if the file cannot be opened or the read fails.
bool ReadWhole(const char* path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

// Truncates any existing file. The check comes after close, so a failure while flushing also
// counts as failure.
bool WriteWhole(const std::string& path, const void* data, size_t n) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
  f.close();
  return !f.fail();
}

}  // namespace

// Requires a source file and -o. An argument that comes before --help is still parsed, so a bad
// earlier argument returns 64 before help is shown.
int CmdAsm(int argc, char** argv) {
  const char* usage = "usage: velka asm SOURCE -o OUT.SNR [--map OUT.map] [--program velka2|velkasys]\n";
  const char* src = nullptr;
  std::string out, mapPath;
  velka::snrasm::AssembleOptions options;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::printf(
          "%s"
          "Assembles a scenario written in the scenario language into an SNR file.\n"
          "--map writes the line map (which source line each instruction came from)\n"
          "that the programs read to name source lines in their log; --program\n"
          "refuses the commands that program does not have.\n",
          usage);
      return 0;
    }
    if (!std::strcmp(argv[i], "-o") && i + 1 < argc) {
      out = argv[++i];
    } else if (!std::strcmp(argv[i], "--map") && i + 1 < argc) {
      mapPath = argv[++i];
    } else if (!std::strcmp(argv[i], "--program") && i + 1 < argc) {
      // ProgramNamed yields an empty result for any name other than velka2 or velkasys, which is
      // reported below.
      options.program = velka::snrasm::ProgramNamed(argv[++i]);
      if (!options.program) {
        std::fprintf(stderr, "velka asm: --program takes velka2 or velkasys, not \"%s\"\n", argv[i]);
        return 64;
      }
    } else if (!src && argv[i][0] != '-') {
      src = argv[i];
    } else {
      std::fprintf(stderr, "velka asm: unexpected argument \"%s\" (see velka asm --help)\n", argv[i]);
      return 64;
    }
  }
  if (!src || out.empty()) {
    std::fputs(usage, stderr);
    return 64;
  }
  std::string text;
  if (!ReadWhole(src, text)) {
    std::fprintf(stderr, "velka asm: cannot read %s: %s\n", src, std::strerror(errno));
    return 1;
  }
  velka::snrasm::AssembleResult r = velka::snrasm::Assemble(text, options);
  if (!r.ok()) {
    // ErrorText is given the source path so that its messages can name it.
    std::fputs(r.ErrorText(src).c_str(), stderr);
    return 1;
  }
  // The SNR file is written before the map, so a failed map write leaves the SNR file in place.
  if (!WriteWhole(out, r.snr.data(), r.snr.size())) {
    std::fprintf(stderr, "velka asm: cannot write %s: %s\n", out.c_str(), std::strerror(errno));
    return 1;
  }
  if (!mapPath.empty()) {
    std::string map =
        velka::WriteLineMap(std::filesystem::path(src).filename().string(), r.snr, r.lines, r.labels);
    if (!WriteWhole(mapPath, map.data(), map.size())) {
      std::fprintf(stderr, "velka asm: cannot write %s: %s\n", mapPath.c_str(), std::strerror(errno));
      return 1;
    }
  }
  return 0;
}

// Takes exactly one file. Any argument other than --help or -h is taken as the file, even one
// starting with '-'.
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

int CmdCommands(int argc, char** argv) {
  namespace ref = velka::snrasm;
  const char* usage =
      "usage: velka commands [--group GG] [--program velka2|velkasys] [WORD]\n"
      "       velka commands NAME|OPCODE\n"
      "       velka commands --markdown\n";
  ref::CommandFilter filter;
  bool markdown = false;
  std::string word;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::printf(
          "%s"
          "Lists the scenario commands (filtered by group, by program, or by a word in\n"
          "the name or the meaning), or prints one command: opcode, operands, default\n"
          "extension, programs, meaning, error codes and an example. --markdown prints\n"
          "the whole reference (docs/commands.md).\n",
          usage);
      return 0;
    }
    if (a == "--markdown") {
      markdown = true;
    } else if (a == "--group" && i + 1 < argc) {
      char* end = nullptr;
      // Base 16 accepts "0F", "f" and also "0x0F". An empty value or trailing characters are
      // rejected below, and so is any value outside 0 to 15.
      long g = std::strtol(argv[++i], &end, 16);
      if (*argv[i] == '\0' || *end != '\0' || g < 0 || g > 0x0F) {
        std::fprintf(stderr, "velka commands: --group takes a group 00 to 0F, not \"%s\"\n", argv[i]);
        return 64;
      }
      filter.group = static_cast<int>(g);
    } else if (a == "--program" && i + 1 < argc) {
      filter.program = ref::ProgramNamed(argv[++i]);
      if (!filter.program) {
        std::fprintf(stderr, "velka commands: --program takes velka2 or velkasys, not \"%s\"\n", argv[i]);
        return 64;
      }
    } else if (word.empty() && !a.empty() && a[0] != '-') {
      word = a;
    } else {
      std::fprintf(stderr, "velka commands: unexpected argument \"%s\"\n%s", argv[i], usage);
      return 64;
    }
  }
  if (markdown) {
    std::fputs(ref::Markdown().c_str(), stdout);
    return 0;
  }
  // An exact name or opcode prints the full description. Otherwise the word becomes a filter over
  // names and meanings, combined with any group and program filters.
  if (!word.empty()) {
    if (const velka::CommandInfo* c = ref::FindByNameOrOpcode(word)) {
      std::fputs(ref::Describe(*c).c_str(), stdout);
      return 0;
    }
  }
  filter.word = word;
  std::vector<const velka::CommandInfo*> found = ref::FilterCommands(filter);
  for (const velka::CommandInfo* c : found) std::printf("%s\n", ref::ListLine(*c).c_str());
  // When nothing matches, the command exits with status 1 and suggests the nearest mnemonics, if
  // any.
  if (!found.empty()) return 0;
  std::fprintf(stderr, "velka commands: no command matches");
  if (!word.empty()) {
    std::fprintf(stderr, " \"%s\"", word.c_str());
    std::vector<std::string_view> near = ref::NearestMnemonics(word);
    for (size_t i = 0; i < near.size(); ++i)
      std::fprintf(stderr, "%s%.*s", i == 0 ? "; did you mean " : ", ", static_cast<int>(near[i].size()),
                   near[i].data());
    if (!near.empty()) std::fputc('?', stderr);
  }
  std::fputc('\n', stderr);
  return 1;
}
