// velka check: the game checker. Reads a game folder as the program would and
// prints one line per finding; the exit status says clean (0), findings (1) or
// a game that could not be read (2).
#include <cstdio>
#include <string>
#include <vector>

#include "engine/files/cipher_key.h"
#include "tools/velka/commands.h"
#include "tools/velka/game_check.h"

namespace {

// 0, 1 and 2 are the statuses the help text promises; 64 marks bad arguments, as in the archive
// commands.
constexpr int kClean = 0;
constexpr int kFindings = 1;
constexpr int kUnreadable = 2;
constexpr int kUsage = 64;

// The help goes to stdout when asked for and to stderr otherwise; %% in the text prints a single
// percent sign.
void Usage(FILE* to) {
  std::fprintf(to,
               "usage: velka check [GAMEDIR] [--program velka2|velkasys] [--key FILE]\n"
               "\n"
               "Checks a game folder (the current one without GAMEDIR) before it is played,\n"
               "reading its archives as the program does. For every scenario file in SNR:\n"
               "  label    a jump, call or control action names a label beyond the script's\n"
               "           label table (or one pointing outside its code)\n"
               "  file     a script, picture, effect, music, voice, animation, map or movie\n"
               "           named by a command is not in its archive (movies: the game folder);\n"
               "           names with \"%%\" are templates, listed as notes and not checked\n"
               "  command  a command the program does not have\n"
               "  name     a file name, with its default extension, over 12 bytes\n"
               "  tag      a \"$C\" or \"$I\" message tag (or str.name) numbering an entry\n"
               "           beyond the name or item list\n"
               "  script   a script that cannot be loaded or an instruction that is cut short\n"
               "and for the game: START.SNR present (start), and in velka2 the name and item\n"
               "lists DATA NAMELIST.TXT and ITEMLIST.TXT present and readable (list).\n"
               "\n"
               "Each finding is one line: the script, the instruction's code offset, its\n"
               "source line (FILE.vsc:LINE) when the script's line map lies in SNRMAP, the\n"
               "rule and what is wrong. Notes start with \"note:\". A last line sums up.\n"
               "\n"
               "--program  the program whose commands, lists and key apply; without it, the\n"
               "           one whose key opens the archives, else velka2\n"
               "--key      a key file for a game enciphered with its own key\n"
               "\n"
               "Exit status: 0 clean, 1 findings, 2 the game could not be read.\n");
}

}  // namespace

// Parses arguments, loads an optional key file, runs CheckGame, then prints findings, notes and
// one summary line. --help returns 0 at once wherever it stands, but a bad option before it has
// already returned 64.
int CmdCheck(int argc, char** argv) {
  using namespace velka;
  check::Options o;
  std::vector<std::string> args;
  std::string keyFile;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      Usage(stdout);
      return kClean;
    }
    // Both options take the next argument; --program also sets programGiven, so CheckGame tries
    // only that program instead of choosing by which key opens the archives.
    if (a == "--program" || a == "--key") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "velka check: %s needs a value\n", a.c_str());
        return kUsage;
      }
      const std::string v = argv[++i];
      if (a == "--key") {
        keyFile = v;
      } else if (v == "velka2" || v == "velkasys") {
        o.programGiven = true;
        o.program = v == "velkasys" ? Program::VelkaSys : Program::Velka2;
      } else {
        std::fprintf(stderr, "velka check: --program is velka2 or velkasys, not \"%s\"\n", v.c_str());
        return kUsage;
      }
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "velka check: unknown option %s (see velka check --help)\n", a.c_str());
      return kUsage;
    } else {
      args.push_back(a);
    }
  }
  // At most one positional folder is allowed; none means the current folder.
  if (args.size() > 1) {
    std::fprintf(stderr, "velka check: one game folder at most (see velka check --help)\n");
    return kUsage;
  }
  o.gameDir = args.empty() ? "." : args[0];
  if (!keyFile.empty()) {
    std::string error;
    // A key file that cannot be loaded gives status 2, as for an unreadable game, not the usage
    // status.
    if (!LoadCipherKeyFile(keyFile, o.key, error)) {
      std::fprintf(stderr, "velka check: %s\n", error.c_str());
      return kUnreadable;
    }
  }

  check::Report report;
  std::string error;
  // False only when the game cannot be read at all; everything else arrives as findings or notes
  // in the report.
  if (!check::CheckGame(o, report, error)) {
    std::fprintf(stderr, "velka check: %s: %s\n", o.gameDir.c_str(), error.c_str());
    return kUnreadable;
  }
  for (const check::Finding& f : report.findings) std::printf("%s\n", f.Line().c_str());
  for (const check::Finding& f : report.notes) std::printf("note: %s\n", f.Line().c_str());
  const char* program = report.program == Program::VelkaSys ? "velkasys" : "velka2";
  // Gives "" for 1 and "s" otherwise, so the summary reads "1 script" but "0 scripts".
  auto plural = [](size_t n) { return n == 1 ? "" : "s"; };
  std::printf("%s: %d script%s checked as %s (%s): %zu finding%s, %zu note%s\n", o.gameDir.c_str(),
              report.scripts, plural(size_t(report.scripts)), program, report.programWhy.c_str(),
              report.findings.size(), plural(report.findings.size()), report.notes.size(),
              plural(report.notes.size()));
  // Only findings change the exit status; notes alone still give 0.
  return report.findings.empty() ? kClean : kFindings;
}
