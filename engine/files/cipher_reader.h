#pragma once
// The reader of enciphered archive files: delivers the deciphered bytes of a
// file enciphered as a whole in 2048-byte blocks, through the shared block
// cache.
#include <cstdint>
#include <string>

#include "engine/files/block_cache.h"
#include "engine/files/file_reader.h"

namespace velka {

class CCipherFileReader final : public CFileReader {
 public:
  explicit CCipherFileReader(CBlockCache& cache) : cache_(cache) {}
  ~CCipherFileReader() override;
  CCipherFileReader(const CCipherFileReader&) = delete;
  CCipherFileReader& operator=(const CCipherFileReader&) = delete;

  // Remembers `path` as the cache key of the file's blocks.
  bool Open(const std::string& path) override;
  void Close() override;
  // Stops at the end of the file; a block that cannot be read ends the read.
  uint32_t Read(void* buffer, uint32_t count) override;
  // Origin 0 sets the position (a negative offset gives 0), 1 moves it, 2 sets
  // it to size + offset; another origin leaves it. No clamp to the file size:
  // the position is unsigned, so it never names a negative block.
  uint32_t Seek(int32_t offset, int origin) override;
  uint32_t GetSize() override { return fd_ >= 0 ? size_ : 0; }

 private:
  CBlockCache& cache_;
  int fd_ = -1;
  std::string path_;
  uint32_t position_ = 0;
  uint32_t size_ = 0;
};

}  // namespace velka
