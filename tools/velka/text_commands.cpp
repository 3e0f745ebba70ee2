// velka text extract | apply: a game's texts out to gettext PO templates and
// translations back into new scenario and list archives.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/byte_io.h"
#include "engine/core/sjis.h"
#include "engine/files/cipher.h"
#include "engine/files/cipher_key.h"
#include "engine/files/mpx_writer.h"
#include "engine/script/asm/assembler.h"
#include "engine/script/asm/command_reference.h"
#include "engine/script/asm/disassembler.h"
#include "engine/script/line_map.h"
#include "tools/velka/commands.h"
#include "tools/velka/text_fit.h"
#include "tools/velka/text_game.h"
#include "tools/velka/text_message.h"
#include "tools/velka/text_po.h"
#include "tools/velka/tool_files.h"

namespace velka::text {
namespace {

namespace fs = std::filesystem;

// Exit statuses: 0 done, 1 a check failed (nothing written), 2 unreadable input, 64 usage.
constexpr int kChecksFailed = 1;
// Also returned when an output file cannot be written, by extract as well as apply.
constexpr int kUnreadable = 2;
constexpr int kUsage = 64;

// Filled by Parse. args holds the positional arguments; both commands accept exactly one, the game
// directory.
struct Options {
  std::vector<std::string> args;
  std::string output, poDir, keyFile;
  Program program = Program::Velka2;
  bool keepGoing = false;
  bool help = false;
};

// Starts at index 1 because CmdText shifts argv so that argv[0] is the subcommand. --po and
// --keep-going are known only to apply, so for extract they fall through to the unknown-option
// error. A lone "-" counts as a positional argument. On any usage error it prints the error and
// returns false.
bool Parse(const char* cmd, int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument as the option's value and moves i past it; fails when the option is
    // the last argument.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "velka text %s: %s needs a value\n", cmd, a.c_str());
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string program;
    if (a == "-h" || a == "--help") {
      o.help = true;
    } else if (a == "-o") {
      if (!value(o.output)) return false;
    } else if (a == "--po" && !std::strcmp(cmd, "apply")) {
      if (!value(o.poDir)) return false;
    } else if (a == "--keep-going" && !std::strcmp(cmd, "apply")) {
      o.keepGoing = true;
    } else if (a == "--key") {
      if (!value(o.keyFile)) return false;
    } else if (a == "--program") {
      if (!value(program)) return false;
      std::optional<Program> p = snrasm::ProgramNamed(program);
      if (!p) {
        std::fprintf(stderr, "velka text %s: --program takes velka2 or velkasys, not \"%s\"\n", cmd,
                     program.c_str());
        return false;
      }
      o.program = *p;
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "velka text %s: unknown option %s (see velka text --help)\n", cmd, a.c_str());
      return false;
    } else {
      o.args.push_back(a);
    }
  }
  return true;
}

// A --key file takes precedence over the built-in key of the chosen program's profile. args[0] is
// read unconditionally, so callers must already have checked that exactly one positional argument
// was given.
bool Load(const char* cmd, const Options& o, Game& game) {
  std::vector<uint8_t> key;
  std::string error;
  if (!o.keyFile.empty()) {
    if (!LoadCipherKeyFile(o.keyFile, key, error)) {
      std::fprintf(stderr, "velka text %s: %s\n", cmd, error.c_str());
      return false;
    }
  } else {
    const Profile& p = o.program == Program::VelkaSys ? VelkaSysProfile() : Velka2Profile();
    key.assign(p.cipherKey.begin(), p.cipherKey.end());
  }
  if (!LoadGame(o.args[0], o.program, key, game, error)) {
    std::fprintf(stderr, "velka text %s: %s: %s\n", cmd, o.args[0].c_str(), error.c_str());
    return false;
  }
  return true;
}

// The template a text goes to: its script's or list's name without extension.
std::string PotName(const Game& g, const TextItem& item) {
  // inList picks the DATA archive's member, otherwise the SNR archive's. For example,
  // "OPENING.SNR" gives "OPENING.pot". A name without a dot keeps its whole name, because rfind
  // returns npos and substr then takes everything.
  const Member& m = (item.inList ? g.data : g.snr).members[item.member];
  std::string name = Cp932ToUtf8(m.name);
  return name.substr(0, name.rfind('.')) + ".pot";
}

