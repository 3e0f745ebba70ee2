#pragma once
// MPX archives: the six archives through which every piece of game data is
// read. An archive is an MPX file in the base directory (plain or enciphered),
// extended by up to ten part files "<name>0" to "<name>9" that add or replace
// members, or, when no such file exists, a folder of loose files of that name.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.h"
#include "engine/files/block_cache.h"
#include "engine/files/file_reader.h"

namespace velka {

// The archive table, in start-up order.
enum ArchiveId : int {
  kArchiveSnr = 0,
  kArchiveGrp = 1,
  kArchiveBgm = 2,
  kArchiveVoice = 3,
  kArchiveSe = 4,
  kArchiveData = 5,
  kArchiveCount = 6,
};
// "SNR", "GRP", "BGM", "VOICE", "SE", "DATA".
const char* ArchiveName(int id);

// One member as the archive index lists it.
struct MpxEntry {
  char name[12];    // as stored, zero-padded, not terminated when 12 long
  uint32_t offset;  // of the member's first byte in its file
  uint32_t size;
  int32_t part;  // 0 the base file, 1 to 10 the part files "0" to "9"
};

// MPX file layout.
constexpr char kMpxMagic[6] = {'S', 'M', '2', 'M', 'P', 'X'};
constexpr uint32_t kMpxHeaderSize = 32;
constexpr uint32_t kMpxEntrySize = 20;
constexpr int kMpxPartCount = 10;

// Kinds of the files of an archive.
enum MpxFileKind : uint8_t { kMpxPlain = 0, kMpxEnciphered = 1, kMpxAbsent = 2 };

// Error codes of archive failures (text 30003 with the archive name, text
// 30004 with the member name).
constexpr uint32_t kArchiveInitErrorCode = error_origin::kArchives | 1;
constexpr uint32_t kMemberOpenErrorCode = error_origin::kArchives;

// A member whose index entry reaches past the end of its file. The archive
// still opens: the member's size is cut to the bytes the file holds.
struct MpxDamage {
  int32_t part;          // as in MpxEntry
  std::string name;      // as stored (CP932), without its zero padding
  uint32_t offset;       // as in MpxEntry (at most the file size)
  uint32_t indexedSize;  // what the index says
  uint32_t heldSize;     // what the file holds from the offset on
  std::string message;   // UTF-8, names the file, the entry and both sizes
};

// ASCII-case-insensitive comparison of at most 12 bytes, ending at the first
// zero byte: how requested names find index entries.
bool MpxNameMatches(std::string_view requested, const char (&stored)[12]);

class CArchive {
 public:
  explicit CArchive(CBlockCache& cache);
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  // Builds the archive `name` from its files in `baseDir` (CP932, ends in '/').
  // False when the base file exists but is not an MPX archive, or an index
  // (the base's or a part's) cannot be read or lies beyond its file. A member
  // reaching past the end of its file does not stop the archive: its size is
  // cut to what the file holds, and it is logged once and listed in Damage().
  bool Open(std::string_view baseDir, std::string_view name);
  // Makes `name` the current member, positioned at its first byte; closes the
  // previous member first. On failure, unless `quiet`, the failure reporter is
  // told the requested name (text 30004); the archive is left with no member.
  bool OpenMember(std::string_view name, bool quiet = true);
  // Reads from the current position of the member's file; does not stop at the
  // member's end. No open member: 0.
  uint32_t Read(void* buffer, uint32_t count);
  // Origin 0 from the member's start, 1 from the current position, 2 from the
  // member's end (a positive offset counts as 0); in folder mode the loose
  // file's own seek. Returns the position relative to the member's start.
  // No open member: 0.
  uint32_t Seek(int32_t offset, int origin);
  // The member's size. No open member: 0.
  uint32_t GetSize();
  void CloseMember();
  // CloseMember, then forgets the index.
  void Release();

  // Called with the requested name when a non-quiet OpenMember fails; the
  // engine shows error 30004 through it.
  void SetFailureReporter(std::function<void(std::string_view name)> reporter) {
    reporter_ = std::move(reporter);
  }

  // Inspection (toolkit, tests).
  bool IsFolderMode() const { return folderMode_; }
  bool HasOpenMember() const { return reader_ != nullptr; }
  const std::vector<MpxEntry>& Entries() const { return entries_; }
  uint8_t FileKind(int file) const { return kinds_[file]; }  // 0 base, 1..10 parts
  const std::string& BasePath() const { return basePath_; }
  // Why the last Open failed (UTF-8, names the file and the offset).
  const std::string& OpenError() const { return openError_; }
  // Members cut short by the end of their file, in the order found.
  const std::vector<MpxDamage>& Damage() const { return damage_; }
  // The damage record of Entries()[entry], or null when that member is whole.
  const MpxDamage* DamageOf(size_t entry) const;
  // The index in Entries() of the open member; -1 in folder mode or with none.
  int CurrentIndex() const { return current_; }
  // Path of the file holding `part` (0 the base file).
  const std::string& PartPath(int part) const;

 private:
  std::unique_ptr<CFileReader> MakeReader(uint8_t kind);
  uint8_t Classify(const std::string& path);
  // Reads an index into `out`; `outDamage` gets, per entry, its index in
  // damage_ or -1.
  bool ReadIndex(CFileReader& reader, const std::string& path, int32_t part, std::vector<MpxEntry>& out,
                 std::vector<int32_t>& outDamage);
  bool Fail(std::string_view name, bool quiet);

  CBlockCache& cache_;
  std::string basePath_;
  std::array<std::string, kMpxPartCount> partPaths_;
  std::array<uint8_t, kMpxPartCount + 1> kinds_{};
  // An archive file with an empty index is an archive with no members; folder
  // mode is its own state.
  bool folderMode_ = false;
  std::vector<MpxEntry> entries_;
  std::unique_ptr<CFileReader> reader_;
  int current_ = -1;
  std::function<void(std::string_view)> reporter_;
  std::string openError_;
  std::vector<MpxDamage> damage_;
  std::vector<int32_t> entryDamage_;  // per entry: its index in damage_, or -1
};

// The six archives of the engine, all sharing one block cache.
using ArchiveArray = std::array<CArchive, kArchiveCount>;
ArchiveArray MakeArchives(CBlockCache& cache);

}  // namespace velka
