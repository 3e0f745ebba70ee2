/*
 * Builds the script writers' command reference from the command table's rows: per-command text
 * (operand lists, programs, error entries and an example line that assembles), lookup by mnemonic
 * or hexadecimal opcode, spelling suggestions by edit distance, filtering, and one Markdown
 * document of every command. Describe and Markdown both compose their output from the same helpers
 * (OperandList, ProgramsText, Example), so the printed and Markdown forms agree. Groups are the
 * opcode's high byte throughout: FilterCommands compares it to the filter and Markdown starts a
 * section when it changes.
 */
#include "engine/script/asm/command_reference.h"

#include <algorithm>
#include <cstdio>

namespace velka::snrasm {
namespace {

// Section titles indexed by the opcode's high byte, so groups 0x00 to 0x0F each have a title.
constexpr const char* kGroupTitles[16] = {
    "Flow",
    "Images",
    "Layers",
    "Flags",
    "Integers and settings",
    "Sound effects and voices",
    "Music",
    "Controls",
    "Maze",
    "Messages",
    "Saves",
    "Strings",
    "Visited map",
    "Animation",
    "Movie",
    "Character status",
};

// ASCII-only lowercasing, so results never depend on the locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerText(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

// Levenshtein distance kept in one row: before row[j] is overwritten it still holds the previous
// row's value, and `diagonal` carries the previous row's j-1 entry. For example "stup" against
// "setup" gives 1, one insertion.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// A typical operand for an example, by the operand's name.
std::string SampleValue(std::string_view name) {
  struct Sample {
    const char* name;
    const char* text;
  };
  static constexpr Sample kSamples[] = {
      {"layer", "1"},       {"width", "320"},   {"height", "240"}, {"image", "3"},   {"duration", "500"},
      {"ms", "500"},        {"alpha", "255"},   {"red", "255"},    {"green", "255"}, {"blue", "255"},
      {"count", "10"},      {"variable", "10"}, {"flag", "5"},     {"string", "2"},  {"visible", "1"},
      {"on", "1"},          {"loop", "1"},      {"last", "9"},     {"channel", "1"}, {"source", "20"},
      {"dest", "30"},       {"size", "24"},     {"cell", "2"},     {"slots", "10"},  {"percent", "100"},
      {"lineheight", "28"},
  };
  // A name not in the table gets "0".
  for (const Sample& s : kSamples)
    if (name == s.name) return s.text;
  return "0";
}

std::string SampleFile(std::string_view ext) {
  // Extensions match exactly, uppercase with the dot; any other extension gets "\"NAME\"".
  if (ext == ".SNR") return "\"CHAPTER1\"";
  if (ext == ".GGP") return "\"BG01\"";
  if (ext == ".WAV") return "\"DOOR\"";
  if (ext == ".OGG") return "\"THEME\"";
  if (ext == ".ZMZ") return "\"FLOOR1\"";
  if (ext == ".GAN") return "\"OPENING\"";
  if (ext == ".MPG") return "\"INTRO\"";
  if (ext == ".SAV") return "\"SAVE\"";
  return "\"NAME\"";
}

// "name (kind)" for each operand.
std::string OperandList(const CommandInfo& c) {
  // When the command has fewer names than operand kinds, the extra operands are shown as "?";
  // file-name operands also state the extension added by default.
  std::vector<std::string_view> names = OperandNames(c);
  std::string_view kinds = c.operands;
  std::string out;
  for (size_t k = 0; k < kinds.size(); ++k) {
    if (k) out += ", ";
    out += k < names.size() ? std::string(names[k]) : "?";
    out += std::string(" (") + KindName(kinds[k]);
    if (kinds[k] == 'f') out += std::string(", default ") + c.ext;
    out += ")";
  }
  return out;
}

std::string Hex4(uint16_t v) {
  char b[8];
  // Four uppercase digits with zero padding: 0x020A gives "020A".
  std::snprintf(b, sizeof b, "%04X", v);
  return b;
}

// Text for a Markdown table cell: a "|" would end the cell.
std::string Cell(std::string_view text) {
  std::string out;
  // Every "|" becomes "\|"; all other bytes pass through unchanged.
  for (char ch : text) out += ch == '|' ? std::string("\\|") : std::string(1, ch);
  return out;
}

}  // namespace

const char* KindName(char kind) {
  switch (kind) {
    case 'v':
      return "value";
    case 'b':
      return "byte";
    case 'w':
      return "u16";
    case 'l':
      return "label";
    case 's':
      return "string";
    case 'f':
      return "file name";
    case 'T':
      return "label list";
    case 'E':
      return "expression";
    case 'C':
      return "condition";
    case 'M':
      return "message";
    default:
      return "?";
  }
}

std::string ProgramsText(const CommandInfo& c) {
  if (c.programs == kInBoth) return "velka2, velkasys";
  return c.programs == kInVelka2 ? "velka2" : "velkasys";
}

std::optional<Program> ProgramNamed(std::string_view name) {
  std::string n = LowerText(name);
  if (n == "velka2") return Program::Velka2;
  if (n == "velkasys") return Program::VelkaSys;
  return std::nullopt;
}

std::vector<std::string> ErrorEntries(const CommandInfo& c) {
  // The row's errors are one string split on "; ". The shared codes follow: for opcode 0x0201 they
  // are 0x010201FE, only when some operand is a label, label list or condition, and 0x010201FF,
  // always.
  std::vector<std::string> out;
  for (std::string_view e : SplitList(c.errors, "; ")) out.emplace_back(e);
  const std::string code = "0x01" + Hex4(c.opcode);
  std::string_view kinds = c.operands;
  if (kinds.find_first_of("lTC") != std::string_view::npos)
    out.push_back(code + "FE a label beyond the script's label table");
  out.push_back(code + "FF the instruction is malformed (its operands run past its length)");
  return out;
}

std::string Example(const CommandInfo& c) {
  std::string out = c.mnemonic;
  std::string_view kinds = c.operands;
  // Message and condition operands are the whole operand list here, so their examples are fixed
  // text.
  if (kinds == "M") return out + " 1 { \"Hello.\" wait }";
  if (kinds == "C") return out + " v[10] == 0 goto next";
  std::vector<std::string_view> names = OperandNames(c);
  for (size_t k = 0; k < kinds.size(); ++k) {
    std::string_view name = k < names.size() ? names[k] : std::string_view();
    // An expression operand is written as an assignment, with no comma before it.
    if (kinds[k] == 'E') {
      out += " = v[10] + 2";
      continue;
    }
    out += k == 0 ? " " : ", ";
    switch (kinds[k]) {
      case 'v':
      case 'b':
      case 'w':
        out += SampleValue(name);
        break;
      case 'l':
        out += "next";
        break;
      case 's':
        // Opcode 0x020A gets a sample font name and 0x0B04 a format string; every other string
        // operand gets "\"text\"".
        out += c.opcode == 0x020A ? "\"Sans\"" : c.opcode == 0x0B04 ? "\"%s\"" : "\"text\"";
        break;
      case 'f':
        out += SampleFile(c.ext);
        break;
      case 'T':
        out += "[first, second]";
        break;
    }
  }
  return out;
}

const CommandInfo* FindByNameOrOpcode(std::string_view text) {
  // Mnemonics are tried first, so a mnemonic that is four hex digits would win over the opcode
  // reading. Otherwise exactly four hex digits in either case are parsed, so "020a" finds 0x020A;
  // anything else gives nullptr.
  if (const CommandInfo* c = FindMnemonic(text)) return c;
  if (text.size() != 4) return nullptr;
  unsigned v = 0;
  for (char ch : text) {
    int d = ch >= '0' && ch <= '9'                 ? ch - '0'
            : Lower(ch) >= 'a' && Lower(ch) <= 'f' ? Lower(ch) - 'a' + 10
                                                   : -1;
    if (d < 0) return nullptr;
    v = v * 16 + static_cast<unsigned>(d);
  }
  return FindCommand(static_cast<uint16_t>(v));
}

std::vector<std::string_view> NearestMnemonics(std::string_view text) {
  // Only the input is lowercased; mnemonics are compared as stored.
  const std::string t = LowerText(text);
  struct Scored {
    size_t distance;
    std::string_view mnemonic;
  };
  std::vector<Scored> scored;
  for (const CommandInfo& c : AllCommands()) {
    std::string_view m = c.mnemonic;
    size_t d = EditDistance(t, m);
    // "setup" is near "layer.setup": a word without the group's prefix.
    size_t dot = m.find('.');
    // When the input has no dot, the part after a mnemonic's dot is also scored, plus one. "setup"
    // against "layer.setup" scores 6 in full but 0+1 = 1 this way.
    if (t.find('.') == std::string::npos && dot != std::string_view::npos)
      d = std::min(d, EditDistance(t, m.substr(dot + 1)) + 1);
    scored.push_back({d, m});
  }
  // A stable sort keeps the table order among equal distances.
  std::stable_sort(scored.begin(), scored.end(),
                   [](const Scored& a, const Scored& b) { return a.distance < b.distance; });
  // Suggestions must be within max(2, length/3) and within one of the best distance, and at most
  // three are kept. For "setup" the limit is 2.
  const size_t limit = std::max<size_t>(2, t.size() / 3);
  std::vector<std::string_view> out;
  for (const Scored& s : scored) {
    if (s.distance > limit || s.distance > scored[0].distance + 1 || out.size() == 3) break;
    out.push_back(s.mnemonic);
  }
  return out;
}

std::vector<const CommandInfo*> FilterCommands(const CommandFilter& f) {
  const std::string word = LowerText(f.word);
  std::vector<const CommandInfo*> out;
  for (const CommandInfo& c : AllCommands()) {
    // The group is the opcode's high byte; an empty word matches every command.
    if (f.group >= 0 && (c.opcode >> 8) != f.group) continue;
    if (f.program && !HasCommand(c, *f.program)) continue;
    if (!word.empty() && LowerText(c.mnemonic).find(word) == std::string::npos &&
        LowerText(c.meaning).find(word) == std::string::npos)
      continue;
    out.push_back(&c);
  }
  return out;
}

std::string ListLine(const CommandInfo& c) {
  char b[64];
  // Fixed-width columns: mnemonic padded to 20 and programs to 9, with "both" standing for the
  // pair.
  std::snprintf(b, sizeof b, "%04X  %-20s %-9s ", c.opcode, c.mnemonic,
                c.programs == kInBoth ? "both" : ProgramsText(c).c_str());
  return b + std::string(c.meaning);
}

std::string Describe(const CommandInfo& c) {
  std::string out = std::string(c.mnemonic) + " (" + Hex4(c.opcode) + "): " + c.meaning + "\n";
  out +=
      "  operands:  " + (std::string_view(c.operands).empty() ? std::string("none") : OperandList(c)) + "\n";
  // The extension line appears only when the command has a default extension.
  if (*c.ext) out += std::string("  extension: ") + c.ext + " (added when the name has no dot)\n";
  out += "  programs:  " + ProgramsText(c) + "\n";
  out += "  errors:\n";
  for (const std::string& e : ErrorEntries(c)) out += "    " + e + "\n";
  out += "  example:   " + Example(c) + "\n";
  return out;
}

std::string Markdown() {
  std::string out =
      "# Scenario commands\n\n"
      "Every command of the scenario language, made from the command table by\n"
      "`velka commands --markdown` (a test keeps this file current). Operand kinds\n"
      "and how to write them are in scenario-language.md; `velka commands NAME`\n"
      "prints one command.\n\n"
      "Error codes have the form 0x01GGCC00 | r (GGCC the command); `|r` means the\n"
      "failing service's own result is or'ed in, `+r` that it is added. Every command\n"
      "can also report 0x01GGCCFF for a malformed instruction, and every command with\n"
      "a label operand 0x01GGCCFE for a label beyond the table.\n";
  // A new heading and table header are written whenever a row's high byte differs from the
  // previous row's, so each run of same-group rows forms one table.
  int group = -1;
  for (const CommandInfo& c : AllCommands()) {
    if ((c.opcode >> 8) != group) {
      group = c.opcode >> 8;
      char head[64];
      std::snprintf(head, sizeof head, "\n## %02X %s\n\n", group, kGroupTitles[group]);
      out += head;
      out += "| Opcode | Command | Operands | Programs | Meaning | Errors | Example |\n";
      out += "|---|---|---|---|---|---|---|\n";
    }
    std::string errors;
    // The error entries are split on "; " and joined with "<br>" to stay in one table cell; each
    // entry is escaped.
    for (std::string_view e = c.errors; !e.empty();) {
      size_t sep = e.find("; ");
      errors += (errors.empty() ? "" : "<br>") + Cell(e.substr(0, sep));
      e = sep == std::string_view::npos ? std::string_view() : e.substr(sep + 2);
    }
    // Empty operands and empty error lists are shown as "—".
    std::string operands = std::string_view(c.operands).empty() ? "—" : OperandList(c);
    out += "| " + Hex4(c.opcode) + " | `" + c.mnemonic + "` | " + operands + " | " + ProgramsText(c) + " | " +
           Cell(c.meaning) + " | " + (errors.empty() ? "—" : errors) + " | `" + Cell(Example(c)) + "` |\n";
  }
  return out;
}

}  // namespace velka::snrasm