// Groups the game's text items into one template per source member, in the order members first
// appear among the items, and writes each template into the output directory.
int Extract(int argc, char** argv) {
  Options o;
  if (!Parse("extract", argc, argv, o)) return kUsage;
  if (o.help || o.args.size() != 1 || o.output.empty()) {
    std::fprintf(o.help ? stdout : stderr,
                 "usage: velka text extract GAMEDIR -o DIR [--program velka2|velkasys] [--key FILE]\n"
                 "Writes a PO template (.pot) per scenario and text list of the game: every message,\n"
                 "string and list entry a player sees, in UTF-8 with placeholders for the message\n"
                 "codes (see docs/translating.md).\n");
    return o.help ? 0 : kUsage;
  }
  Game game;
  if (!Load("extract", o, game)) return kUnreadable;
  // std::map iterates in sorted order, so order keeps the first-seen sequence used for writing.
  std::map<std::string, std::vector<PoEntry>> pots;
  std::vector<std::string> order;
  for (const TextItem& item : game.items) {
    std::string name = PotName(game, item);
    if (!pots.count(name)) order.push_back(name);
    PoEntry e;
    e.context = item.context;
    e.id = item.id;
    e.comments = item.comments;
    e.references = item.references;
    pots[name].push_back(std::move(e));
  }
  std::error_code ec;
  // ec is not inspected here; if the directory cannot be made, the first WriteFile below fails and
  // reports it.
  fs::create_directories(o.output, ec);
  for (const std::string& name : order) {
    // The project name is the game directory's name plus the template name without its
    // four-character ".pot"; for example "game OPENING".
    std::string project = fs::path(o.args[0]).filename().string() + " " + name.substr(0, name.size() - 4);
    std::string text = WritePot(project, pots[name]);
    std::string path = (fs::path(o.output) / name).string();
    if (!tools::WriteFile(path, text.data(), text.size())) {
      std::fprintf(stderr, "velka text extract: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
      return kUnreadable;
    }
  }
  std::printf("%zu texts in %zu templates written to %s\n", game.items.size(), order.size(),
              o.output.c_str());
  return 0;
}

// A translation checked and turned into the bytes that replace the item's.
struct Accepted {
  // Points into Game::items, so the Game must outlive whatever holds these.
  const TextItem* item;
  // For a message, its encoded middle. For a string, a 16-bit little-endian length followed by the
  // CP932 text. For a list entry, the entry text with any quotes it needs.
  std::string bytes;
  std::string where;  // "FILE:LINE: CONTEXT"
  std::string shown;  // a string's or list entry's text as the game shows it (CP932)
};

// The bytes of a list entry in place of the old one: quoted as the old one
// was, or quoted anew when the text has a space.
std::optional<std::string> ListEntry(const Game& g, const TextItem& item, const std::string& cp932,
                                     std::string& error) {
  const std::vector<uint8_t>& file = g.data.members[item.member].bytes;
  // The byte just before the entry shows how it was quoted. A quote or '[' opened it, and close
  // becomes the same quote or ']'. Any other byte, or an entry at offset 0, means unquoted, and
  // close stays '\0'.
  char open = item.begin > 0 ? char(file[item.begin - 1]) : '\0';
  char close = open == '"' || open == '\'' ? open : open == '[' ? ']' : '\0';
  for (char c : cp932) {
    // Bytes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return.
    if ((c >= 9 && c <= 13) || c == 0) {
      error = "a list entry holds no line feed, tab or control character";
      return std::nullopt;
    }
  }
  // Only a single byte can end the entry: walk by characters.
  for (size_t i = 0; i < cp932.size(); i += IsSjisLeadByte(uint8_t(cp932[i])) ? 2 : 1) {
    // A trail byte of a double-byte character can equal the closing byte, so stepping two bytes
    // after a lead byte keeps it from being taken for the end.
    if (close && cp932[i] == close) {
      error = std::string("the entry is written between ") + open + close + ", which it may not hold";
      return std::nullopt;
    }
  }
  // An entry without quotes ends at a space, and one starting with a quote
  // or bracket would be read as quoted: such a text gets quotes.
  if (close ||
      (cp932.find(' ') == std::string::npos && std::string("\"'[").find(cp932[0]) == std::string::npos))
    return cp932;
  // An unquoted entry that has a space or starts with a quote or '[' gets double quotes, so it may
  // not contain one. An empty text is returned as it is, since cp932[0] is then '\0'.
  if (cp932.find('"') != std::string::npos) {
    error = "the entry needs quotes (it has a space or starts with a quote), so it may not hold a \"";
    return std::nullopt;
  }
  return "\"" + cp932 + "\"";
}

// Checks one translation; nullopt with `error` when it fails.
std::optional<std::string> Translate(const Game& g, const TextItem& item, const std::string& str,
                                     std::string& error) {
  // A message must keep exactly the source's placeholders before EncodeMiddle turns it into
  // message bytes. Every other kind is converted to CP932 first.
  if (item.kind == TextItem::kMessage) {
    error = ComparePlaceholders(item.id, str, g.tags);
    if (!error.empty()) return std::nullopt;
    return EncodeMiddle(str, g.tags, error);
  }
  std::optional<std::string> cp932 = ToShiftJis(str, error);
  if (!cp932) return std::nullopt;
  if (item.kind == TextItem::kList) return ListEntry(g, item, *cp932, error);
  // A format must keep the same conversions as its source, compared as the lists that Conversions
  // returns.
  if (item.kind == TextItem::kFormat && Conversions(item.id) != Conversions(str)) {
    error = "the format's conversions (%s, %d, ...) differ from the source's";
    return std::nullopt;
  }
  // Strings are stored after a 16-bit length, hence the limit. For example, a 5-byte text becomes
  // 05 00 followed by its 5 bytes.
  if (cp932->size() > 0xFFFF || cp932->find('\0') != std::string::npos) {
    error = "a string holds at most 65535 bytes and no zero byte";
    return std::nullopt;
  }
  std::string out(2, '\0');
  StoreLe16(reinterpret_cast<uint8_t*>(out.data()), uint16_t(cp932->size()));
  return out + *cp932;
}

// The instruction of `item` with its text replaced by `bytes`.
std::vector<uint8_t> Spliced(const Game& g, const TextItem& item, const std::string& bytes) {
  // The member's first 32-bit little-endian value plus 16 gives where the code starts; item.offset
  // is the instruction's position within that code.
  const std::vector<uint8_t>& b = g.snr.members[item.member].bytes;
  size_t code = 16 + LoadLe32(b.data());
  const uint8_t* inst = &b[code + item.offset];
  // The instruction's total length is read from its bytes 2 and 3; begin and end locate the text
  // inside the instruction. For example, with length 40, begin 8, end 20 and 15 new bytes, the
  // result is 8 + 15 + 20 = 43 bytes.
  size_t len = LoadLe16(inst + 2);
  std::vector<uint8_t> out(inst, inst + item.begin);
  out.insert(out.end(), bytes.begin(), bytes.end());
  out.insert(out.end(), inst + item.end, inst + len);
  return out;
}

// Writes the instruction as assembler source: its first 16-bit word, then every byte from index 4
// on. Bytes 2 and 3, where Spliced reads the length, are not written.
std::string InstSource(const std::vector<uint8_t>& inst) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04X", LoadLe16(inst.data()));
  std::string s = ".inst " + std::string(buf);
  for (size_t i = 4; i < inst.size(); ++i) {
    std::snprintf(buf, sizeof buf, " 0x%02X", inst[i]);
    s += buf;
  }
  return s;
}

