/*
 * Checks a game folder the way the programs would read it, without playing it. CheckGame first
 * finds a program whose built-in key, or the given key, opens every archive. It tries velka2 then
 * velkasys unless one is asked for, and tries only the first when a key file is given. It then
 * lists the SNR scripts, loads the name and item lists when the profile has them, and hands each
 * script to one ScriptChecker. The checker walks instructions by their length field and reads
 * operands by the command table's operand kinds. It checks labels, file names, list numbers and
 * message voices and tags, adding findings or notes to the shared Report with offsets and source
 * lines from the line maps.
 */
#include "tools/velka/game_check.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "engine/core/byte_io.h"
#include "engine/core/sjis.h"
#include "engine/files/archive.h"
#include "engine/files/block_cache.h"
#include "engine/files/file_reader.h"
#include "engine/files/text_list.h"
#include "engine/message/message_display.h"
#include "engine/script/command_table.h"
#include "engine/script/decoded_code.h"
#include "engine/script/line_map.h"

namespace velka::check {
namespace {

namespace fs = std::filesystem;

const char* const kNameList = "NAMELIST.TXT";
const char* const kItemList = "ITEMLIST.TXT";
// Where the loader of a command's file-name operand looks for the file.
constexpr int kGameFolder = -1;  // loose beside the archives (movies)
constexpr int kNotRead = -2;     // made by the game, not read (the save container)

// Maps an opcode to where its file operand is looked for; an opcode absent from kFileHomes gets a
// note instead of a check.
struct FileHome {
  uint16_t opcode;
  int archive;  // an ArchiveId, kGameFolder or kNotRead
};
constexpr FileHome kFileHomes[] = {
    {0x0001, kArchiveSnr},   {0x0002, kArchiveSnr}, {0x0101, kArchiveGrp}, {0x0501, kArchiveSe},
    {0x0506, kArchiveVoice}, {0x050B, kArchiveSe},  {0x0600, kArchiveBgm}, {0x0800, kArchiveData},
    {0x0801, kArchiveGrp},   {0x0A00, kNotRead},    {0x0D00, kArchiveGrp}, {0x0E00, kGameFolder},
};
// 0B04 takes a number of the name list as its third operand.
constexpr uint16_t kStringFromName = 0x0B04;
// Member names, extension included, are limited to 12 bytes, the width of the 12-byte 'f' operands
// and voice names read below.
constexpr size_t kMaxMemberName = 12;

std::string Utf8(std::string_view cp932) { return Cp932ToUtf8(cp932); }
// Count(1, "label", "labels") gives "1 label", while Count(0, ...) gives "0 labels".
std::string Count(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The programs' own game folder: the archives opened with one key.
struct Game {
  // cache is declared before archives, so it is constructed first and is already built when
  // MakeArchives receives it.
  explicit Game(std::span<const uint8_t> key) : cache(key), archives(MakeArchives(cache)) {}
  CBlockCache cache;
  ArchiveArray archives;
  std::string baseDir;  // ends in '/'

  // False with the archive and its reason when one of the six does not open,
  // as the programs' start-up would stop.
  bool Open(const std::string& dir, std::string& error) {
    // A trailing '/' is added when missing: "/games/x" becomes "/games/x/", and an empty dir
    // becomes "/".
    baseDir = dir.empty() || dir.back() != '/' ? dir + '/' : dir;
    for (int id = 0; id < kArchiveCount; ++id) {
      // Archives open in id order and the first failure returns at once, so the error names only
      // that archive.
      if (archives[id].Open(baseDir, ArchiveName(id))) continue;
      error = std::string("archive ") + ArchiveName(id) + ": " + archives[id].OpenError();
      return false;
    }
    return true;
  }
  // True when any base or part file of any archive is enciphered; CheckGame uses it only to word
  // the reason for the program choice.
  bool HasEnciphered() const {
    for (const CArchive& a : archives)
      for (int f = 0; f <= kMpxPartCount; ++f)
        if (a.FileKind(f) == kMpxEnciphered) return true;
    return false;
  }
  // The member's bytes, or nullopt when it cannot be opened or read whole.
  std::optional<std::vector<uint8_t>> ReadMember(int archive, const std::string& name) {
    CArchive& a = archives[archive];
    if (!a.OpenMember(name, true)) return std::nullopt;
    std::vector<uint8_t> bytes(a.GetSize());
    // An empty member skips Read, so n is 0 and equals the size, giving an empty vector; a short
    // read gives nullopt.
    uint32_t n = bytes.empty() ? 0 : a.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    a.CloseMember();
    if (n != bytes.size()) return std::nullopt;
    return bytes;
  }
  bool HasMember(int archive, const std::string& name) {
    // Opens the member only to test that it exists, closing it again before the next lookup.
    bool found = archives[archive].OpenMember(name, true);
    archives[archive].CloseMember();
    return found;
  }
  bool HasLooseFile(const std::string& name) const {
    // A name that IsPlainMemberName rejects counts as absent without FindOnDisk being called.
    return IsPlainMemberName(name) && FindOnDisk(baseDir + name).has_value();
  }
};

// Only ASCII a-z in the last four bytes are upper-cased, so "start.snr" and "START.SNR" both
// match; names under 4 bytes never do.
bool EndsWithSnr(std::string_view name) {
  if (name.size() < 4) return false;
  std::string tail(name.substr(name.size() - 4));
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
  return tail == ".SNR";
}

// The scenario files of the SNR archive (CP932 names, sorted); nullopt when
// the game has no SNR archive file and no SNR folder.
std::optional<std::vector<std::string>> ScriptNames(const Game& g) {
  std::vector<std::string> names;
  const CArchive& snr = g.archives[kArchiveSnr];
  // In folder mode the scripts are the regular files of the SNR folder; a file name that does not
  // convert to CP932 is left out.
  if (snr.IsFolderMode()) {
    std::optional<std::string> folder = FindOnDisk(g.baseDir + ArchiveName(kArchiveSnr));
    std::error_code ec;
    if (!folder || !fs::is_directory(*folder, ec)) return std::nullopt;
    for (const fs::directory_entry& d : fs::directory_iterator(*folder, ec)) {
      if (!d.is_regular_file(ec)) continue;
      std::optional<std::string> name = TryUtf8ToCp932(d.path().filename().string());
      if (name && EndsWithSnr(*name)) names.push_back(*name);
    }
  } else {
    for (const MpxEntry& e : snr.Entries()) {
      std::string name(e.name, strnlen(e.name, sizeof e.name));
      if (EndsWithSnr(name)) names.push_back(name);
    }
  }
  // Sorting and removing duplicates gives a fixed check order with each script checked once.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// The operands of one instruction, read in order; a read past the end fails.
class Operands {
 public:
  explicit Operands(std::span<const uint8_t> b) : b_(b) {}
  // b_.size() - p_ cannot underflow because p_ only grows by amounts already checked; a failed
  // Take leaves the position unchanged.
  bool Take(size_t n, std::span<const uint8_t>& out) {
    if (b_.size() - p_ < n) return false;
    out = b_.subspan(p_, n);
    p_ += n;
    return true;
  }
  std::optional<uint32_t> U32() {
    std::span<const uint8_t> s;
    return Take(4, s) ? std::optional<uint32_t>(LoadLe32(s.data())) : std::nullopt;
  }
  std::optional<uint16_t> U16() {
    std::span<const uint8_t> s;
    return Take(2, s) ? std::optional<uint16_t>(LoadLe16(s.data())) : std::nullopt;
  }
  // Gives the unread bytes without consuming them, for operand kinds that run to the end of the
  // instruction.
  std::span<const uint8_t> Rest() const { return b_.subspan(p_); }

 private:
  std::span<const uint8_t> b_;
  size_t p_ = 0;
};

// Checks the instructions of one script.
class ScriptChecker {
 public:
  ScriptChecker(Game& g, const Profile& profile, const CTextList* names, const CTextList* items,
                LineMapShelf& maps, Report& report)
      : g_(g), profile_(profile), names_(names), items_(items), maps_(maps), report_(report) {}

  // Checks one script's header, then each instruction in turn; header findings carry offset -1,
  // and the walk stops at the first instruction whose length is unusable.
  void Check(const std::string& script, const std::vector<uint8_t>& bytes) {
    script_ = script;
    at_ = -1;
    // The loader's checks, with its results.
    if (bytes.size() < 16) return Add("script", "cannot be loaded: shorter than the 16-byte header");
    // t is the label table's byte size and c the code size; held in uint64_t so 16 + t + c cannot
    // overflow when both are near 2^32.
    const uint64_t t = LoadLe32(bytes.data()), c = LoadLe32(bytes.data() + 4);
    if (16 + t + c > bytes.size())
      return Add("script", "cannot be loaded: the label table and code the header gives run past the file");
    // Each label takes 4 bytes: t = 10 gives 2 labels, and the last 2 bytes are not read as a
    // label.
    labels_.resize(static_cast<size_t>(t / 4));
    for (size_t i = 0; i < labels_.size(); ++i) labels_[i] = LoadLe32(bytes.data() + 16 + 4 * i);
    // Bytes after the code are outside the loaded script; the size and hash given to the line maps
    // cover only the header, labels and code.
    std::span<const uint8_t> loaded(bytes.data(), static_cast<size_t>(16 + t + c));
    code_ = loaded.subspan(static_cast<size_t>(16 + t));
    maps_.Loaded(g_.baseDir + "SNRMAP/", script, static_cast<uint32_t>(loaded.size()), LineMapHash(loaded));

    size_t at = 0;
    while (at < code_.size()) {
      // Set before each instruction so every finding it raises carries its code offset and source
      // line.
      at_ = static_cast<int64_t>(at);
      const size_t left = code_.size() - at;
      if (left < 4) return Add("script", "the code ends inside an instruction");
      const uint16_t op = LoadLe16(&code_[at]), len = LoadLe16(&code_[at + 2]);
      // A length under 4 would not move past the 4-byte head (0 would never advance), and one past
      // the end would read outside the code; either ends this script's check.
      if (len < 4 || len > left)
        return Add("script", "instruction " + Hex4(op) + " has length " + std::to_string(len) +
                                 (len < 4 ? ", below 4" : ", past the end of the code"));
      // Operands exclude the 4-byte head: an instruction of length 10 at offset 0 has 6 operand
      // bytes, and the next starts at offset 10.
      Instruction(op, code_.subspan(at + 4, len - 4u));
      at += len;
    }
  }

 private:
  static std::string Hex4(uint16_t op) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", op);
    return buf;
  }
  // Appended piece by piece: GCC 12 at -O3 misreads `"literal" + std::string`
  // as an overlapping copy (-Wrestrict).
  static std::string Quoted(std::string_view cp932) {
    std::string q(1, '"');
    q += Utf8(cp932);
    q += '"';
    return q;
  }

  // A finding made while at_ is -1 gets no source line.
  void Add(const std::string& rule, const std::string& text, bool note = false) {
    Finding f{script_, at_, at_ >= 0 ? maps_.Where(script_, static_cast<uint32_t>(at_)) : "", rule, text};
    (note ? report_.notes : report_.findings).push_back(std::move(f));
  }

  void Instruction(uint16_t op, std::span<const uint8_t> operands) {
    const CommandInfo* row = FindCommand(op);
    // An opcode missing from the table, or one this program lacks, gets a command finding and its
    // operands are not read; the walk still moves on by its length.
    if (!row || !HasCommand(*row, profile_.program)) {
      std::string what = row ? std::string(row->mnemonic) + " (" + Hex4(op) + ")" : Hex4(op);
      return Add("command", what + " is not a command of " + profile_.name);
    }
    mnemonic_ = row->mnemonic;
    Operands o(operands);
    const std::string_view kinds = row->operands;
    for (size_t k = 0; k < kinds.size(); ++k) {
      if (!Operand(*row, kinds[k], k, o)) {
        return Add("script", mnemonic_ + ": the operands run past the instruction's length");
      }
      if (kinds[k] == 'E' || kinds[k] == 'C' || kinds[k] == 'M') break;  // they end the instruction
    }
  }

  // False when the operand does not fit the instruction.
  bool Operand(const CommandInfo& row, char kind, size_t index, Operands& o) {
    std::span<const uint8_t> s;
    switch (kind) {
      case 'v': {
        std::optional<uint32_t> v = o.U32();
        // Only operand 2 of kStringFromName is checked against the name list; a value with bit 31
        // set passes unchecked.
        if (v && row.opcode == kStringFromName && index == 2 && !(*v & 0x80000000u))
          ListIndex('C', int_math::SignExtend31(*v), "name number ");
        return v.has_value();
      }
      case 'b':
        return o.Take(1, s);
      case 'w':
        return o.Take(2, s);
      case 'l': {
        std::optional<uint16_t> l = o.U16();
        if (l) Label(*l);
        return l.has_value();
      }
      // A 16-bit byte count followed by that many bytes.
      case 's': {
        std::optional<uint16_t> n = o.U16();
        return n && o.Take(*n, s);
      }
      // A 12-byte field; the name ends at the first NUL or after 12 bytes.
      case 'f':
        if (!o.Take(12, s)) return false;
        FileOperand(row, std::string(reinterpret_cast<const char*>(s.data()),
                                     strnlen(reinterpret_cast<const char*>(s.data()), 12)));
        return true;
      case 'T': {
        std::optional<uint32_t> count = o.U32();
        // Counts from 0x40000000 up fail at once; below that, count * 2 is at most 0x7FFFFFFE, and
        // Take then checks it against the bytes left.
        if (!count || *count >= 0x40000000u || !o.Take(size_t{*count} * 2, s)) return false;
        for (uint32_t i = 0; i < *count; ++i) Label(LoadLe16(s.data() + 2 * i));
        return true;
      }
      case 'C': {
        DecodedInstruction in;
        in.opcode = row.opcode;
        // Decodes the remaining bytes; only a decoded jump is checked as a label.
        DecodedCode::DecodeOperands(in, o.Rest());
        if (in.action == DecodedInstruction::kJump) Label(in.number);
        return in.action != DecodedInstruction::kHandler;
      }
      case 'M':
        return Message(o.Rest());
      default:  // 'E': its terms only read variables
        return true;
    }
  }

  // n equal to the table size is already beyond it: with 3 labels, #0 to #2 are valid. A label may
  // point at the code's end but not past it.
  void Label(uint16_t n) {
    if (n >= labels_.size())
      return Add("label", mnemonic_ + ": label #" + std::to_string(n) + " is beyond the label table (" +
                              Count(labels_.size(), "label", "labels") + ")");
    if (labels_[n] > code_.size())
      Add("label", mnemonic_ + ": label #" + std::to_string(n) + " points at offset " +
                       std::to_string(labels_[n]) + ", outside the code (" + std::to_string(code_.size()) +
                       " bytes)");
  }

  // A file-name operand, as the command's loader would name it.
  void FileOperand(const CommandInfo& row, std::string name) {
    // row.ext is appended only when the name has no '.', so a name that already has an extension
    // keeps it.
    if (name.find('.') == std::string::npos) name += row.ext;
    const FileHome* home = std::find_if(std::begin(kFileHomes), std::end(kFileHomes),
                                        [&](const FileHome& h) { return h.opcode == row.opcode; });
    // A command whose loader this checker does not know is said so, not passed in silence.
    if (home == std::end(kFileHomes))
      return Add("file", mnemonic_ + " " + Quoted(name) + " is not checked", true);
    // kNotRead files are made by the game, so nothing is looked up for them.
    if (home->archive != kNotRead) File(home->archive, name);
  }

  void File(int archive, const std::string& name) {
    const std::string what = mnemonic_ + " " + Quoted(name);
    const auto percents = std::count(name.begin(), name.end(), '%');
    // One to four '%' make a template, reported as a note; a name with more is checked as an
    // ordinary name.
    if (percents >= 1 && percents <= 4) return Add("file", what + " is a template, not checked", true);
    // The length is measured after the default extension was appended, so a 9-byte name plus a
    // 4-byte extension is over the limit.
    if (name.size() > kMaxMemberName)
      return Add("name", what + " is " + std::to_string(name.size()) + " bytes, over the 12 of a file name");
    if (archive == kGameFolder) {
      if (!g_.HasLooseFile(name)) Add("file", what + " is not in the game folder");
    } else if (!g_.HasMember(archive, name)) {
      Add("file", what + " is not in " + ArchiveName(archive));
    }
  }

  // `n` numbers an entry of the name ('C') or item ('I') list; `subject` says what.
  void ListIndex(char kind, int64_t n, const std::string& subject) {
    const CTextList* list = kind == 'C' ? names_ : items_;
    // A list that was not loaded leaves the pointer null and nothing is checked; valid numbers run
    // from 1 to Count, so with 5 entries both 0 and 6 are reported.
    if (!list || (n >= 1 && n <= list->Count())) return;
    Add("tag", mnemonic_ + ": " + subject + std::to_string(n) + ", beyond the " +
                   (kind == 'C' ? "name" : "item") + " list (" + Count(list->Count(), "entry", "entries") +
                   ")");
  }

  // The message byte code: its voices and its text runs' list tags.
  bool Message(std::span<const uint8_t> code) {
    Operands o(code);
    // The first 4 bytes are skipped unread; a message shorter than that fails.
    if (!o.U32()) return false;
    std::span<const uint8_t> s;
    for (;;) {
      if (!o.Take(1, s)) return true;  // a message without an end code ends with the instruction
      // Bytes 0x04 and 0x0A carry 1 and 4 further bytes that are skipped, and any other unlisted
      // byte stands alone. Running out at a code boundary is accepted; running out inside a code
      // is not.
      switch (s[0]) {
        case 0x00:
          return true;
        case 0x04:
          if (!o.Take(1, s)) return false;
          break;
        case 0x0A:
          if (!o.Take(4, s)) return false;
          break;
        case 0x13: {
          if (!o.Take(12, s)) return false;
          std::string voice(reinterpret_cast<const char*>(s.data()),
                            strnlen(reinterpret_cast<const char*>(s.data()), 12));
          if (voice.empty()) break;
          // A voice name without '.' gets ".OGG" before it is looked up in the voice archive; an
          // empty name is skipped.
          if (voice.find('.') == std::string::npos) voice += ".OGG";
          File(kArchiveVoice, voice);
          break;
        }
        case 0xFF: {
          std::optional<uint16_t> n = o.U16();
          if (!n || !o.Take(*n, s)) return false;
          // 0xFF carries a 16-bit length and that many text bytes, which are scanned for tags only
          // when the profile has message tags.
          if (profile_.facts.messageTags) Tags(s);
          break;
        }
        default:
          break;
      }
    }
  }

  // The "$C" and "$I" tags of a text run whose number is written in them.
  void Tags(std::span<const uint8_t> run) {
    size_t i = 0;
    while (i < run.size()) {
      const uint8_t* p = run.data() + i;
      const size_t left = run.size() - i;
      // A "$n" or "$N" pair is skipped whole, so CollectTag never reads it.
      if (p[0] == '$' && left >= 2 && (p[1] == 'n' || p[1] == 'N')) {
        i += 2;
        continue;
      }
      MessageTag tag;
      if (size_t k = p[0] == '$' ? CollectTag(p, left, tag) : 0; k > 0) {
        TagNumber n = ReadTagNumber(tag.number);
        if ((tag.kind == 'C' || tag.kind == 'I') && !n.variable)
          ListIndex(tag.kind, n.value,
                    "\"" + Utf8(std::string_view(reinterpret_cast<const char*>(p), k)) + "\" names entry ");
        i += k;
        continue;
      }
      // A Shift-JIS lead byte skips its trail byte too, so a trail byte equal to '$' is not taken
      // for the start of a tag.
      i += IsSjisLeadByte(p[0]) && left >= 2 ? 2 : 1;
    }
  }

  Game& g_;
  const Profile& profile_;
  const CTextList* names_;
  const CTextList* items_;
  LineMapShelf& maps_;
  Report& report_;
  std::string script_;
  std::string mnemonic_;
  int64_t at_ = -1;
  std::vector<uint32_t> labels_;
  std::span<const uint8_t> code_;
};

// A finding about the game as a whole.
void AddGame(Report& r, const std::string& where, const std::string& rule, const std::string& text) {
  // Offset -1 and an empty where leave only the name, rule and text in the printed line.
  r.findings.push_back({where, -1, "", rule, text});
}

}  // namespace

// For example "START.SNR offset 120 (START.vsc:4): label: ..."; the offset and source parts are
// left out when absent.
std::string Finding::Line() const {
  std::string line = Utf8(script);
  if (offset >= 0) line += " offset " + std::to_string(offset);
  if (!where.empty()) line += " (" + Utf8(where) + ")";
  return line + ": " + rule + ": " + text;
}

bool CheckGame(const Options& options, Report& report, std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(options.gameDir, ec)) {
    error = options.gameDir + " is not a folder";
    return false;
  }
  // The folder is made absolute once, so Game::baseDir and the SNRMAP path built from it are
  // absolute too.
  const std::string dir = fs::absolute(options.gameDir, ec).string();
  // The program whose key opens every archive; with no enciphered archive
  // (or a key of the game's own) the choice is velka2 unless one was given.
  std::vector<Program> tries;
  if (options.programGiven)
    tries = {options.program};
  else
    tries = {Program::Velka2, Program::VelkaSys};
  // Game is held by pointer, so moving it out of the loop moves only the pointer; the Game itself
  // stays where it was built.
  std::unique_ptr<Game> game;
  std::string firstError;
  for (Program p : tries) {
    const Profile& profile = p == Program::VelkaSys ? VelkaSysProfile() : Velka2Profile();
    // A given key replaces the profile's key for every try.
    auto g = std::make_unique<Game>(options.key.empty() ? profile.cipherKey
                                                        : std::span<const uint8_t>(options.key));
    std::string why;
    if (g->Open(dir, why)) {
      report.program = p;
      if (options.programGiven)
        report.programWhy = "as asked";
      else if (g->HasEnciphered() && options.key.empty())
        report.programWhy = "its key opens the archives";
      else
        report.programWhy = "the default";
      game = std::move(g);
      break;
    }
    // Only the first try's error is kept, so when both programs fail the message is the first
    // program's.
    if (firstError.empty()) firstError = why;
    if (!options.key.empty()) break;  // one key: the other program cannot do better
  }
  if (!game) {
    error = "the game cannot be read: " + firstError;
    return false;
  }
  Game& g = *game;
  // The profile is looked up again from the chosen program; it drives the command table, message
  // tags and list loading below.
  const Profile& profile = report.program == Program::VelkaSys ? VelkaSysProfile() : Velka2Profile();

