// velka: the toolkit for people who make or inspect games.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/velka/commands.h"
#include "velka_version.h"

namespace {

// A row of the dispatch table: the name compared with the first argument, the line that PrintHelp
// shows for it, and the handler. A null handler means main deals with that name itself, as it does
// for "help".
struct Subcommand {
  const char* name;
  const char* summary;
  int (*run)(int argc, char** argv);
};

// One row per subcommand; each runs with argv[0] = its own name.
constexpr Subcommand kSubcommands[] = {
    {"help", "list the subcommands", nullptr},
    {"pack", "pack files into an MPX archive (plain or enciphered, or a part file)", CmdPack},
    {"list", "list an archive's members with offset, size and part", CmdList},
    {"unpack", "extract members of an archive, deciphering as needed", CmdUnpack},
    {"encipher", "encipher a whole file with the archive key", CmdEncipher},
    {"decipher", "decipher a whole enciphered file", CmdDecipher},
    {"ggp", "convert PNG pictures to GGP images and back (with cell tables)", CmdGgp},
    {"gan", "build GAN animations from PNG frames and a program, and take them apart", CmdGan},
    {"asm", "assemble a scenario source into an SNR file", CmdAsm},
    {"disasm", "print an SNR file as scenario source", CmdDisasm},
    {"commands", "list the scenario commands, or explain one: operands, programs, errors", CmdCommands},
    {"zmz", "convert maze maps to a text drawing and back, or draw a PNG plan", CmdZmz},
    {"save", "print or check a save container: header, blocks, slots and their records", CmdSave},
    {"check", "check a game folder before it is played: labels, files, commands, names, lists", CmdCheck},
    {"text", "translate a game: texts out to PO templates, translations back into archives", CmdText},
};

void PrintHelp() {
  std::printf("usage: velka SUBCOMMAND [ARGS]\n       velka --version\n\nSubcommands:\n");
  // Rows print in table order, with each name padded to ten columns so the summaries line up.
  for (const Subcommand& s : kSubcommands) std::printf("  %-10s %s\n", s.name, s.summary);
  std::printf("\nRun velka SUBCOMMAND --help for the subcommand's own options.\n");
}

int PrintVersion() {
  std::printf("velka %s\n", VELKA_VERSION);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // "--version" counts only as the sole argument. "velka --version x" falls through to the lookup
  // and is reported as an unknown subcommand.
  if (argc == 2 && !std::strcmp(argv[1], "--version")) return PrintVersion();
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
      !std::strcmp(argv[1], "help")) {
    PrintHelp();
    // Exit status 64 is the usage-error status used by every subcommand. A bare "velka" is treated
    // as a usage error, while an explicit help request succeeds with 0.
    return argc < 2 ? 64 : 0;
  }
  for (const Subcommand& s : kSubcommands) {
    // The "help" row is skipped because it has no handler; that name has already been caught
    // above.
    if (!s.run || std::strcmp(argv[1], s.name) != 0) continue;
    // "velka NAME --version" prints velka's own version, but only when "--version" is the sole
    // argument after the name.
    if (argc == 3 && !std::strcmp(argv[2], "--version")) return PrintVersion();
    // The handler sees argv shifted by one, so its argv[0] is the subcommand name and its own
    // options start at argv[1].
    return s.run(argc - 1, argv + 1);
  }
  std::fprintf(stderr, "velka: unknown subcommand \"%s\" (see velka --help)\n", argv[1]);
  return 64;
}