// Writes every file to a temporary name first and renames them all only when
// all were written, so no archive is left half written.
bool WriteAll(const std::vector<std::pair<fs::path, std::vector<uint8_t>>>& files, std::string& error) {
  // temps lists every temporary name created so far, so cleanup can unlink all of them when a
  // later step fails.
  std::vector<fs::path> temps;
  auto cleanup = [&] {
    for (const fs::path& t : temps) ::unlink(t.c_str());
  };
  for (const auto& [path, bytes] : files) {
    // The temporary name is the target's name with a leading dot, in the target's directory, so
    // the rename stays within one file system.
    fs::path temp = path.parent_path() / ("." + path.filename().string() + ".velka-text");
    temps.push_back(temp);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    // Retries on EINTR and continues after short writes; any other zero or negative return ends
    // the loop as a failure.
    for (size_t at = 0; ok && at < bytes.size();) {
      ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) at += size_t(n);
    }
    // fsync before close, so the data is on disk before a rename puts it under the real name.
    ok = ok && ::fsync(fd) == 0;
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (!ok) {
      error = "cannot write " + temp.string() + ": " + std::strerror(errno);
      cleanup();
      return false;
    }
  }
  // Renames start only after every temporary was written and closed.
  for (size_t i = 0; i < files.size(); ++i) {
    if (::rename(temps[i].c_str(), files[i].first.c_str()) != 0) {
      error = "cannot rename " + temps[i].string() + ": " + std::strerror(errno);
      cleanup();
      return false;
    }
  }
  return true;
}

