/*
 * Implements the two byte sources. The archive reader bounds each read by the member size taken
 * when it was made, and keeps the position that the archive's seeks return; the memory reader
 * copies from a span and clamps seeks itself.
 */
#include "engine/audio/member_reader.h"

#include <algorithm>
#include <cstring>

#include "engine/files/archive.h"

namespace velka {

// size_ is read once, from the member that is open now, and it bounds every later read.
ArchiveMemberReader::ArchiveMemberReader(CArchive& archive) : archive_(archive), size_(archive.GetSize()) {}

uint32_t ArchiveMemberReader::Read(void* buffer, uint32_t count) {
  if (pos_ >= size_) return 0;
  // With size 1000, position 990 and count 64, want is 10, so the archive is never asked for bytes
  // past the member.
  const uint32_t want = std::min(count, size_ - pos_);
  const uint32_t got = archive_.Read(buffer, want);
  pos_ += got;
  return got;
}

uint32_t ArchiveMemberReader::Seek(int32_t offset, int origin) {
  pos_ = archive_.Seek(offset, origin);
  return pos_;
}

void ArchiveMemberReader::Close() { archive_.CloseMember(); }

uint32_t MemoryMemberReader::Read(void* buffer, uint32_t count) {
  const uint32_t size = GetSize();
  if (pos_ >= size) return 0;
  const uint32_t n = std::min(count, size - pos_);
  std::memcpy(buffer, bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

uint32_t MemoryMemberReader::Seek(int32_t offset, int origin) {
  // Like a file: the position may move past the end (reads then give 0) but
  // not before the start.
  int64_t base = origin == 0 ? 0 : origin == 2 ? int64_t{GetSize()} : int64_t{pos_};
  // The 64-bit sum cannot wrap. A result below 0 is held at 0: position 5 with offset -9 from the
  // current position gives 0.
  int64_t p = base + offset;
  if (p < 0) p = 0;
  if (p > UINT32_MAX) p = UINT32_MAX;
  pos_ = static_cast<uint32_t>(p);
  return pos_;
}

}  // namespace velka
