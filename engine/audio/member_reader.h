#pragma once
// Byte sources for the sound decoders: the open member of an archive, or a
// block of memory (tests, fuzzing). Reads stop at the member's end, so a
// decoder or the wave scan never walks into the archive bytes after it.
#include <cstdint>
#include <span>

namespace velka {

class CArchive;

class IMemberReader {
 public:
  virtual ~IMemberReader() = default;
  // Up to `count` bytes from the current position, never past the member's end.
  virtual uint32_t Read(void* buffer, uint32_t count) = 0;
  // Origin 0 from the start, 1 from the current position, 2 from the end.
  // Returns the new position relative to the member's start.
  virtual uint32_t Seek(int32_t offset, int origin) = 0;
  virtual uint32_t GetSize() = 0;
  // Closes the member (the decoder's close callback).
  virtual void Close() {}
};

// The current member of an archive, which must be open when this is made.
class ArchiveMemberReader final : public IMemberReader {
 public:
  explicit ArchiveMemberReader(CArchive& archive);
  uint32_t Read(void* buffer, uint32_t count) override;
  uint32_t Seek(int32_t offset, int origin) override;
  uint32_t GetSize() override { return size_; }
  void Close() override;

 private:
  CArchive& archive_;
  uint32_t size_;
  uint32_t pos_ = 0;  // relative to the member's start; may lie outside it after a wild seek
};

// A member held in memory.
class MemoryMemberReader final : public IMemberReader {
 public:
  explicit MemoryMemberReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint32_t Read(void* buffer, uint32_t count) override;
  uint32_t Seek(int32_t offset, int origin) override;
  uint32_t GetSize() override { return static_cast<uint32_t>(bytes_.size()); }

 private:
  std::span<const uint8_t> bytes_;
  uint32_t pos_ = 0;
};

}  // namespace velka
