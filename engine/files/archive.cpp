/*
 * Reads game data from MPX archives: a base file, optionally extended by part files, or a folder
 * of loose files when the base path cannot be opened as a file. Open checks each file's magic,
 * first as stored and then through the cipher reader, then reads the base index and merges each
 * part's index into it by case-insensitive name. OpenMember looks a name up in that merged index,
 * opens a new reader on the entry's file and seeks to the member's first byte. Read, Seek and
 * GetSize then work relative to the member. Index entries that reach past their file's end are cut
 * short and recorded in damage_, with entryDamage_ running parallel to entries_.
 */
#include "engine/files/archive.h"

#include <algorithm>
#include <cstring>

#include "engine/core/byte_io.h"
#include "engine/core/log.h"
#include "engine/core/sjis.h"
#include "engine/files/cipher_reader.h"

namespace velka {
namespace {

// The order follows ArchiveId, which ArchiveName indexes by.
constexpr const char* kArchiveNames[kArchiveCount] = {"SNR", "GRP", "BGM", "VOICE", "SE", "DATA"};

// Damaged index entries logged one by one per file; the rest are counted.
constexpr size_t kLoggedDamage = 8;

// Only ASCII 'a' to 'z' are folded; every other byte compares as it is.
uint8_t FoldAscii(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; }

}  // namespace

const char* ArchiveName(int id) { return id >= 0 && id < kArchiveCount ? kArchiveNames[id] : ""; }

// Beyond its length, the requested name counts as zero bytes. The first zero in it ends the match,
// and since the folded bytes are equal there, the stored byte is zero too. For example, "abc"
// matches stored "ABC\0..." at byte 3, while "ab" fails against "abc" at byte 2. A 12-byte stored
// name with no terminator matches after all 12 bytes are equal.
bool MpxNameMatches(std::string_view requested, const char (&stored)[12]) {
  for (size_t i = 0; i < 12; ++i) {
    const uint8_t a = i < requested.size() ? uint8_t(requested[i]) : 0;
    const uint8_t b = uint8_t(stored[i]);
    if (FoldAscii(a) != FoldAscii(b)) return false;
    if (a == 0) return true;
  }
  return true;
}

CArchive::CArchive(CBlockCache& cache) : cache_(cache) { kinds_.fill(kMpxAbsent); }

CArchive::~CArchive() { CloseMember(); }

const std::string& CArchive::PartPath(int part) const {
  // Part k is partPaths_[k - 1], the name followed by digit k - 1: part 3 of "GRP" is "GRP2". Part
  // 0 and out-of-range parts give the base path.
  return part <= 0 || part > kMpxPartCount ? basePath_ : partPaths_[part - 1];
}

std::unique_ptr<CFileReader> CArchive::MakeReader(uint8_t kind) {
  // Cipher readers share the engine's block cache; every other kind gets a plain reader.
  if (kind == kMpxEnciphered) return std::make_unique<CCipherFileReader>(cache_);
  return std::make_unique<CPlainFileReader>();
}

uint8_t CArchive::Classify(const std::string& path) {
  char magic[6];
  {
    // The plain reader is scoped so its file is closed before the cipher reader opens the same
    // path.
    CPlainFileReader plain;
    if (!plain.Open(path)) return kMpxAbsent;
    if (plain.Read(magic, 6) == 6 && std::memcmp(magic, kMpxMagic, 6) == 0) return kMpxPlain;
  }
  CCipherFileReader cipher(cache_);
  if (!cipher.Open(path)) return kMpxAbsent;
  if (cipher.Read(magic, 6) == 6 && std::memcmp(magic, kMpxMagic, 6) == 0) return kMpxEnciphered;
  return kMpxAbsent;
}

bool CArchive::ReadIndex(CFileReader& reader, const std::string& path, int32_t part,
                         std::vector<MpxEntry>& out, std::vector<int32_t>& outDamage) {
  const std::string file = Cp932ToUtf8(path);
  uint8_t header[kMpxHeaderSize];
  if (reader.Read(header, kMpxHeaderSize) != kMpxHeaderSize) {
    openError_ = file + ": the header (32 bytes at offset 0) is cut short";
    return false;
  }
  // The header carries the entry count at offset 8; each entry is a 12-byte name followed by
  // offset and size.
  const int32_t count = int32_t(LoadLe32(header + 8));
  // The count is checked against the file before anything is allocated: an
  // index cannot hold more entries than the file has room for.
  const uint64_t fileSize = reader.GetSize();
  // For example, a 72-byte file has room for (72 - 32) / 20 = 2 entries, so a count of 3 is
  // refused. A negative count is refused before any cast.
  if (count < 0 || fileSize < kMpxHeaderSize ||
      uint64_t(count) > (fileSize - kMpxHeaderSize) / kMpxEntrySize) {
    openError_ = file + ": the entry count at offset 8 (" + std::to_string(count) +
                 ") does not fit in the file (" + std::to_string(fileSize) + " bytes)";
    return false;
  }
  std::vector<uint8_t> raw(size_t(count) * kMpxEntrySize);
  if (count > 0 && reader.Read(raw.data(), uint32_t(raw.size())) != raw.size()) {
    openError_ = file + ": the index at offset 32 is cut short";
    return false;
  }
  out.assign(size_t(count), MpxEntry{});
  outDamage.assign(size_t(count), -1);
  size_t damaged = 0;
  ByteReader index(raw);
  for (int32_t i = 0; i < count; ++i) {
    MpxEntry& e = out[size_t(i)];
    index.CopyTo(reinterpret_cast<uint8_t*>(e.name), 12);
    e.offset = index.U32();
    e.size = index.U32();
    e.part = part;
    // A member reaching past the end of its file keeps only the bytes that
    // are there: one damaged member must not stop the game, which may never
    // read it.
    if (uint64_t(e.offset) + e.size > fileSize) {
      // The sum is taken in 64 bits, so offset + size cannot wrap. For a 1000-byte file, an entry
      // at 900 with size 300 keeps 100 bytes; an entry at 1200 is moved to 1000 and keeps 0.
      const uint32_t held = e.offset >= fileSize ? 0 : uint32_t(fileSize - e.offset);
      const std::string name(e.name, strnlen(e.name, 12));
      std::string message = file + ": index entry " + std::to_string(i) + " at offset " +
                            std::to_string(kMpxHeaderSize + uint64_t(i) * kMpxEntrySize) + " (\"" +
                            Cp932ToUtf8(name) + "\", " + std::to_string(e.size) + " bytes at offset " +
                            std::to_string(e.offset) + ") reaches past the end of the file (" +
                            std::to_string(fileSize) + " bytes); only " + std::to_string(held) +
                            " bytes are there";
      // Each is logged once; a file full of them gets a count after the first few.
      if (++damaged <= kLoggedDamage) LogDiag("archive: %s", message.c_str());
      // A member that starts past the end is an empty one at the end.
      e.offset = uint32_t(std::min<uint64_t>(e.offset, fileSize));
      // The record's index is taken before push_back so it names the new record. e.size is cut
      // only after the record stores the indexed size.
      outDamage[size_t(i)] = int32_t(damage_.size());
      damage_.push_back(MpxDamage{part, name, e.offset, e.size, held, std::move(message)});
      e.size = held;
    }
  }
  if (damaged > kLoggedDamage)
    LogDiag("archive: %s: %zu more index entries reach past the end of the file", file.c_str(),
            damaged - kLoggedDamage);
  return true;
}

const MpxDamage* CArchive::DamageOf(size_t entry) const {
  if (entry >= entryDamage_.size() || entryDamage_[entry] < 0) return nullptr;
  return &damage_[size_t(entryDamage_[entry])];
}

bool CArchive::Open(std::string_view baseDir, std::string_view name) {
  // Every piece of state is reset first, so reopening an archive carries nothing over.
  CloseMember();
  entries_.clear();
  kinds_.fill(kMpxAbsent);
  folderMode_ = false;
  openError_.clear();
  damage_.clear();
  entryDamage_.clear();
  basePath_ = std::string(baseDir) + std::string(name);
  for (int i = 0; i < kMpxPartCount; ++i) partPaths_[i] = basePath_ + char('0' + i);

  {
    CPlainFileReader probe;
    if (!probe.Open(basePath_)) {
      // No archive file (or a folder of that name): members are loose files.
      folderMode_ = true;
      basePath_ += '/';
      return true;
    }
  }
  // The base and all ten parts are classified up front; kinds_[0] is the base.
  for (int f = 0; f <= kMpxPartCount; ++f) kinds_[f] = Classify(PartPath(f));
  if (kinds_[0] == kMpxAbsent) {
    openError_ = Cp932ToUtf8(basePath_) +
                 ": not an MPX archive (no \"SM2MPX\" at offset 0, neither as stored nor "
                 "deciphered with the archive key)";
    return false;
  }

  {
    auto reader = MakeReader(kinds_[0]);
    if (!reader->Open(basePath_) || !ReadIndex(*reader, basePath_, 0, entries_, entryDamage_)) {
      // A message set by ReadIndex is kept; only a bare open failure gets the generic one.
      if (openError_.empty()) openError_ = Cp932ToUtf8(basePath_) + ": cannot be opened";
      entries_.clear();
      entryDamage_.clear();
      return false;
    }
  }
  for (int part = 1; part <= kMpxPartCount; ++part) {
    if (kinds_[part] == kMpxAbsent) continue;
    auto reader = MakeReader(kinds_[part]);
    // A part that classified but cannot be reopened is skipped, but a part with an unreadable
    // index fails the whole Open.
    if (!reader->Open(PartPath(part))) continue;
    std::vector<MpxEntry> added;
    std::vector<int32_t> addedDamage;
    if (!ReadIndex(*reader, PartPath(part), part, added, addedDamage)) return false;
    // A member in several files is read from the highest-numbered part that
    // holds it; the first entry of that name keeps its stored name.
    for (size_t i = 0; i < added.size(); ++i) {
      const MpxEntry& a = added[i];
      auto same = std::find_if(entries_.begin(), entries_.end(), [&](const MpxEntry& e) {
        return MpxNameMatches(std::string_view(a.name, strnlen(a.name, 12)), e.name);
      });
      if (same != entries_.end()) {
        same->offset = a.offset;
        same->size = a.size;
        same->part = a.part;
        // The damage link follows the replacement, so a damaged base entry replaced by a whole
        // part entry gets -1 while its record stays in Damage().
        entryDamage_[size_t(same - entries_.begin())] = addedDamage[i];
      } else {
        entries_.push_back(a);
        entryDamage_.push_back(addedDamage[i]);
      }
    }
  }
  return true;
}

bool CArchive::Fail(std::string_view name, bool quiet) {
  // The reporter is told only when not quiet and one is set. The member is always closed, and the
  // false result lets callers return this call directly.
  if (!quiet && reporter_) reporter_(name);
  CloseMember();
  return false;
}

bool CArchive::OpenMember(std::string_view name, bool quiet) {
  CloseMember();
  // Names from scripts and data may carry their zero padding.
  name = name.substr(0, std::min(name.size(), name.find('\0')));
  if (folderMode_) {
    // A loose file may lie in a subfolder, never outside the archive's folder.
    const auto path = LooseMemberPath(name);
    // A name refused by LooseMemberPath is logged and treated as a failed open.
    if (!path) {
      LogDiag(
          "member name \"%s\" refused: an absolute name, or an empty, \".\" or \"..\" "
          "component, could leave the folder %s",
          Cp932ToUtf8(name).c_str(), Cp932ToUtf8(basePath_).c_str());
      return Fail(name, quiet);
    }
    auto reader = std::make_unique<CPlainFileReader>();
    if (!reader->Open(basePath_ + *path)) return Fail(name, quiet);
    // current_ stays -1, so Seek and GetSize use the loose file's own.
    reader_ = std::move(reader);
    return true;
  }
  int index = -1;
  for (size_t i = 0; i < entries_.size(); ++i) {
    // The first matching entry wins.
    if (MpxNameMatches(name, entries_[i].name)) {
      index = int(i);
      break;
    }
  }
  if (index < 0) return Fail(name, quiet);
  const MpxEntry& e = entries_[size_t(index)];
  // Guards the part number before it indexes kinds_.
  if (e.part < 0 || e.part > kMpxPartCount) return Fail(name, quiet);
  auto reader = MakeReader(kinds_[size_t(e.part)]);
  if (!reader->Open(PartPath(e.part))) return Fail(name, quiet);
  reader_ = std::move(reader);
  current_ = index;
  // current_ is set before the seek so that a failure passes through Fail and resets it; the seek
  // must land exactly on the member's offset.
  if (reader_->Seek(int32_t(e.offset), 0) != e.offset) return Fail(name, quiet);
  return true;
}

uint32_t CArchive::Read(void* buffer, uint32_t count) { return reader_ ? reader_->Read(buffer, count) : 0; }

uint32_t CArchive::Seek(int32_t offset, int origin) {
  if (!reader_) return 0;
  if (current_ < 0) return reader_->Seek(offset, origin);  // a loose file
  const MpxEntry& e = entries_[size_t(current_)];
  switch (origin) {
    case 0:
      // For a member at file offset 1000 with size 200: Seek(50, 0) moves to 1050 and returns 50;
      // Seek(-20, 2) moves to 1180 and returns 180; Seek(30, 2) clamps 30 to 0 and returns 200.
      return reader_->Seek(int32_t(e.offset + uint32_t(offset)), 0) - e.offset;
    case 1:
      return reader_->Seek(offset, 1) - e.offset;
    case 2:
      return reader_->Seek(int32_t(e.offset + e.size + uint32_t(std::min(offset, 0))), 0) - e.offset;
    default:
      // Any other origin leaves the position unchanged and reports it.
      return reader_->Seek(0, 1) - e.offset;
  }
}

uint32_t CArchive::GetSize() {
  if (!reader_) return 0;
  if (current_ < 0) return reader_->GetSize();
  // For a damaged member, this is the size already cut to what its file holds.
  return entries_[size_t(current_)].size;
}

void CArchive::CloseMember() {
  reader_.reset();
  current_ = -1;
}

void CArchive::Release() {
  CloseMember();
  damage_.clear();
  entryDamage_.clear();
  entries_.clear();
  // shrink_to_fit frees the index memory; the paths, file kinds and folder mode are kept.
  entries_.shrink_to_fit();
}

ArchiveArray MakeArchives(CBlockCache& cache) {
  // CArchive cannot be copied, so the elements are built in place from prvalues, all sharing the
  // one block cache.
  return ArchiveArray{CArchive(cache), CArchive(cache), CArchive(cache),
                      CArchive(cache), CArchive(cache), CArchive(cache)};
}

}  // namespace velka