// Collects translations from PO files, checks them and rebuilds the archives. Calls go ReadPo for
// each file, then CheckFit, then Rebuild. failures counts every problem reported along the way.
class Applier {
 public:
  explicit Applier(const Game& g) : g_(g) {
    // Maps each msgctxt to its item; if two items share a context, the later one wins.
    for (const TextItem& item : g.items) byContext_[item.context] = &item;
  }

  // Reads one PO file; false when it cannot be read at all.
  bool ReadPo(const fs::path& path) {
    std::vector<uint8_t> bytes;
    if (!tools::ReadFile(path.string(), bytes)) return false;
    std::string text(bytes.begin(), bytes.end());
    std::vector<PoEntry> entries;
    std::string error;
    std::string file = path.filename().string();
    if (!ParsePo(text, entries, error)) {
      // A parse error counts as a failure but still returns true, so Apply goes on to the next
      // file; only a file that cannot be read at all stops it.
      Fail(file + ":" + error + " (the file does not parse as PO; nothing of it was applied)");
      return true;
    }
    for (const PoEntry& e : entries) Entry(file, e);
    return true;
  }

  // Messages and text boxes measured with the translated lists.
  // Messages are measured with the lists as they were and as translated, so
  // a translated name that makes an untranslated message too long is found too.
  void CheckFit() {
    // before measures list tags with the original entries, after with the accepted translations. A
    // text is reported only when it fit before and no longer fits after, so texts already too long
    // in the game are not reported.
    FitChecker before([&](char kind, int n) { return ListText(kind, n, false); });
    FitChecker after([&](char kind, int n) { return ListText(kind, n, true); });
    for (const TextItem& item : g_.items) {
      auto it = accepted_.find(item.context);
      bool translated = it != accepted_.end();
      std::string why;
      // Messages are checked even when untranslated, because a translated list entry drawn through
      // a tag can lengthen them.
      if (item.kind == TextItem::kMessage && item.window) {
        std::string old = MessageCodes(item, item.original);
        std::string now = translated ? MessageCodes(item, it->second.bytes) : old;
        if (before.Message(*item.window, old, g_.tags).empty())
          why = after.Message(*item.window, now, g_.tags);

      } else if (item.box && (translated || item.kind == TextItem::kFormat)) {
        std::string old = Shown(item, item.original, false);
        std::string now = Shown(item, translated ? it->second.shown : item.original, true);
        if (before.Box(*item.box, old).empty()) why = after.Box(*item.box, now);
      }
      if (why.empty()) continue;
      if (!translated) why += ", with the translated list entries in it (" + ListWheres() + ")";
      Fail((translated ? it->second.where : item.context + " (not translated)") + ": " + why);
      // A translation that does not fit is dropped from accepted_, so with --keep-going its text
      // stays untranslated.
      if (translated) accepted_.erase(it);
    }
  }

