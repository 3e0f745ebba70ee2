#pragma once
// The archive cipher: a 64-bit block cipher built like Blowfish (16 rounds,
// the same round function and key expansion) whose P-array and S-boxes start
// from this system's own tables, used in CBC mode with a zero chaining value
// inside each 2048-byte block of a file. Every block has its own key, derived
// from the archive key and the block number, so any block deciphers on its own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace velka {

constexpr uint32_t kCipherBlockSize = 2048;
constexpr size_t kBlockKeySize = 20;  // a SHA-1 digest

// The initial tables (cipher_tables.cpp): 18 P-words, then 4 × 256 S-words.
extern const uint32_t kCipherInitP[18];
extern const uint32_t kCipherInitS[4][256];

// An expanded key: the P-array and S-boxes after key expansion.
struct CipherSchedule {
  uint32_t p[18];
  uint32_t s[4][256];
};

// The length of an archive key: the bytes before its first zero byte.
size_t CipherKeyLength(std::span<const uint8_t> key);

// The key of block `block`: SHA-1 of the archive key rotated left by
// (block mod length) bytes, every byte XORed with the low 8 bits of the block
// number. `key` must not be empty.
void DeriveBlockKey(std::span<const uint8_t> key, uint32_t block, uint8_t out[kBlockKeySize]);

// Blowfish's key expansion over the system's initial tables.
void ExpandCipherKey(std::span<const uint8_t> blockKey, CipherSchedule& out);

// One 8-byte group (two little-endian words, left half first).
void EncipherGroup(const CipherSchedule& k, uint32_t& left, uint32_t& right);
void DecipherGroup(const CipherSchedule& k, uint32_t& left, uint32_t& right);

// Deciphers the first `n` bytes (n ≤ 2048) of one stored block in CBC mode with
// a zero initial chaining value. `in` must hold ceil(n / 8) × 8 readable bytes
// (the last group is deciphered whole; only its first bytes count); `out`
// receives n bytes. `in` and `out` may be the same buffer.
void DecipherBlock(const CipherSchedule& k, const uint8_t* in, uint8_t* out, size_t n);
// The inverse for a block whose length is a multiple of 8.
void EncipherBlock(const CipherSchedule& k, const uint8_t* in, uint8_t* out, size_t n);

// Expanded block keys for one archive key. Block keys repeat: they depend only
// on (block mod key length, block mod 256), that is on block mod
// lcm(length, 256), so each is expanded once and kept (about 4 KiB each, at
// most kMaxSchedules of them, direct-mapped beyond that). Not thread-safe.
class KeySchedules {
 public:
  static constexpr uint32_t kMaxSchedules = 4096;

  KeySchedules() = default;
  explicit KeySchedules(std::span<const uint8_t> key) { SetKey(key); }
  // The key is truncated at its first zero byte; false (nothing changes) when
  // that leaves it empty.
  bool SetKey(std::span<const uint8_t> key);
  const std::vector<uint8_t>& Key() const { return key_; }
  bool HasKey() const { return !key_.empty(); }
  // The expanded key of `block`. Requires HasKey().
  const CipherSchedule& Get(uint32_t block);
  uint64_t Expansions() const { return expansions_; }

 private:
  struct Entry {
    uint32_t tag = 0;
    std::unique_ptr<CipherSchedule> schedule;
  };
  std::vector<uint8_t> key_;
  uint32_t period_ = 0;  // lcm(length, 256)
  std::vector<Entry> entries_;
  uint64_t expansions_ = 0;
};

// Whole-buffer forms used by the toolkit and the archive writer. The result of
// EncipherBytes is padded with zero bytes to a multiple of 8 (a group cannot be
// stored shorter); DecipherBytes returns as many bytes as it was given, the way
// the reader delivers them.
std::vector<uint8_t> EncipherBytes(KeySchedules& keys, std::span<const uint8_t> plain);
std::vector<uint8_t> DecipherBytes(KeySchedules& keys, std::span<const uint8_t> stored);

}  // namespace velka
