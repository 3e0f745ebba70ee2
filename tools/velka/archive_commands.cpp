// velka pack | list | unpack | encipher | decipher: MPX archives and
// enciphered files.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/profile.h"
#include "engine/core/sjis.h"
#include "engine/files/archive.h"
#include "engine/files/cipher_key.h"
#include "engine/files/mpx_writer.h"
#include "tools/velka/commands.h"
#include "tools/velka/tool_files.h"

namespace velka {
namespace {

namespace fs = std::filesystem;

// 4u << 20 is 4,194,304 bytes; ProgressBar compares each job's total against it.
constexpr uint64_t kProgressThreshold = 4u << 20;  // inputs from 4 MiB on show progress

// Options shared by the archive subcommands.
struct Options {
  std::vector<std::string> args;  // positional
  std::string output;
  std::string keyFile;
  // Chooses the built-in key; SelectKey ignores it when a --key file is given, but ParseOptions
  // still rejects any value other than velka2 or velkasys.
  std::string program = "velka2";
  bool encipher = false;
  // -1 means no --part; otherwise 0 to 9, appended as one digit to the pack output name.
  int part = -1;
  bool help = false;
};

// Reads argv from index 1, so options may come before or after positionals, and a repeated option
// keeps its last value. takesOutput admits -o/--output and takesPack admits --encipher and --part;
// for other commands those fall through to the unknown-option error. A lone "-" is kept as a
// positional. False, after a message on stderr, means a usage error.
bool ParseOptions(const char* cmd, int argc, char** argv, bool takesOutput, bool takesPack, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Consumes the following argument as the option's value by advancing the loop index, so the
    // value is never parsed as an option or positional itself.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "velka %s: %s needs a value\n", cmd, a.c_str());
        return false;
      }
      out = argv[++i];
      return true;
    };
    if (a == "-h" || a == "--help") {
      o.help = true;
    } else if (a == "--key") {
      if (!value(o.keyFile)) return false;
    } else if (a == "--program") {
      if (!value(o.program)) return false;
      if (o.program != "velka2" && o.program != "velkasys") {
        std::fprintf(stderr, "velka %s: --program is velka2 or velkasys, not \"%s\"\n", cmd,
                     o.program.c_str());
        return false;
      }
    } else if (takesOutput && (a == "-o" || a == "--output")) {
      if (!value(o.output)) return false;
    } else if (takesPack && a == "--encipher") {
      o.encipher = true;
    } else if (takesPack && a == "--part") {
      std::string n;
      if (!value(n)) return false;
      // Only a single ASCII digit passes: "3" gives part 3, while "10", "" or "x" fail.
      if (n.size() != 1 || n[0] < '0' || n[0] > '9') {
        std::fprintf(stderr, "velka %s: --part takes one digit 0 to 9, not \"%s\"\n", cmd, n.c_str());
        return false;
      }
      o.part = n[0] - '0';
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "velka %s: unknown option %s (see velka %s --help)\n", cmd, a.c_str(), cmd);
      return false;
    } else {
      o.args.push_back(a);
    }
  }
  return true;
}

// The archive key: the --key file, else the chosen program's built-in key.
bool SelectKey(const char* cmd, const Options& o, std::vector<uint8_t>& key) {
  // A key file takes precedence over --program; when it fails to load, false is returned and the
  // callers exit with 1.
  if (!o.keyFile.empty()) {
    std::string error;
    if (!LoadCipherKeyFile(o.keyFile, key, error)) {
      std::fprintf(stderr, "velka %s: %s\n", cmd, error.c_str());
      return false;
    }
    return true;
  }
  const Profile& p = o.program == "velkasys" ? VelkaSysProfile() : Velka2Profile();
  key.assign(p.cipherKey.begin(), p.cipherKey.end());
  return true;
}

