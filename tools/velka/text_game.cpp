/*
 * Reads a game's SNR and DATA archives into memory and turns every text a player can see into a
 * TextItem. ReadArchive copies each member's bytes out of one archive and refuses folder-mode,
 * part-file and damaged archives. A Collector then runs in a fixed order: Lists makes items from
 * the NAMELIST and ITEMLIST entries and keeps the names for speaker notes; Defaults replays the
 * display settings of all scripts into one starting state; Scripts walks each script instruction
 * by instruction. While it walks, it tracks font and message-window settings, so each message or
 * drawn string records where it is shown, and it records instruction starts and any labels that
 * land inside an instruction.
 */
#include "tools/velka/text_game.h"

#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "engine/core/byte_io.h"
#include "engine/core/sjis.h"
#include "engine/files/archive.h"
#include "engine/files/block_cache.h"
#include "engine/files/text_list.h"
#include "engine/script/line_map.h"
#include "tools/velka/text_message.h"
#include "tools/velka/tool_files.h"

namespace velka::text {
namespace {

namespace fs = std::filesystem;

// The DATA member stems (extension dropped, upper-cased) that Lists treats as text lists.
constexpr const char* kLists[] = {"NAMELIST", "ITEMLIST"};

// Returns true with `out.present` still false when the archive file does not exist, so a missing
// DATA is no error; LoadGame checks on its own that SNR is present. On success the members appear
// in archive entry order, and TextItem::member and the per-script vectors of Game index into that
// order.
bool ReadArchive(CBlockCache& cache, const fs::path& dir, const char* name, ArchiveData& out,
                 std::string& error) {
  CArchive archive(cache);
  std::string base = dir.string() + "/";
  std::error_code ec;
  // An error reported through `ec` counts the same as a missing file.
  if (!fs::exists(dir / name, ec)) return true;  // a game without this archive
  out.present = true;
  if (!archive.Open(base, name)) {
    error = archive.OpenError();
    return false;
  }
  if (archive.IsFolderMode()) {
    error = std::string(name) +
            ": the archive is a folder of loose files; velka text rebuilds archive files only";
    return false;
  }
  // Parts 1 to kMpxPartCount are the extra part files; part 0 is the main file, whose kind is read
  // below.
  for (int part = 1; part <= kMpxPartCount; ++part) {
    if (archive.FileKind(part) != kMpxAbsent) {
      error =
          std::string(name) + ": the archive has part files; velka text rebuilds single archive files only";
      return false;
    }
  }
  if (!archive.Damage().empty()) {
    error = archive.Damage().front().message;
    return false;
  }
  out.enciphered = archive.FileKind(0) == kMpxEnciphered;
  for (const MpxEntry& e : archive.Entries()) {
    Member m;
    // Entry names are 12-byte fields that need not end in a NUL, so the length is capped at 12.
    m.name.assign(e.name, strnlen(e.name, 12));
    if (!archive.OpenMember(m.name, true)) {
      error = std::string(name) + ": member " + Cp932ToUtf8(m.name) + " cannot be opened";
      return false;
    }
    m.bytes.resize(archive.GetSize());
    // Empty members skip the read; a short read fails the whole load.
    if (!m.bytes.empty() && archive.Read(m.bytes.data(), uint32_t(m.bytes.size())) != m.bytes.size()) {
      error = std::string(name) + ": member " + Cp932ToUtf8(m.name) + " cannot be read whole";
      return false;
    }
    archive.CloseMember();
    out.members.push_back(std::move(m));
  }
  return true;
}

// At least four upper-case hex digits, e.g. 0x1A0 gives "0x01A0"; used in contexts such as
// "NAME@0x01A0".
std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", v);
  return buf;
}

// Only the last dot is cut: "A.B.SNR" gives "A.B", and a name without a dot stays as it is.
std::string StripExtension(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The line map beside the archive (SNRMAP/NAME.map), when it was made for these bytes.
std::optional<LineMap> MapOf(const fs::path& dir, const Member& script) {
  std::string text;
  std::ifstream in(dir / "SNRMAP" / (Cp932ToUtf8(StripExtension(script.name)) + ".map"), std::ios::binary);
  if (!in) return std::nullopt;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::string error;
  std::optional<LineMap> map = ParseLineMap(text, error);
  if (!map || script.bytes.size() < 16) return std::nullopt;
  // A script starts with a 16-byte header whose first two words are the label-table size t and the
  // code size c. The map must cover exactly 16 + t + c bytes, e.g. t = 8 and c = 100 give 124, and
  // its hash must match those bytes, so a map made for other bytes gives no references.
  uint64_t covered = uint64_t{LoadLe32(script.bytes.data())} + LoadLe32(script.bytes.data() + 4) + 16;
  if (covered > script.bytes.size() || map->snrSize != covered ||
      map->snrHash != LineMapHash(std::span(script.bytes).first(size_t(covered))))
    return std::nullopt;
  return map;
}

// What the scripts have set up for showing text, followed instruction by
// instruction.
struct ShowState {
  // Indexed by the slot byte of the font command (0 to 3); an empty slot means the font is
  // unknown.
  std::array<std::optional<FontSetup>, 4> fonts;
  std::optional<Rect> area;
  int32_t lineHeight = 0;
  // Chooses which font slot the message window uses. Window masks it with 3, so any value lands in
  // 0..3, e.g. 6 selects slot 2.
  int32_t messageSlot = 0;

  // Gives nullopt until both the area and the chosen slot's font are known.
  std::optional<MessageWindow> Window() const {
    if (!area || !fonts[size_t(messageSlot & 3)]) return std::nullopt;
    return MessageWindow{*area, lineHeight, *fonts[size_t(messageSlot & 3)]};
  }
};

// One instruction's operand words, read as immediate values where they are.
std::vector<std::optional<int32_t>> Values(std::span<const uint8_t> ops, size_t at, size_t count) {
  // Each operand is 4 bytes. Words that lie past the end of `ops` come back as nullopt, the same
  // as variables, so a short instruction is never read out of range.
  std::vector<std::optional<int32_t>> out;
  for (size_t k = 0; k < count; ++k, at += 4)
    out.push_back(at + 4 <= ops.size() ? Immediate(LoadLe32(&ops[at])) : std::nullopt);
  return out;
}

bool AllSet(const std::vector<std::optional<int32_t>>& v) {
  for (const auto& x : v)
    if (!x) return false;
  return true;
}

// Follows the settings of one instruction (font, msg.text, msg.font).
void Follow(uint16_t op, std::span<const uint8_t> ops, ShowState& s) {
  // Font layout: slot byte, 16-bit face length n, n face bytes, then five words in FontSetup order
  // (size, shadow, smooth, italic, bold), 3 + n + 20 bytes in all. A slot above 3 or a shorter
  // instruction changes nothing.
  if (op == 0x020A && ops.size() >= 3) {
    uint8_t slot = ops[0];
    size_t n = LoadLe16(&ops[1]);
    if (slot > 3 || 3 + n + 20 > ops.size()) return;
    auto v = Values(ops, 3 + n, 5);
    // When any of the five words is a variable, the slot becomes unknown instead of keeping the
    // old font, because the real value cannot be known without running the script.
    if (!AllSet(v)) {
      s.fonts[slot].reset();
      return;
    }
    FontSetup f{std::string(reinterpret_cast<const char*>(&ops[3]), n), *v[0], *v[1], *v[2], *v[3], *v[4]};
    s.fonts[slot] = f;
  } else if (op == 0x0900) {
    auto v = Values(ops, 0, 6);
    if (!AllSet(v)) {
      s.area.reset();
      return;
    }
    s.area = Rect{*v[1], *v[2], *v[3], *v[4]};
    s.lineHeight = *v[5];
  } else if (op == 0x090F) {
    auto v = Values(ops, 0, 1);
    // When the slot is a variable or missing, slot 0 is used.
    s.messageSlot = v[0] ? *v[0] : 0;
  }
}

// A string operand at `at` of the operands: its bytes' place, or nullopt.
std::optional<std::pair<size_t, size_t>> StringAt(std::span<const uint8_t> ops, size_t at) {
  // Returns the [begin, end) offsets of the bytes after the 16-bit length, e.g. at = 4 with length
  // 6 gives (6, 12).
  if (at + 2 > ops.size()) return std::nullopt;
  size_t n = LoadLe16(&ops[at]);
  if (at + 2 + n > ops.size()) return std::nullopt;
  return std::make_pair(at + 2, at + 2 + n);
}

// LoadGame calls Lists, Defaults and Scripts in that order: Script copies the start_ that Defaults
// fills, and MessageComments reads the names_ that Lists gathers.
class Collector {
 public:
  Collector(Game& g) : g_(g) {}

  void Lists() {
    for (size_t m = 0; m < g_.data.members.size(); ++m) {
      const Member& member = g_.data.members[m];
      std::string stem = StripExtension(member.name);
      for (char& c : stem) c = char(std::toupper(static_cast<unsigned char>(c)));
      bool isList = false;
      for (const char* l : kLists) isList |= stem == l;
      // When the program reads no lists, no list items are made.
      if (!isList || !g_.lists) continue;
      CTextList list;
      std::string bytes(member.bytes.begin(), member.bytes.end());
      // A list that fails to parse is skipped without an error.
      if (list.Parse(bytes) != CTextList::kOk) continue;
      for (int n = 1; n <= list.Count(); ++n) {
        TextItem item;
        item.kind = TextItem::kList;
        item.member = m;
        item.inList = true;
        item.offset = uint32_t(n);
        item.context = stem + "#" + std::to_string(n);
        item.original = list.Get(n);
        // For lists, begin and end are byte offsets in the list file, not in an instruction.
        item.begin = list.Offset(n);
        item.end = item.begin + item.original.size();
        std::optional<std::string> u = TryCp932ToUtf8(item.original);
        // Entries that are not valid CP932 or are empty become no item.
        if (!u || u->empty()) continue;
        item.id = *u;
        item.comments.push_back((stem == "NAMELIST" ? "name " : "item ") + std::to_string(n) +
                                " of the list (tag $" + (stem == "NAMELIST" ? "C" : "I") + std::to_string(n) +
                                ")");
        (stem == "NAMELIST" ? names_ : itemsList_).push_back(*u);
        g_.items.push_back(std::move(item));
      }
    }
  }

  // The settings every script starts from: those all scripts make, in archive order.
  void Defaults() {
    // For each setting, the last value that any script makes wins.
    for (const Member& m : g_.snr.members)
      Walk(m, [&](uint32_t, uint16_t op, std::span<const uint8_t> ops) { Follow(op, ops, start_); });
  }

  void Scripts() {
    // Sized to the SNR member count before Script fills index m.
    g_.labelsInside.assign(g_.snr.members.size(), {});
    g_.maps.assign(g_.snr.members.size(), std::nullopt);
    g_.starts.assign(g_.snr.members.size(), {});
    for (size_t m = 0; m < g_.snr.members.size(); ++m) Script(m);
  }

 private:
  template <typename Fn>
  static std::set<uint32_t> Walk(const Member& m, Fn fn) {
    std::set<uint32_t> starts;
    const std::vector<uint8_t>& b = m.bytes;
    if (b.size() < 16) return starts;
    uint64_t t = LoadLe32(b.data()), c = LoadLe32(b.data() + 4);
    if (16 + t + c > b.size()) return starts;
    std::span<const uint8_t> code(b.data() + 16 + t, size_t(c));
    size_t at = 0;
    while (at + 4 <= code.size()) {
      uint16_t op = LoadLe16(&code[at]), len = LoadLe16(&code[at + 2]);
      if (len < 4 || len > code.size() - at) break;
      starts.insert(uint32_t(at));
      fn(uint32_t(at), op, code.subspan(at + 4, len - 4u));
      at += len;
    }
    return starts;
  }

  void Script(size_t m) {
    const Member& member = g_.snr.members[m];
    std::optional<LineMap>& map = g_.maps[m] = MapOf(g_.dir, member);
    // Each script starts from a copy of the defaults, so settings never carry from one script into
    // the next.
    ShowState s = start_;
    std::map<int32_t, size_t> lastSet;  // string variable -> item that set it
    std::set<uint32_t> starts = Walk(member, [&](uint32_t at, uint16_t op, std::span<const uint8_t> ops) {
      Follow(op, ops, s);
      // Fills the fields every item shares, puts `what` first among its comments and returns the
      // item's index. A reference is added only when the map has a line for this offset.
      auto add = [&](TextItem item, const char* what) {
        item.member = m;
        item.offset = at;
        item.context = Cp932ToUtf8(member.name) + "@" + Hex(at);
        if (map && map->LineAt(at) > 0) item.references.push_back(map->Where(at));
        item.comments.insert(item.comments.begin(), what);
        g_.items.push_back(std::move(item));
        return g_.items.size() - 1;
      };
      // Word 0 is the message number; the message codes follow it.
      if (op == 0x0908 && ops.size() > 4) {
        std::span<const uint8_t> codes = ops.subspan(4);
        std::optional<MessageSplit> split = SplitMessage(codes);
        if (!split) return;
        std::optional<std::string> id = RenderMiddle(codes.subspan(split->begin, split->end - split->begin));
        if (!id || id->empty()) return;
        TextItem item;
        item.kind = TextItem::kMessage;
        // Offsets are counted in the whole instruction: the 4-byte head plus the 4-byte number
        // make 8, so a split of 2..20 gives 10..28.
        item.begin = 8 + split->begin;
        item.end = 8 + split->end;
        item.original.assign(reinterpret_cast<const char*>(&ops[4 + split->begin]),
                             split->end - split->begin);
        item.id = *id;
        // The window is the one set up at this instruction, or nothing when it is unknown there.
        item.window = s.Window();
        MessageComments(codes.first(split->begin), *id, item.comments);
        add(std::move(item), ("message " + std::to_string(LoadLe32(ops.data()))).c_str());
      } else if (op == 0x0B03 || op == 0x0B04 || op == 0x0708) {
        std::optional<std::pair<size_t, size_t>> str = StringAt(ops, 4);
        if (!str || str->first == str->second) return;
        TextItem item;
        item.kind = op == 0x0B04 ? TextItem::kFormat : TextItem::kString;
        // With a string at (6, 12) of the operands, begin is 8 and end is 16 in the instruction.
        item.begin = 4 + str->first - 2;  // the length word is replaced too
        item.end = 4 + str->second;
        item.original.assign(reinterpret_cast<const char*>(&ops[str->first]), str->second - str->first);
        std::optional<std::string> u = TryCp932ToUtf8(item.original);
        if (!u) return;
        item.id = *u;
        const char* what = op == 0x0B03   ? "string set by str.set"
                           : op == 0x0B04 ? "format of str.name (keep its %s: the name goes there)"
                                          : "text of a control (ctl.text)";
        size_t index = add(std::move(item), what);
        // Only str.set and str.name assign a string variable (word 0); when that word is a
        // variable, no link is recorded.
        if (op != 0x0708) {
          if (auto var = Immediate(LoadLe32(ops.data()))) lastSet[*var] = index;
        }
      } else if (op == 0x0B01 || op == 0x0B02) {
        auto v = Values(ops, 0, 8);
        if (!AllSet(v)) return;
        auto it = lastSet.find(*v[0]);
        // The slot is clamped to 0..3, e.g. -1 gives 0 and 9 gives 3.
        const auto& font = s.fonts[size_t(*v[7] < 0 ? 0 : *v[7] > 3 ? 3 : *v[7])];
        if (it == lastSet.end() || !font) return;
        TextItem& item = g_.items[it->second];
        int64_t right = int64_t{*v[2]} + *v[4], bottom = int64_t{*v[3]} + *v[5];
        TextBox box{Rect{*v[2], *v[3], int32_t(right), int32_t(bottom)}, *v[6], *font};
        // A string drawn in several boxes must fit the smallest.
        if (!item.box ||
            int64_t{box.rect.right - box.rect.left} < int64_t{item.box->rect.right - item.box->rect.left})
          item.box = box;
      }
    });
    // Copied from a std::set, so the offsets are in ascending order.
    g_.starts[m].assign(starts.begin(), starts.end());
    const std::vector<uint8_t>& b = member.bytes;
    if (b.size() >= 16) {
      uint64_t t = LoadLe32(b.data()), c = LoadLe32(b.data() + 4);
      if (16 + t <= b.size()) {
        // The label table holds t / 4 little-endian code offsets. Targets that are neither an
        // instruction start nor the code's end (c) are recorded, e.g. target 6 when instructions
        // start at 0 and 12.
        for (uint64_t i = 0; i + 4 <= t; i += 4) {
          uint32_t target = LoadLe32(&b[size_t(16 + i)]);
          if (!starts.count(target) && target != c) g_.labelsInside[m].push_back(target);
        }
      }
    }
  }

  // The speaker (the first name tag of the first line), face and voice.
  void MessageComments(std::span<const uint8_t> prefix, const std::string& id,
                       std::vector<std::string>& out) const {
    std::string notes;
    size_t firstLine = id.find("$n");
    size_t tag = id.find("$C");
    // The speaker note needs tags, a "$C" before the first "$n" and a digit after it. When there
    // is no "$n", firstLine is npos, so the whole text counts as the first line. The number is
    // 1-based, e.g. "$C3" gives names_[2].
    if (g_.tags && tag != std::string::npos && tag < firstLine && tag + 2 < id.size() &&
        std::isdigit(uint8_t(id[tag + 2]))) {
      size_t n = std::strtoul(id.c_str() + tag + 2, nullptr, 10);
      if (n >= 1 && n <= names_.size()) notes += "speaker: " + names_[n - 1];
    }
    // `prefix` holds the codes before the first text run: 0x04 takes a face byte, 0x13 a 12-byte
    // voice name, 0x0A is skipped with its 4 bytes, and any other byte is stepped over alone.
    // Notes read like "speaker: X, face 2, voice V01".
    for (size_t at = 0; at < prefix.size();) {
      uint8_t c = prefix[at];
      if (c == 0x04 && at + 1 < prefix.size()) {
        notes += (notes.empty() ? "" : ", ") + std::string("face ") + std::to_string(prefix[at + 1]);
        at += 2;
      } else if (c == 0x13 && at + 13 <= prefix.size()) {
        const char* p = reinterpret_cast<const char*>(&prefix[at + 1]);
        notes +=
            (notes.empty() ? "" : ", ") + std::string("voice ") + Cp932ToUtf8(std::string(p, strnlen(p, 12)));
        at += 13;
      } else {
        at += c == 0x0A ? 5 : 1;
      }
    }
    if (!notes.empty()) out.push_back(notes);
  }

  Game& g_;
  ShowState start_;
  std::vector<std::string> names_, itemsList_;
};

}  // namespace

// Orders fonts by all six fields so a FontSetup can key a std::map, as FitChecker's font cache
// does.
bool FontSetup::operator<(const FontSetup& o) const {
  return std::tie(face, size, shadow, smooth, italic, bold) <
         std::tie(o.face, o.size, o.shadow, o.smooth, o.italic, o.bold);
}

// Bit 31 marks a variable. Otherwise bit 30 is the sign of a 31-bit value: 5 gives 5, 0x7FFFFFFF
// gives -1, and 0x40000000 gives -1073741824.
std::optional<int32_t> Immediate(uint32_t word) {
  if (word & 0x80000000u) return std::nullopt;
  uint32_t v = word & 0x7FFFFFFFu;
  if (v & 0x40000000u) v |= 0x80000000u;
  return static_cast<int32_t>(v);
}

bool LoadGame(const fs::path& dir, Program program, const std::vector<uint8_t>& key, Game& game,
              std::string& error) {
  // Reset first, so a failed load leaves no items from an earlier one.
  game = Game();
  game.dir = dir;
  game.program = program;
  const ProgramFacts& facts = (program == Program::Velka2 ? Velka2Profile() : VelkaSysProfile()).facts;
  game.tags = facts.messageTags;
  game.lists = facts.textLists;
  game.key = key;
  // The same key and cache serve both archives.
  CBlockCache cache(key);
  if (!ReadArchive(cache, dir, "SNR", game.snr, error)) return false;
  if (!game.snr.present) {
    error = "no scenario archive SNR in the folder";
    return false;
  }
  // DATA is optional; when it is absent, Lists finds no members.
  if (!ReadArchive(cache, dir, "DATA", game.data, error)) return false;
  Collector c(game);
  c.Lists();
  c.Defaults();
  c.Scripts();
  return true;
}

}  // namespace velka::text
