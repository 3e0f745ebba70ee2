/*
 * Implements the archive cipher. DeriveBlockKey hashes the rotated, XORed archive key with SHA-1,
 * ExpandCipherKey turns that digest into a schedule, and DecipherBlock and EncipherBlock run CBC
 * with a zero chaining value inside one block. KeySchedules caches schedules in a table indexed by
 * block mod lcm(length, 256). EncipherBytes and DecipherBytes walk a whole buffer in 2048-byte
 * blocks numbered from 0.
 */
#include "engine/files/cipher.h"

#include <nettle/sha1.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "engine/core/byte_io.h"

namespace velka {
namespace {

// The round function: one S-box lookup per byte of x, high byte into s[0], combined by adding,
// XORing and adding, all modulo 2^32.
inline uint32_t F(const CipherSchedule& k, uint32_t x) {
  return ((k.s[0][x >> 24] + k.s[1][(x >> 16) & 0xFF]) ^ k.s[2][(x >> 8) & 0xFF]) + k.s[3][x & 0xFF];
}

// Deciphers N independent groups in lockstep. CBC deciphering needs no result
// of one group for the next, and one group's rounds are a single chain of
// dependent table lookups, so running several side by side keeps the core busy.
template <int N>
inline void DecipherGroups(const CipherSchedule& k, uint32_t (&l)[N], uint32_t (&r)[N]) {
#pragma GCC unroll 8
  // Consumes the P-words in the reverse order of EncipherGroup, p[17] down to p[2] in pairs, so
  // deciphering undoes the encipher rounds.
  for (int i = 17; i > 1; i -= 2) {
#pragma GCC unroll 4
    for (int g = 0; g < N; ++g) {
      l[g] ^= k.p[i];
      r[g] ^= F(k, l[g]);
    }
#pragma GCC unroll 4
    for (int g = 0; g < N; ++g) {
      r[g] ^= k.p[i - 1];
      l[g] ^= F(k, r[g]);
    }
  }
  // The closing swap and whitening with p[1] and p[0] invert EncipherGroup's final XORs with p[16]
  // and p[17] and its swap.
  for (int g = 0; g < N; ++g) {
    const uint32_t t = l[g] ^ k.p[1];
    l[g] = r[g] ^ k.p[0];
    r[g] = t;
  }
}

}  // namespace

size_t CipherKeyLength(std::span<const uint8_t> key) {
  auto zero = std::find(key.begin(), key.end(), uint8_t{0});
  return size_t(zero - key.begin());
}

void DeriveBlockKey(std::span<const uint8_t> key, uint32_t block, uint8_t out[kBlockKeySize]) {
  const size_t len = key.size();
  // Requires a non-empty key, since the rotation is block % len. For example, length 5 and block 7
  // give r = 2 and x = 7, so buf is key[2], key[3], key[4], key[0], key[1], each XORed with 7.
  const size_t r = block % len;
  const uint8_t x = uint8_t(block);
  uint8_t stackBuf[256];
  std::vector<uint8_t> heapBuf;
  uint8_t* buf = stackBuf;
  // Keys longer than 256 bytes, such as those from key files of up to 4096 bytes, use the heap
  // buffer.
  if (len > sizeof stackBuf) {
    heapBuf.resize(len);
    buf = heapBuf.data();
  }
  for (size_t i = 0; i < len; ++i) buf[i] = key[(i + r) % len] ^ x;
  sha1_ctx ctx;
  sha1_init(&ctx);
  sha1_update(&ctx, len, buf);
  sha1_digest(&ctx, kBlockKeySize, out);
}

void EncipherGroup(const CipherSchedule& k, uint32_t& left, uint32_t& right) {
  uint32_t l = left, r = right;
#pragma GCC unroll 8
  for (int i = 0; i < 16; i += 2) {
    l ^= k.p[i];
    r ^= F(k, l);
    r ^= k.p[i + 1];
    l ^= F(k, r);
  }
  l ^= k.p[16];
  r ^= k.p[17];
  left = r;
  right = l;
}

void DecipherGroup(const CipherSchedule& k, uint32_t& left, uint32_t& right) {
  uint32_t l[1] = {left}, r[1] = {right};
  DecipherGroups(k, l, r);
  left = l[0];
  right = r[0];
}

void ExpandCipherKey(std::span<const uint8_t> blockKey, CipherSchedule& out) {
  std::memcpy(out.p, kCipherInitP, sizeof out.p);
  std::memcpy(out.s, kCipherInitS, sizeof out.s);
  const size_t len = blockKey.size();
  size_t j = 0;
  // Cycles the key bytes into 18 big-endian words; a 20-byte key supplies 72 bytes, wrapping j
  // back to 0 three times. The key must not be empty, because of the % len.
  for (int i = 0; i < 18; ++i) {
    uint32_t word = 0;
    for (int b = 0; b < 4; ++b) {
      word = (word << 8) | blockKey[j];
      j = (j + 1) % len;
    }
    out.p[i] ^= word;
  }
  // Each EncipherGroup call starts from the previous output: 9 calls refill P and 512 refill the
  // S-boxes, 521 in all per expansion, which is why KeySchedules keeps the results.
  uint32_t l = 0, r = 0;
  for (int i = 0; i < 18; i += 2) {
    EncipherGroup(out, l, r);
    out.p[i] = l;
    out.p[i + 1] = r;
  }
  for (int s = 0; s < 4; ++s) {
    for (int i = 0; i < 256; i += 2) {
      EncipherGroup(out, l, r);
      out.s[s][i] = l;
      out.s[s][i + 1] = r;
    }
  }
}

// Computes each plain group as D(c) XOR the previous cipher group, with zero before the first. A
// full block is 64 runs of 32 bytes. For n = 900, 28 runs cover 896 bytes and the tail loop
// deciphers one more group and writes only its first 4 bytes.
void DecipherBlock(const CipherSchedule& k, const uint8_t* in, uint8_t* out, size_t n) {
  constexpr int kLanes = 4;
  uint32_t prevL = 0, prevR = 0;
  size_t pos = 0;
  // Whole runs of four groups; `in` may be `out`, so each run's cipher words
  // are loaded before its plain words are stored.
  for (; n - pos >= 8 * kLanes; pos += 8 * kLanes) {
    uint32_t l[kLanes], r[kLanes], cl[kLanes], cr[kLanes];
    for (int g = 0; g < kLanes; ++g) {
      l[g] = cl[g] = LoadLe32(in + pos + 8 * g);
      r[g] = cr[g] = LoadLe32(in + pos + 8 * g + 4);
    }
    DecipherGroups(k, l, r);
    for (int g = 0; g < kLanes; ++g) {
      StoreLe32(out + pos + 8 * g, l[g] ^ prevL);
      StoreLe32(out + pos + 8 * g + 4, r[g] ^ prevR);
      // Chaining takes the saved cipher words, because the stores above may already have
      // overwritten `in`.
      prevL = cl[g];
      prevR = cr[g];
    }
  }
  for (; pos < n; pos += 8) {
    const uint32_t cl = LoadLe32(in + pos), cr = LoadLe32(in + pos + 4);
    uint32_t l[1] = {cl}, r[1] = {cr};
    DecipherGroups(k, l, r);
    l[0] ^= prevL;
    r[0] ^= prevR;
    prevL = cl;
    prevR = cr;
    // Only a partial last group goes through the scratch array, so exactly n bytes reach `out`.
    if (n - pos >= 8) {
      StoreLe32(out + pos, l[0]);
      StoreLe32(out + pos + 4, r[0]);
    } else {
      uint8_t group[8];
      StoreLe32(group, l[0]);
      StoreLe32(group + 4, r[0]);
      std::memcpy(out + pos, group, n - pos);
    }
  }
}

void EncipherBlock(const CipherSchedule& k, const uint8_t* in, uint8_t* out, size_t n) {
  uint32_t prevL = 0, prevR = 0;
  // Chains on the enciphered output; only whole 8-byte groups are handled, so callers pad to a
  // multiple of 8.
  for (size_t pos = 0; pos + 8 <= n; pos += 8) {
    uint32_t l = LoadLe32(in + pos) ^ prevL, r = LoadLe32(in + pos + 4) ^ prevR;
    EncipherGroup(k, l, r);
    StoreLe32(out + pos, l);
    StoreLe32(out + pos + 4, r);
    prevL = l;
    prevR = r;
  }
}

bool KeySchedules::SetKey(std::span<const uint8_t> key) {
  const size_t len = CipherKeyLength(key);
  // Returns before any member changes, so a rejected key keeps the previous key and table.
  if (len == 0) return false;
  key_.assign(key.begin(), key.begin() + len);
  // lcm(len, 256) fits easily: len is at most a file's worth of bytes, and the
  // table never grows past kMaxSchedules.
  const uint64_t period = std::lcm(uint64_t(len), uint64_t(256));
  period_ = period > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(period);
  entries_.clear();
  entries_.resize(std::min<uint64_t>(period_, kMaxSchedules));
  return true;
}

const CipherSchedule& KeySchedules::Get(uint32_t block) {
  // Blocks with equal tags share a block key, so deriving from `block` yields the entry's
  // schedule. When period_ exceeds the table size, tags collide and an entry is re-expanded. The
  // returned reference can change at the next Get that maps to the same entry, so callers use it
  // before calling Get again. Requires HasKey(), since period_ is 0 without a key.
  const uint32_t tag = block % period_;
  Entry& e = entries_[tag % entries_.size()];
  if (!e.schedule || e.tag != tag) {
    if (!e.schedule) e.schedule = std::make_unique<CipherSchedule>();
    uint8_t blockKey[kBlockKeySize];
    DeriveBlockKey(key_, block, blockKey);
    ExpandCipherKey(blockKey, *e.schedule);
    e.tag = tag;
    ++expansions_;
  }
  return *e.schedule;
}

std::vector<uint8_t> EncipherBytes(KeySchedules& keys, std::span<const uint8_t> plain) {
  std::vector<uint8_t> out(plain.begin(), plain.end());
  // Padding the whole buffer to 8 makes every block, including the last, a whole number of groups
  // for EncipherBlock.
  out.resize((out.size() + 7) / 8 * 8, 0);
  for (size_t pos = 0, block = 0; pos < out.size(); pos += kCipherBlockSize, ++block) {
    const size_t n = std::min<size_t>(kCipherBlockSize, out.size() - pos);
    EncipherBlock(keys.Get(uint32_t(block)), out.data() + pos, out.data() + pos, n);
  }
  return out;
}

std::vector<uint8_t> DecipherBytes(KeySchedules& keys, std::span<const uint8_t> stored) {
  std::vector<uint8_t> out(stored.size());
  uint8_t in[kCipherBlockSize];
  for (size_t pos = 0, block = 0; pos < stored.size(); pos += kCipherBlockSize, ++block) {
    const size_t n = std::min<size_t>(kCipherBlockSize, stored.size() - pos);
    // Each block is copied into a zeroed buffer, so a partial last group has the readable bytes
    // DecipherBlock needs; `out` keeps exactly the stored size.
    std::memset(in, 0, sizeof in);
    std::memcpy(in, stored.data() + pos, n);
    DecipherBlock(keys.Get(uint32_t(block)), in, out.data() + pos, n);
  }
  return out;
}

}  // namespace velka