// A progress bar on standard error, drawn only when it is a terminal and the
// job is large.
class ProgressBar {
 public:
  // The bar is on only for totals from kProgressThreshold up and when file descriptor 2 is a
  // terminal, so piped or small jobs print nothing.
  ProgressBar(std::string label, uint64_t total)
      : label_(std::move(label)), on_(total >= kProgressThreshold && ::isatty(2)) {}
  // drawn_ stays -1 until the first draw, so the closing newline is written only if a bar line was
  // actually drawn.
  ~ProgressBar() {
    if (on_ && drawn_ >= 0) std::fputc('\n', stderr);
  }
  void Update(uint64_t done, uint64_t total) {
    if (!on_ || total == 0) return;
    // Redraws only when the whole percentage changes: 3 MiB done of 8 MiB gives pct 37 and filled
    // 37 * 40 / 100 = 14, so 14 '#' then 26 spaces; further calls at 37% return early.
    const int pct = int(done * 100 / total);
    if (pct == drawn_) return;
    drawn_ = pct;
    const int width = 40, filled = pct * width / 100;
    // %.*s takes `filled` characters from the 40-'#' literal and %*s pads with width - filled
    // spaces; \r returns to the line start so each draw overwrites the last.
    std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", label_.c_str(), filled,
                 "########################################", width - filled, "", pct);
    std::fflush(stderr);
  }
  // The callback captures this, so the ProgressBar must outlive every call made through it.
  ProgressFn Fn() {
    return [this](uint64_t d, uint64_t t) { Update(d, t); };
  }

 private:
  std::string label_;
  bool on_;
  int drawn_ = -1;
};

// Splits an archive path into the folder (ending in '/') and the name.
void SplitArchivePath(const std::string& path, std::string& dir, std::string& name) {
  // "data/GRP.MPX" gives "data/" and "GRP.MPX"; "GRP.MPX" gives an empty folder; "data/" gives an
  // empty name, which OpenArchiveFromArgs rejects.
  const size_t slash = path.rfind('/');
  dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The 12-byte name field need not end in a NUL; strnlen caps the length at 12.
std::string EntryName(const MpxEntry& e) { return std::string(e.name, strnlen(e.name, 12)); }

bool OpenArchiveFromArgs(const char* cmd, const std::string& path, CArchive& archive) {
  std::string dir, name;
  SplitArchivePath(path, dir, name);
  if (name.empty()) {
    std::fprintf(stderr, "velka %s: \"%s\" names a folder, not an archive file\n", cmd, path.c_str());
    return false;
  }
  struct stat st;
  // A missing path, or one that is not a regular file, is reported here, so archive.Open is
  // reached only for an existing file.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "velka %s: %s: no such archive file\n", cmd, path.c_str());
    return false;
  }
  // Open takes the folder and the file name separately, hence the split above.
  if (!archive.Open(dir, name)) {
    std::fprintf(stderr, "velka %s: %s\n", cmd, archive.OpenError().c_str());
    return false;
  }
  return true;
}

const char* KindName(uint8_t kind) {
  // Any kind other than plain or enciphered prints as absent.
  return kind == kMpxPlain ? "plain" : kind == kMpxEnciphered ? "enciphered" : "absent";
}

// The member name of a file on disk: its UTF-8 file name as CP932.
bool MemberNameOf(const fs::path& file, std::string& name) {
  std::string error;
  if (!tools::PackedNameOf(file, name, error)) {
    std::fprintf(stderr, "velka pack: %s: %s\n", file.string().c_str(), error.c_str());
    return false;
  }
  return true;
}