  // The new members of both archives; false (with failures) when a script cannot be rebuilt.
  bool Rebuild(std::vector<Member>& snr, std::vector<Member>& data,
               std::vector<std::pair<std::string, std::string>>& maps) {
    snr = g_.snr.members;
    data = g_.data.members;
    // Accepted translations grouped by member and then by offset, with scripts and lists kept
    // apart. std::map keeps the offsets in ascending order.
    std::map<size_t, std::map<uint32_t, const Accepted*>> byScript, byList;
    for (const auto& [ctx, a] : accepted_)
      (a.item->inList ? byList : byScript)[a.item->member][a.item->offset] = &a;
    for (size_t m = 0; m < snr.size(); ++m) {
      const auto& changes = byScript[m];
      for (const auto& [offset, a] : changes) {
        // When a text changes length, a label pointing inside a later instruction would no longer
        // land where it did. For example, if the text at 0x100 grows and a label points into
        // 0x180, the whole rebuild stops at that first case.
        for (uint32_t target : g_.labelsInside[m]) {
          if (target > offset && a->bytes.size() != a->item->end - a->item->begin) {
            Fail(a->where +
                 ": a label of the script points inside an instruction after this one, which a "
                 "rebuilt script cannot keep; leave this text untranslated");
            return false;
          }
        }
      }
      std::string source, error;
      // The callback is asked about each instruction offset. An instruction with an accepted
      // translation comes back as .inst source with the new text spliced in; for any other,
      // nullopt leaves it to the disassembler.
      bool ok =
          snrasm::Disassemble(snr[m].bytes, source, error, [&](size_t offset) -> std::optional<std::string> {
            auto it = changes.find(uint32_t(offset));
            if (it == changes.end()) return std::nullopt;
            std::vector<uint8_t> inst = Spliced(g_, *it->second->item, it->second->bytes);
            if (inst.size() > 0xFFFF) {
              error = it->second->where + ": the instruction would grow past 65535 bytes";
              return std::nullopt;
            }
            return InstSource(inst);
          });
      // If Disassemble succeeded but the callback set error, that error already starts with its PO
      // location; otherwise the script's name is put in front.
      if (!ok || !error.empty()) {
        Fail(ok ? error : Cp932ToUtf8(snr[m].name) + ": " + error);
        return false;
      }
      snrasm::AssembleOptions options;
      options.program = g_.program;
      snrasm::AssembleResult r = snrasm::Assemble(source, options);
      if (!r.ok()) {
        Fail(Cp932ToUtf8(snr[m].name) + ": the rebuilt script does not assemble:\n" + r.ErrorText("rebuilt"));
        return false;
      }
      // The script's line map follows its instructions to their new offsets;
      // the label numbers, and so their names, stay as they were.
      if (g_.maps[m] && g_.starts[m].size() == r.lines.size()) {
        std::vector<LineEntry> lines = r.lines;
        for (size_t k = 0; k < lines.size(); ++k) lines[k].line = g_.maps[m]->LineAt(g_.starts[m][k]);
        std::string name = Cp932ToUtf8(snr[m].name);
        maps.push_back({name.substr(0, name.rfind('.')) + ".map",
                        WriteLineMap(g_.maps[m]->source, r.snr, lines, g_.maps[m]->labels)});
      }
      snr[m].bytes = std::move(r.snr);
    }
    for (auto& [m, changes] : byList) {
      std::vector<uint8_t>& bytes = data[m].bytes;
      // Splices run from the highest key down. begin and end are positions in the unchanged file,
      // so they stay correct only for text lying before every splice already made.
      for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
        const TextItem& item = *it->second->item;
        bytes.erase(bytes.begin() + ptrdiff_t(item.begin), bytes.begin() + ptrdiff_t(item.end));
        bytes.insert(bytes.begin() + ptrdiff_t(item.begin), it->second->bytes.begin(),
                     it->second->bytes.end());
      }
    }
    return true;
  }

  int failures() const { return failures_; }
  // Counts what remains accepted, after CheckFit has dropped the translations that did not fit.
  size_t applied() const { return accepted_.size(); }

 private:
  void Fail(const std::string& what) {
    ++failures_;
    std::fprintf(stderr, "velka text apply: %s\n", what.c_str());
  }

  void Entry(const std::string& file, const PoEntry& e) {
    // An empty msgstr or a fuzzy entry counts as untranslated and is skipped without a report.
    if (e.str.empty() || e.fuzzy) return;
    std::string where = file + ":" + std::to_string(e.line) + ": " + e.context;
    auto it = byContext_.find(e.context);
    if (it == byContext_.end()) {
      Fail(where + ": the msgctxt names no text of this game");
      return;
    }
    const TextItem& item = *it->second;
    // The msgid must match exactly, so entries from another game's templates are refused one by
    // one.
    if (e.id != item.id) {
      Fail(where + ": the msgid is not the game's text there (a template of another game or version?)");
      return;
    }
    // Both accepted and rejected contexts are remembered, so a second entry for the same text
    // fails even when the first one failed.
    if (accepted_.count(e.context) || rejected_.count(e.context)) {
      Fail(where + ": translated a second time");
      return;
    }
    std::string error;
    std::optional<std::string> bytes = Translate(g_, item, e.str, error);
    if (!bytes) {
      rejected_.insert(e.context);
      Fail(where + ": " + error);
      return;
    }
    std::string shown;
    // shown keeps the plain CP932 text, without the quotes or length prefix that bytes carries,
    // for the box checks and ListText.
    if (item.kind != TextItem::kMessage) shown = *TryUtf8ToCp932(e.str);
    accepted_[e.context] = Accepted{&item, *bytes, where, shown};
  }

  // A message's codes (after its number) with `middle` in place of its middle.
  std::string MessageCodes(const TextItem& item, const std::string& middle) const {
    // The first 8 bytes of the spliced instruction are dropped, leaving the codes that
    // FitChecker::Message walks.
    std::vector<uint8_t> inst = Spliced(g_, item, middle);
    return std::string(inst.begin() + 8, inst.end());
  }

  // A string as its box shows it: a str.name format with the longest name in it.
  std::string Shown(const TextItem& item, std::string text, bool translated) const {
    // Only the first %s is replaced. For example, "%s joined" with a longest name "ABCDEFGH" is
    // measured as "ABCDEFGH joined".
    size_t at = text.find("%s");
    if (item.kind == TextItem::kFormat && at != std::string::npos)
      text.replace(at, 2, ListText('C', 0, translated));
    return text;
  }

  // Where the accepted translations of list entries are.
  std::string ListWheres() const {
    std::string out;
    for (const auto& [ctx, a] : accepted_)
      if (a.item->kind == TextItem::kList) out += (out.empty() ? "" : ", ") + a.where;
    return out;
  }

  // A list entry in CP932, translated or not; number 0: the longest.
  std::string ListText(char kind, int number, bool translated) const {
    // 'C' selects entries whose context starts with NAMELIST#, any other kind ITEMLIST#. An entry
    // whose offset equals number is returned at once; otherwise the longest by byte count is
    // returned, or an empty string when there are no entries.
    std::string stem = kind == 'C' ? "NAMELIST#" : "ITEMLIST#";
    std::string longest;
    for (const TextItem& item : g_.items) {
      if (item.kind != TextItem::kList || item.context.rfind(stem, 0) != 0) continue;
      // With translated false, every entry is taken as it was in the game.
      auto a = translated ? accepted_.find(item.context) : accepted_.end();
      const std::string& text = a != accepted_.end() ? a->second.shown : item.original;
      if (number == int(item.offset)) return text;
      if (text.size() > longest.size()) longest = text;
    }
    return longest;
  }

  const Game& g_;
  std::map<std::string, const TextItem*> byContext_;
  std::map<std::string, Accepted> accepted_;
  std::set<std::string> rejected_;
  int failures_ = 0;
};