  std::optional<std::vector<std::string>> scripts = ScriptNames(g);
  if (!scripts) {
    error = "no game here: there is no SNR archive file and no SNR folder";
    return false;
  }
  // A missing START.SNR is a game-wide finding, but checking continues.
  if (!g.HasMember(kArchiveSnr, "START.SNR"))
    AddGame(report, "SNR", "start", "START.SNR is missing (the programs begin with it)");

  // The lists, loaded as the program loads them at start.
  CTextList names, items;
  const CTextList* namesRead = nullptr;
  const CTextList* itemsRead = nullptr;
  // Only a profile with textLists loads the lists; otherwise both pointers stay null and list
  // numbers go unchecked.
  if (profile.facts.textLists) {
    // Pairs each list with its file and with the pointer set when it loads, so both lists go
    // through one loop.
    struct {
      CTextList& list;
      const char* file;
      const CTextList*& read;
    } lists[] = {{names, kNameList, namesRead}, {items, kItemList, itemsRead}};
    for (auto& l : lists) {
      int r = l.list.Load(g.archives[kArchiveData], l.file);
      if (r == CTextList::kOk) {
        l.read = &l.list;
      } else if (r == CTextList::kOpenFailed) {
        // kOpenFailed is reported as a missing file; any other result that is not kOk is reported
        // with its number.
        AddGame(report, std::string("DATA ") + l.file, "list",
                std::string("missing; ") + profile.name +
                    " reads it at start (a VelkaSys game: --program velkasys)");
      } else {
        AddGame(report, std::string("DATA ") + l.file, "list",
                "cannot be read (load result " + std::to_string(r) + ")");
      }
    }
  }

  LineMapShelf maps;
  // One checker serves every script: Check resets the script name, offset, labels and code, while
  // the line map shelf is kept across scripts.
  ScriptChecker checker(g, profile, namesRead, itemsRead, maps, report);
  for (const std::string& name : *scripts) {
    std::optional<std::vector<uint8_t>> bytes = g.ReadMember(kArchiveSnr, name);
    // A script that cannot be read still counts toward the total in the summary.
    ++report.scripts;
    if (!bytes) {
      AddGame(report, name, "script", "cannot be read from the SNR archive");
      continue;
    }
    checker.Check(name, *bytes);
  }
  return true;
}

}  // namespace velka::check