int RunPack(int argc, char** argv) {
  Options o;
  // Exit status 64 marks a usage error throughout these commands; 1 marks a failure in the work
  // itself.
  if (!ParseOptions("pack", argc, argv, true, true, o)) return 64;
  if (o.help || o.output.empty() || o.args.empty()) {
    std::fprintf(o.help ? stdout : stderr,
                 "usage: velka pack [--encipher] [--key FILE] [--program velka2|velkasys]\n"
                 "                  [--part N] -o ARCHIVE INPUT...\n"
                 "Packs files into an MPX archive. An INPUT folder adds every file in it\n"
                 "(sorted by name, subfolders are not entered). Member names are the file\n"
                 "names (at most 12 bytes in Shift-JIS, unique ignoring case).\n"
                 "  --encipher  encipher the archive with the key (padded to 8 bytes)\n"
                 "  --key FILE  key file instead of the program's built-in key\n"
                 "  --program   whose built-in key to use (default velka2)\n"
                 "  --part N    write the part file ARCHIVE<N> (digit 0 to 9)\n");
    return o.help ? 0 : 64;
  }
  MpxWriter writer;
  std::string error;
  for (const std::string& input : o.args) {
    std::error_code ec;
    std::vector<fs::path> files;
    // A folder contributes only its regular files, without recursion; any other input, even a path
    // that does not exist, is handed to MemberNameOf and AddFile.
    if (fs::is_directory(input, ec)) {
      for (const auto& ent : fs::directory_iterator(input, ec)) {
        if (ent.is_regular_file(ec)) files.push_back(ent.path());
      }
      // Errors from the directory iteration accumulate in ec and are checked once after the loop.
      if (ec) {
        std::fprintf(stderr, "velka pack: %s: %s\n", input.c_str(), ec.message().c_str());
        return 1;
      }
      // Sorting by path fixes the member order within a folder; the inputs themselves keep
      // command-line order.
      std::sort(files.begin(), files.end());
    } else {
      files.push_back(input);
    }
    for (const fs::path& f : files) {
      std::string name;
      if (!MemberNameOf(f, name)) return 1;
      if (!writer.AddFile(name, f.string(), error)) {
        std::fprintf(stderr, "velka pack: %s: %s\n", f.string().c_str(), error.c_str());
        return 1;
      }
    }
  }
  std::vector<uint8_t> key;
  KeySchedules keys;
  // The key is loaded only for --encipher, so a --key file given without it is never read.
  if (o.encipher) {
    if (!SelectKey("pack", o, key)) return 1;
    keys.SetKey(key);
  }
  // With --part the digit is appended to the output name: -o GRP.MPX --part 3 writes GRP.MPX3.
  const std::string out = o.part >= 0 ? o.output + char('0' + o.part) : o.output;
  // DataSize is the progress total, so the bar appears only when the packed data reaches 4 MiB.
  ProgressBar bar("packing " + out, writer.DataSize());
  if (!writer.Write(out, o.encipher ? &keys : nullptr, error, bar.Fn())) {
    std::fprintf(stderr, "velka pack: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int RunList(int argc, char** argv) {
  Options o;
  if (!ParseOptions("list", argc, argv, false, false, o)) return 64;
  if (o.help || o.args.size() != 1) {
    std::fprintf(o.help ? stdout : stderr,
                 "usage: velka list [--key FILE] [--program velka2|velkasys] ARCHIVE\n"
                 "Lists the members of an archive with its part files merged: name,\n"
                 "offset, size and the file that holds each (base or part digit).\n");
    return o.help ? 0 : 64;
  }
  std::vector<uint8_t> key;
  // A key is selected even for plain archives, since any base or part file may be enciphered.
  if (!SelectKey("list", o, key)) return 1;
  CBlockCache cache(key);
  CArchive archive(cache);
  if (!OpenArchiveFromArgs("list", o.args[0], archive)) return 1;
  // File index 0 is the base file and 1 to kMpxPartCount the parts; the bound is inclusive so the
  // last part is reported.
  for (int f = 0; f <= kMpxPartCount; ++f) {
    if (archive.FileKind(f) == kMpxAbsent) continue;
    std::printf("# %s: %s\n", Cp932ToUtf8(archive.PartPath(f)).c_str(), KindName(archive.FileKind(f)));
  }
  std::printf("%-14s %10s %10s %s\n", "name", "offset", "size", "part");
  for (size_t i = 0; i < archive.Entries().size(); ++i) {
    const MpxEntry& e = archive.Entries()[i];
    // Entry part 0 is the base; part p is the part file with digit p - 1, so part 4 prints "3".
    std::string part = e.part == 0 ? "base" : std::to_string(e.part - 1);
    // A damaged member is listed with the bytes its file holds.
    if (const MpxDamage* d = archive.DamageOf(i))
      part += " (damaged: the index says " + std::to_string(d->indexedSize) + " bytes)";
    std::printf("%-14s %10u %10u %s\n", Cp932ToUtf8(EntryName(e)).c_str(), e.offset, e.size, part.c_str());
  }
  // Opening the archive has logged each damaged member on standard error.
  return archive.Damage().empty() ? 0 : 1;
}

int RunUnpack(int argc, char** argv) {
  Options o;
  if (!ParseOptions("unpack", argc, argv, true, false, o)) return 64;
  if (o.help || o.args.empty()) {
    std::fprintf(o.help ? stdout : stderr,
                 "usage: velka unpack [--key FILE] [--program velka2|velkasys] [-o DIR]\n"
                 "                    ARCHIVE [MEMBER...]\n"
                 "Extracts members (all when none is named) into DIR (default: the\n"
                 "current folder), deciphering enciphered files; names become UTF-8.\n");
    return o.help ? 0 : 64;
  }
  std::vector<uint8_t> key;
  if (!SelectKey("unpack", o, key)) return 1;
  CBlockCache cache(key);
  CArchive archive(cache);
  if (!OpenArchiveFromArgs("unpack", o.args[0], archive)) return 1;
  std::vector<std::string> wanted;
  if (o.args.size() > 1) {
    // Named members arrive as UTF-8 and are converted to CP932 to match the archive's names; with
    // none named, every entry is extracted in index order.
    for (size_t i = 1; i < o.args.size(); ++i) wanted.push_back(Utf8ToCp932(o.args[i]));
  } else {
    for (const MpxEntry& e : archive.Entries()) wanted.push_back(EntryName(e));
  }
  const fs::path outDir = o.output.empty() ? fs::path(".") : fs::path(o.output);
  std::error_code ec;
  fs::create_directories(outDir, ec);
  uint64_t total = 0;
  for (const MpxEntry& e : archive.Entries()) total += e.size;
  ProgressBar bar("unpacking", total);
  uint64_t done = 0;
  // Members are copied through this 64 KiB buffer, so a member of any size needs only this much
  // memory.
  std::vector<uint8_t> buf(1 << 16);
  int status = 0;
  for (const std::string& name : wanted) {
    const std::string shown = Cp932ToUtf8(name);
    // A name that IsPlainMemberName rejects is skipped with status 1 instead of being written;
    // later members still go on, as they do after a missing member.
    if (!IsPlainMemberName(name)) {
      std::fprintf(stderr, "velka unpack: member \"%s\" would leave the output folder; skipped\n",
                   shown.c_str());
      status = 1;
      continue;
    }
    if (!archive.OpenMember(name, true)) {
      std::fprintf(stderr, "velka unpack: %s: no member \"%s\"\n", o.args[0].c_str(), shown.c_str());
      status = 1;
      continue;
    }
    const fs::path target = outDir / shown;
    // Failing to create an output file stops the whole unpack at once, unlike a skipped or missing
    // member.
    FILE* f = std::fopen(target.c_str(), "wb");
    if (!f) {
      std::fprintf(stderr, "velka unpack: %s: cannot create: %s\n", target.c_str(), std::strerror(errno));
      return 1;
    }
    uint32_t left = archive.GetSize();
    const uint32_t size = left;
    while (left > 0) {
      const uint32_t want = std::min<uint32_t>(left, uint32_t(buf.size()));
      const uint32_t got = archive.Read(buf.data(), want);
      if (got > 0 && std::fwrite(buf.data(), 1, got, f) != got) {
        std::fprintf(stderr, "velka unpack: %s: write failed: %s\n", target.c_str(), std::strerror(errno));
        std::fclose(f);
        return 1;
      }
      // A short read ends this member: with size 100000, one full 65536-byte chunk leaves 34464,
      // and if the next read returns 10000 the message gives offset 100000 - 34464 + 10000 =
      // 75536.
      if (got < want) {
        std::fprintf(stderr, "velka unpack: %s: member \"%s\" is cut short at offset %u of %u\n",
                     o.args[0].c_str(), shown.c_str(), size - left + got, size);
        status = 1;
        break;
      }
      left -= got;
      done += got;
      bar.Update(done, total);
    }
    // Buffered data may only fail to reach the file at fclose, so its result is checked like
    // fwrite's.
    if (std::fclose(f) != 0) {
      std::fprintf(stderr, "velka unpack: %s: write failed: %s\n", target.c_str(), std::strerror(errno));
      return 1;
    }
    // A damaged member is extracted as far as its file holds it.
    if (const MpxDamage* d = archive.DamageOf(size_t(archive.CurrentIndex()))) {
      std::fprintf(stderr, "velka unpack: %s: member \"%s\" is damaged; extracted %u of %u bytes\n",
                   o.args[0].c_str(), shown.c_str(), d->heldSize, d->indexedSize);
      status = 1;
    }
    // CurrentIndex above is read while the member is still open; CloseMember then ends it before
    // the next OpenMember.
    archive.CloseMember();
  }
  // 0 only when every wanted member was extracted whole.
  return status;
}

// Shared by encipher and decipher; only the command name and the direction flag differ.
int CipherCommand(const char* cmd, bool encipher, int argc, char** argv) {
  Options o;
  if (!ParseOptions(cmd, argc, argv, true, false, o)) return 64;
  if (o.help || o.args.size() != 1 || o.output.empty()) {
    std::fprintf(o.help ? stdout : stderr,
                 "usage: velka %s [--key FILE] [--program velka2|velkasys] INPUT -o OUTPUT\n"
                 "%s a whole file in 2048-byte blocks with the archive key.%s\n",
                 cmd, encipher ? "Enciphers" : "Deciphers",
                 encipher ? "\nThe output is padded with zero bytes to a multiple of 8." : "");
    return o.help ? 0 : 64;
  }
  std::vector<uint8_t> key;
  if (!SelectKey(cmd, o, key)) return 1;
  KeySchedules keys(key);
  struct stat st;
  // When stat fails the total is 0, which keeps the progress bar off.
  const uint64_t size = ::stat(o.args[0].c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
  ProgressBar bar(std::string(encipher ? "enciphering " : "deciphering ") + o.args[0], size);
  std::string error;
  if (!EncipherFile(o.args[0], o.output, keys, encipher, error, bar.Fn())) {
    std::fprintf(stderr, "velka %s: %s\n", cmd, error.c_str());
    return 1;
  }
  return 0;
}

int RunEncipher(int argc, char** argv) { return CipherCommand("encipher", true, argc, argv); }
int RunDecipher(int argc, char** argv) { return CipherCommand("decipher", false, argc, argv); }

}  // namespace
}  // namespace velka

// These global entry points match the declarations in commands.h and forward into this file's
// unnamed namespace.
int CmdPack(int argc, char** argv) { return velka::RunPack(argc, argv); }
int CmdList(int argc, char** argv) { return velka::RunList(argc, argv); }
int CmdUnpack(int argc, char** argv) { return velka::RunUnpack(argc, argv); }
int CmdEncipher(int argc, char** argv) { return velka::RunEncipher(argc, argv); }
int CmdDecipher(int argc, char** argv) { return velka::RunDecipher(argc, argv); }
