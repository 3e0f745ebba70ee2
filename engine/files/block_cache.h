#pragma once
// The process-wide cache of deciphered blocks of enciphered archive files, and
// the archive key that deciphers them. Every enciphered reader shares it; music
// and voice stream on the timer thread while the game thread reads images, so
// each Read holds one lock for its whole duration.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "engine/files/cipher.h"

namespace velka {

class CBlockCache {
 public:
  static constexpr int kSlotCount = 128;

  // `key`: the archive key; its length is the number of bytes before the first
  // zero byte.
  explicit CBlockCache(std::span<const uint8_t> key);
  ~CBlockCache();
  CBlockCache(const CBlockCache&) = delete;
  CBlockCache& operator=(const CBlockCache&) = delete;

  // Replaces the archive key (e.g. one loaded from a key file) and forgets
  // every cached block. False, and nothing changes, for a key of length 0.
  bool SetCipherKey(std::span<const uint8_t> key);
  std::vector<uint8_t> Key() const;

  // Reads `count` deciphered bytes of the file open as `fd` (cached under
  // `path`) from `position` on, through the cache; advances `position` by the
  // bytes delivered and returns their number (short at the end of the file).
  uint32_t Read(int fd, const std::string& path, uint32_t& position, void* buffer, uint32_t count);

  // Empties every slot (the key stays).
  void Clear();

  // For tests and benchmarks: whether a slot holds `block` of `path`, and how
  // many blocks have been read and deciphered since construction.
  bool Holds(const std::string& path, uint32_t block) const;
  uint64_t BlocksDeciphered() const;

 private:
  struct Slot {
    std::string path;  // empty: unused, never matches
    uint32_t block = 0;
    uint32_t valid = 0;
    int prev = -1, next = -1;  // the recency list, least recent first
    uint8_t data[kCipherBlockSize];
  };
  void Unlink(int i);
  void PushMostRecent(int i);
  int Find(const std::string& path, uint32_t block) const;
  int Load(int fd, const std::string& path, uint32_t block);

  mutable std::mutex mutex_;
  std::unique_ptr<Slot[]> slots_;
  int head_ = -1, tail_ = -1;  // least and most recently used
  KeySchedules schedules_;
  uint64_t deciphered_ = 0;
};

}  // namespace velka