// Runs the whole pass: load the game, read every .po in name order, check fit, rebuild, then write
// all files together, but only when no check failed or --keep-going was given.
int Apply(int argc, char** argv) {
  Options o;
  if (!Parse("apply", argc, argv, o)) return kUsage;
  if (o.help || o.args.size() != 1 || o.output.empty() || o.poDir.empty()) {
    std::fprintf(o.help ? stdout : stderr,
                 "usage: velka text apply GAMEDIR --po DIR -o OUTDIR [--keep-going]\n"
                 "                        [--program velka2|velkasys] [--key FILE]\n"
                 "Reads every .po file in DIR (not the .pot templates), checks each translation\n"
                 "and writes new SNR and DATA archives with them into OUTDIR, enciphered as the\n"
                 "game's were. When a check fails nothing is written, unless --keep-going, which\n"
                 "leaves the failing texts untranslated. Exit status: 0 done, 1 a check failed,\n"
                 "2 unreadable input.\n");
    return o.help ? 0 : kUsage;
  }
  Game game;
  if (!Load("apply", o, game)) return kUnreadable;
  std::error_code ec;
  std::vector<fs::path> pos;
  // With ec, an unreadable directory leaves the loop empty and ec set, reported just below.
  for (const fs::directory_entry& e : fs::directory_iterator(o.poDir, ec))
    if (e.path().extension() == ".po") pos.push_back(e.path());
  if (ec) {
    std::fprintf(stderr, "velka text apply: %s: %s\n", o.poDir.c_str(), ec.message().c_str());
    return kUnreadable;
  }
  // Sorting fixes which of two entries for the same text counts as the second, whatever order the
  // directory lists them in.
  std::sort(pos.begin(), pos.end());
  Applier applier(game);
  for (const fs::path& p : pos) {
    if (!applier.ReadPo(p)) {
      std::fprintf(stderr, "velka text apply: cannot read %s: %s\n", p.c_str(), std::strerror(errno));
      return kUnreadable;
    }
  }
  applier.CheckFit();
  std::vector<Member> snr, data;
  std::vector<std::pair<std::string, std::string>> maps;
  bool rebuilt = applier.Rebuild(snr, data, maps);
  // A failed Rebuild stops writing even with --keep-going, because it returns partway and leaves
  // the members incomplete.
  if (!rebuilt || (applier.failures() > 0 && !o.keepGoing)) {
    std::fprintf(stderr, "velka text apply: %d problem%s; nothing written\n", applier.failures(),
                 applier.failures() == 1 ? "" : "s");
    return kChecksFailed;
  }
  std::vector<std::pair<fs::path, std::vector<uint8_t>>> files;
  KeySchedules keys(game.key);
  std::string error;
  // A game without the archive gets none written. Members are moved into the writer, so snr and
  // data are emptied. The new archive is enciphered only when the original was.
  auto archive = [&](const char* name, const ArchiveData& original, std::vector<Member>& members) {
    if (!original.present) return true;
    MpxWriter w;
    for (Member& m : members)
      if (!w.AddBytes(m.name, std::move(m.bytes), error)) return false;
    files.push_back({fs::path(o.output) / name, w.Build(original.enciphered ? &keys : nullptr)});
    return true;
  };
  fs::create_directories(o.output, ec);
  // Line maps go into an SNRMAP subdirectory, created only when there is a map to write.
  if (!maps.empty()) fs::create_directories(fs::path(o.output) / "SNRMAP", ec);
  for (const auto& [name, text] : maps)
    files.push_back({fs::path(o.output) / "SNRMAP" / name, std::vector<uint8_t>(text.begin(), text.end())});
  // Archives and maps are all collected first and written by one WriteAll call.
  if (!archive("SNR", game.snr, snr) || !archive("DATA", game.data, data) || !WriteAll(files, error)) {
    std::fprintf(stderr, "velka text apply: %s\n", error.c_str());
    return kUnreadable;
  }
  std::printf("%zu translations applied; archives written to %s\n", applier.applied(), o.output.c_str());
  // With --keep-going and failures, the archives are written, yet the status is still 1.
  return applier.failures() > 0 ? kChecksFailed : 0;
}

}  // namespace
}  // namespace velka::text

// Dispatches on argv[1] and passes the rest shifted by one, so the subcommand sits at argv[0].
// Anything else prints usage: to stdout with status 0 for --help or -h, otherwise to stderr with
// 64.
int CmdText(int argc, char** argv) {
  if (argc >= 2 && !std::strcmp(argv[1], "extract")) return velka::text::Extract(argc - 1, argv + 1);
  if (argc >= 2 && !std::strcmp(argv[1], "apply")) return velka::text::Apply(argc - 1, argv + 1);
  bool help = argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"));
  std::fprintf(help ? stdout : stderr,
               "usage: velka text extract GAMEDIR -o DIR\n"
               "       velka text apply GAMEDIR --po DIR -o OUTDIR [--keep-going]\n"
               "Translating a game through gettext PO files (see docs/translating.md).\n");
  return help ? 0 : 64;
}
