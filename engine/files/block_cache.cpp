/*
 * Keeps 128 slots of deciphered 2048-byte blocks, keyed by path and block number, with a doubly
 * linked recency list threaded through the slots' index fields: head_ is the least recently used
 * slot and tail_ the most recent. Read splits the position into a block and an offset, finds or
 * loads that block, moves its slot to the most recent end and copies bytes out. Load always
 * refills the least recently used slot, deciphering with the schedule that KeySchedules gives for
 * the block number. Every public method takes the one mutex, and the private helpers rely on the
 * caller holding it.
 */
#include "engine/files/block_cache.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace velka {

CBlockCache::CBlockCache(std::span<const uint8_t> key) : slots_(std::make_unique<Slot[]>(kSlotCount)) {
  schedules_.SetKey(key);
  // Linking every slot in index order makes slot 0 the head, so Load always has a slot to take;
  // Find never matches these slots because their paths are empty.
  for (int i = 0; i < kSlotCount; ++i) PushMostRecent(i);
}

CBlockCache::~CBlockCache() = default;

bool CBlockCache::SetCipherKey(std::span<const uint8_t> key) {
  std::lock_guard lock(mutex_);
  if (!schedules_.SetKey(key)) return false;
  // Clearing the paths is enough to forget every block, because Find rejects an empty path; the
  // recency list stays whole for Load.
  for (int i = 0; i < kSlotCount; ++i) slots_[i].path.clear();
  return true;
}

std::vector<uint8_t> CBlockCache::Key() const {
  std::lock_guard lock(mutex_);
  return schedules_.Key();
}

void CBlockCache::Clear() {
  std::lock_guard lock(mutex_);
  for (int i = 0; i < kSlotCount; ++i) slots_[i].path.clear();
}

bool CBlockCache::Holds(const std::string& path, uint32_t block) const {
  std::lock_guard lock(mutex_);
  return Find(path, block) >= 0;
}

uint64_t CBlockCache::BlocksDeciphered() const {
  std::lock_guard lock(mutex_);
  return deciphered_;
}

// Detaches slot i and moves head_ or tail_ when it was at an end; Read pushes it back at once, so
// the list always holds every slot.
void CBlockCache::Unlink(int i) {
  Slot& s = slots_[i];
  if (s.prev >= 0)
    slots_[s.prev].next = s.next;
  else
    head_ = s.next;
  if (s.next >= 0)
    slots_[s.next].prev = s.prev;
  else
    tail_ = s.prev;
  s.prev = s.next = -1;
}

void CBlockCache::PushMostRecent(int i) {
  Slot& s = slots_[i];
  s.prev = tail_;
  s.next = -1;
  if (tail_ >= 0)
    slots_[tail_].next = i;
  else
    head_ = i;
  tail_ = i;
}

int CBlockCache::Find(const std::string& path, uint32_t block) const {
  // Most recent first: a sequential reader finds its block at once.
  for (int i = tail_; i >= 0; i = slots_[i].prev) {
    const Slot& s = slots_[i];
    // Comparing the block number first skips most string comparisons; the empty-path test keeps
    // cleared slots from ever matching.
    if (s.block == block && !s.path.empty() && s.path == path) return i;
  }
  return -1;
}

int CBlockCache::Load(int fd, const std::string& path, uint32_t block) {
  const int i = head_;  // the least recently used slot
  Slot& s = slots_[i];
  // The old path goes first so the slot does not claim its previous block while it is refilled.
  s.path.clear();
  uint8_t in[kCipherBlockSize];
  uint32_t n = 0;
  const off_t start = off_t(block) * kCipherBlockSize;
  // Loops until the block is full or read returns 0 or an error; for a 5000-byte file, block 2
  // starts at 4096 and gets n = 904.
  while (n < kCipherBlockSize) {
    const ssize_t got = ::pread(fd, in + n, kCipherBlockSize - n, start + n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    n += uint32_t(got);
  }
  // The last group of a short block is deciphered whole; what follows the
  // stored bytes is zero so the result never depends on stale memory.
  std::memset(in + n, 0, kCipherBlockSize - n);
  // With n = 0 (past the end or unreadable) nothing is deciphered and valid becomes 0, so Read
  // stops on this slot; it still counts and is cached as an empty block.
  if (n > 0) DecipherBlock(schedules_.Get(block), in, s.data, n);
  ++deciphered_;
  s.path = path;
  s.block = block;
  s.valid = n;
  return i;
}

uint32_t CBlockCache::Read(int fd, const std::string& path, uint32_t& position, void* buffer,
                           uint32_t count) {
  std::lock_guard lock(mutex_);
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint32_t total = 0;
  if (path.empty() || !schedules_.HasKey()) return 0;
  while (count > 0) {
    const uint32_t block = position / kCipherBlockSize;
    const uint32_t offset = position % kCipherBlockSize;
    int i = Find(path, block);
    if (i < 0) i = Load(fd, path, block);
    Slot& s = slots_[i];
    // Moving the slot to the most recent end means it is evicted last.
    Unlink(i);
    PushMostRecent(i);
    // An offset at or past the valid bytes means the end of the file or an unreadable block, so
    // the read returns what it has so far.
    if (offset >= s.valid) break;
    const uint32_t n = std::min(s.valid - offset, count);
    if (n > UINT32_MAX - position) break;  // a 32-bit position ends at 4 GiB
    std::memcpy(out + total, s.data + offset, n);
    position += n;
    total += n;
    count -= n;
  }
  return total;
}

}  // namespace velka
