// The archive cipher, the enciphered reader and the shared block cache.
#include "engine/files/cipher.h"

#include <nettle/blowfish.h>
#include <nettle/sha1.h>
#include <nettle/sha2.h>

#include <cstring>
#include <thread>

#include "engine/core/profile.h"
#include "engine/files/block_cache.h"
#include "engine/files/cipher_reader.h"
#include "tests/files/files_fixture.h"

namespace velka {
namespace {

// Rebuilds the initial tables independently. Each step takes SHA-256 of the phrase followed by a
// 4-byte big-endian counter and splits the 32-byte digest into eight big-endian words. This
// repeats until there are enough words for P and the four S boxes.
TEST(CipherTables, AreSha256CounterModeOverTheirPhrase) {
  const char phrase[] = "velka archive cipher initial tables";
  std::vector<uint32_t> words;
  // 18 + 1024 = 1042 words need ceil(1042 / 8) = 131 digests, so the counter runs from 0 to 130.
  // The last 6 words of the final digest are never compared.
  for (uint32_t c = 0; words.size() < 18 + 1024; ++c) {
    sha256_ctx ctx;
    sha256_init(&ctx);
    // Subtracting 1 from sizeof keeps the string literal's terminating zero out of the hashed
    // bytes.
    sha256_update(&ctx, sizeof phrase - 1, reinterpret_cast<const uint8_t*>(phrase));
    const uint8_t counter[4] = {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
    sha256_update(&ctx, 4, counter);
    uint8_t d[32];
    sha256_digest(&ctx, 32, d);
    for (int i = 0; i < 32; i += 4) {
      words.push_back(uint32_t(d[i]) << 24 | uint32_t(d[i + 1]) << 16 | uint32_t(d[i + 2]) << 8 | d[i + 3]);
    }
  }
  // Words 0-17 must equal P, and S box s starts at word 18 + 256 * s; for example, S1 begins at
  // word 274.
  for (int i = 0; i < 18; ++i) ASSERT_EQ(kCipherInitP[i], words[size_t(i)]) << "P " << i;
  for (int s = 0; s < 4; ++s) {
    for (int i = 0; i < 256; ++i) {
      ASSERT_EQ(kCipherInitS[s][i], words[size_t(18 + 256 * s + i)]) << "S" << s << " " << i;
    }
  }
}

// With the same expanded tables, a group enciphers exactly as Blowfish does
// (nettle reads its words big-endian; ours are little-endian words).
TEST(Cipher, RoundsAreBlowfishs) {
  blowfish_ctx bf;
  const uint8_t key[] = "an arbitrary blowfish key";
  ASSERT_TRUE(blowfish_set_key(&bf, sizeof key - 1, key));
  // The schedule takes nettle's key-expanded P and S arrays, so any difference in output can only
  // come from the rounds themselves.
  CipherSchedule k;
  std::memcpy(k.p, bf.p, sizeof k.p);
  std::memcpy(k.s, bf.s, sizeof k.s);
  for (uint32_t seed : {0u, 1u, 0xDEADBEEFu}) {
    uint32_t l = seed * 2654435761u, r = ~seed;
    // nettle works on bytes, so each word is laid out high byte first: l's four bytes, then r's.
    const uint8_t in[8] = {uint8_t(l >> 24), uint8_t(l >> 16), uint8_t(l >> 8), uint8_t(l),
                           uint8_t(r >> 24), uint8_t(r >> 16), uint8_t(r >> 8), uint8_t(r)};
    uint8_t out[8];
    blowfish_encrypt(&bf, 8, out, in);
    EncipherGroup(k, l, r);
    // nettle's output bytes are reassembled big-endian and compared with the words EncipherGroup
    // left in l and r.
    EXPECT_EQ(l, uint32_t(out[0]) << 24 | uint32_t(out[1]) << 16 | uint32_t(out[2]) << 8 | out[3]);
    EXPECT_EQ(r, uint32_t(out[4]) << 24 | uint32_t(out[5]) << 16 | uint32_t(out[6]) << 8 | out[7]);
    // Deciphering in place must give back the input words, which are recomputed from the seed for
    // the comparison.
    DecipherGroup(k, l, r);
    EXPECT_EQ(l, seed * 2654435761u);
    EXPECT_EQ(r, ~seed);
  }
}

TEST(Cipher, BlockKeysRepeatEvery256BlocksOnlyWithA32ByteKey) {
  // The two profiles supply keys of different lengths. The asserts pin those lengths to 32 and 30
  // so the period arguments below hold.
  const auto key32 = Velka2Profile().cipherKey;
  const auto key30 = VelkaSysProfile().cipherKey;
  ASSERT_EQ(CipherKeyLength(key32), 32u);
  ASSERT_EQ(CipherKeyLength(key30), 30u);
  uint8_t a[20], b[20];
  // The rotation follows block mod key length and the XOR value repeats every 256 blocks. A
  // 32-byte key therefore repeats after 256 blocks, because 256 mod 32 = 0. A 30-byte key rotates
  // 256 mod 30 = 16 places further, so it repeats only after lcm(30, 256) = 3840 blocks.
  for (uint32_t block : {0u, 7u, 300u}) {
    DeriveBlockKey(key32, block, a);
    DeriveBlockKey(key32, block + 256, b);
    EXPECT_EQ(0, std::memcmp(a, b, 20)) << block;
    DeriveBlockKey(key30, block, a);
    DeriveBlockKey(key30, block + 256, b);
    EXPECT_NE(0, std::memcmp(a, b, 20)) << block;
    DeriveBlockKey(key30, block + 3840, b);  // lcm(30, 256)
    EXPECT_EQ(0, std::memcmp(a, b, 20)) << block;
  }
  // Neighbouring blocks must still get different keys, which rules out a key that never changes.
  DeriveBlockKey(key32, 1, a);
  DeriveBlockKey(key32, 2, b);
  EXPECT_NE(0, std::memcmp(a, b, 20));
}

TEST(Cipher, BlockKeyIsShaOneOfTheRotatedXoredKey) {
  const uint8_t key[4] = {1, 2, 3, 4};
  // Block 5: rotate left by 5 mod 4 = 1 -> 2 3 4 1, XOR 5 -> 7 6 1 4.
  const uint8_t expected[4] = {7, 6, 1, 4};
  // want is SHA-1 of the bytes transformed by hand. DeriveBlockKey must produce the same 20-byte
  // digest from the raw key and block number 5.
  uint8_t want[20], got[20];
  sha1_ctx ctx;
  sha1_init(&ctx);
  sha1_update(&ctx, 4, expected);
  sha1_digest(&ctx, 20, want);
  DeriveBlockKey(key, 5, got);
  EXPECT_EQ(0, std::memcmp(want, got, 20));
}

TEST(Cipher, KeyEndsAtItsFirstZeroByte) {
  const uint8_t key[] = {9, 8, 0, 7};
  KeySchedules keys;
  // SetKey keeps only the bytes before the first zero, so {9, 8, 0, 7} becomes the two-byte key
  // {9, 8}.
  ASSERT_TRUE(keys.SetKey(key));
  EXPECT_EQ(keys.Key(), (std::vector<uint8_t>{9, 8}));
  // A key whose first byte is zero has no bytes left, so SetKey refuses it and the earlier 2-byte
  // key stays in place.
  const uint8_t empty[] = {0, 1};
  EXPECT_FALSE(keys.SetKey(empty));
  EXPECT_EQ(keys.Key().size(), 2u);
}

TEST(Cipher, WholeBuffersRoundTripAndBlocksChainSeparately) {
  KeySchedules keys(Velka2Profile().cipherKey);
  // Three whole 2048-byte blocks plus 13 bytes, so the tail is a partial block whose length is not
  // a multiple of 8.
  std::vector<uint8_t> plain(2048 * 3 + 13);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i * 7);
  const auto stored = EncipherBytes(keys, plain);
  // The 13-byte tail is padded up to 16 bytes, giving 6144 + 16 = 6160 stored bytes.
  ASSERT_EQ(stored.size(), 2048 * 3 + 16u);
  EXPECT_NE(std::vector<uint8_t>(stored.begin(), stored.begin() + 64),
            std::vector<uint8_t>(plain.begin(), plain.begin() + 64));
  auto back = DecipherBytes(keys, stored);
  // Deciphering returns the padded length, so the 3 pad bytes are trimmed off before comparing.
  back.resize(plain.size());
  EXPECT_EQ(back, plain);
  // Equal plain blocks at different block numbers encipher differently.
  std::vector<uint8_t> same(4096, 0x55);
  const auto s = EncipherBytes(keys, same);
  // The two 2048-byte blocks hold identical plain bytes but encipher differently, because each
  // block number derives its own key.
  EXPECT_NE(0, std::memcmp(s.data(), s.data() + 2048, 2048));
}

// The cache and the key schedules are built from the same profile key. Bytes written with
// EncipherBytes therefore decipher correctly through readers on `cache`.
class CipherReaderTest : public testing::ScratchDir {
 protected:
  CBlockCache cache{Velka2Profile().cipherKey};
  KeySchedules keys{Velka2Profile().cipherKey};

  std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    // The i >> 11 term adds the block number, since 2048 = 1 << 11. Equal offsets in different
    // blocks therefore hold different bytes.
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 31 + seed + (i >> 11));
    return v;
  }
  // Writes `plain` enciphered as `name`.
  void WriteEnciphered(const std::string& name, const std::vector<uint8_t>& plain) {
    WriteFile(name, EncipherBytes(keys, plain));
  }
};

TEST_F(CipherReaderTest, ProbeAndHeaderDecipherTheFirstBlockOnce) {
  const auto plain = Pattern(4096, 1);
  WriteEnciphered("A", plain);
  CCipherFileReader r(cache);
  ASSERT_TRUE(r.Open(Dir() + "A"));
  uint8_t buf[32];
  ASSERT_EQ(r.Read(buf, 6), 6u);
  EXPECT_EQ(cache.BlocksDeciphered(), 1u);
  r.Seek(0, 0);
  ASSERT_EQ(r.Read(buf, 32), 32u);
  // Rereading from position 0 is served from the cached block 0, so the decipher count stays at 1.
  EXPECT_EQ(cache.BlocksDeciphered(), 1u);
  EXPECT_EQ(0, std::memcmp(buf, plain.data(), 32));
  // A second reader of the same path finds the block still deciphered.
  CCipherFileReader again(cache);
  ASSERT_TRUE(again.Open(Dir() + "A"));
  ASSERT_EQ(again.Read(buf, 32), 32u);
  EXPECT_EQ(cache.BlocksDeciphered(), 1u);
}

TEST_F(CipherReaderTest, ReadAcrossThreeBlocks) {
  const auto plain = Pattern(2048 * 4, 2);
  WriteEnciphered("A", plain);
  CCipherFileReader r(cache);
  ASSERT_TRUE(r.Open(Dir() + "A"));
  // Whence 0 makes the seek absolute, and Seek returns the new position.
  EXPECT_EQ(r.Seek(2040, 0), 2040u);
  std::vector<uint8_t> buf(3000);
  ASSERT_EQ(r.Read(buf.data(), 3000), 3000u);  // 8 from block 0, 2048 from 1, 944 from 2
  EXPECT_TRUE(std::equal(buf.begin(), buf.end(), plain.begin() + 2040));
  // Only the three blocks the read touched are deciphered and held; block 3 is never loaded.
  EXPECT_EQ(cache.BlocksDeciphered(), 3u);
  for (uint32_t b : {0u, 1u, 2u}) EXPECT_TRUE(cache.Holds(Dir() + "A", b)) << b;
  EXPECT_FALSE(cache.Holds(Dir() + "A", 3));
  // Whence 1 with offset 0 reports the current position: 2040 + 3000 = 5040.
  EXPECT_EQ(r.Seek(0, 1), 5040u);
}

TEST_F(CipherReaderTest, ReadsEndAtTheEndOfTheFile) {
  const auto plain = Pattern(5000, 3);  // padded to 5000 (already a multiple of 8)
  WriteEnciphered("A", plain);
  CCipherFileReader r(cache);
  ASSERT_TRUE(r.Open(Dir() + "A"));
  EXPECT_EQ(r.GetSize(), 5000u);
  // Whence 2 counts from the end of the file: 5000 - 100 = 4900.
  EXPECT_EQ(r.Seek(-100, 2), 4900u);
  std::vector<uint8_t> buf(500);
  // Reads stop at the end of the file: 500 bytes are requested and 100 returned, then the next
  // read returns 0.
  ASSERT_EQ(r.Read(buf.data(), 500), 100u);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 100, plain.begin() + 4900));
  EXPECT_EQ(r.Read(buf.data(), 500), 0u);
  // Far past the end, and below the start: the position is unsigned, so
  // neither names a negative block; nothing is read.
  EXPECT_EQ(r.Seek(100000, 0), 100000u);
  EXPECT_EQ(r.Read(buf.data(), 10), 0u);
  EXPECT_EQ(r.Seek(-5, 0), 0u);
  r.Seek(-10, 1);
  EXPECT_EQ(r.Read(buf.data(), 10), 0u);
}

TEST_F(CipherReaderTest, LengthNotAMultipleOfEight) {
  const auto plain = Pattern(24, 4);
  auto stored = EncipherBytes(keys, plain);
  stored.resize(21);  // the last group is cut short: only its bytes are noise
  WriteFile("A", stored);
  CCipherFileReader r(cache);
  ASSERT_TRUE(r.Open(Dir() + "A"));
  uint8_t buf[32];
  // All 21 stored bytes are returned. Only the first 16, which come from the two complete 8-byte
  // groups, decipher to the plain bytes.
  ASSERT_EQ(r.Read(buf, 32), 21u);
  EXPECT_EQ(0, std::memcmp(buf, plain.data(), 16));
}

TEST_F(CipherReaderTest, CacheSlotsAreKeyedByPath) {
  const auto a = Pattern(4096, 5), b = Pattern(4096, 6);
  WriteEnciphered("A", a);
  WriteEnciphered("B", b);
  // Two readers share one cache. Each path gets its own slot for block 0, so the count is 2 and
  // neither read returns the other file's bytes.
  CCipherFileReader ra(cache), rb(cache);
  ASSERT_TRUE(ra.Open(Dir() + "A"));
  ASSERT_TRUE(rb.Open(Dir() + "B"));
  uint8_t x[100], y[100];
  ASSERT_EQ(ra.Read(x, 100), 100u);
  ASSERT_EQ(rb.Read(y, 100), 100u);
  EXPECT_EQ(0, std::memcmp(x, a.data(), 100));
  EXPECT_EQ(0, std::memcmp(y, b.data(), 100));
  EXPECT_TRUE(cache.Holds(Dir() + "A", 0));
  EXPECT_TRUE(cache.Holds(Dir() + "B", 0));
  EXPECT_EQ(cache.BlocksDeciphered(), 2u);
}

TEST_F(CipherReaderTest, LeastRecentlyUsedBlockIsEvicted) {
  // The file has one more block than the cache has slots, so reading the last block must evict
  // one.
  const uint32_t blocks = CBlockCache::kSlotCount + 1;
  const auto plain = Pattern(2048 * blocks, 7);
  WriteEnciphered("A", plain);
  const std::string path = Dir() + "A";
  CCipherFileReader r(cache);
  ASSERT_TRUE(r.Open(path));
  uint8_t c;
  // Touches blocks 0 through kSlotCount - 1 in order, one byte from each.
  for (uint32_t b = 0; b < CBlockCache::kSlotCount; ++b) {
    r.Seek(int32_t(b * 2048), 0);
    ASSERT_EQ(r.Read(&c, 1), 1u);
  }
  r.Seek(0, 0);
  r.Read(&c, 1);  // block 0 becomes the most recent; block 1 is now the oldest
  // Loading block kSlotCount evicts the least recently used block. That is block 1, because block
  // 0 was just reread, so blocks 0, 2 and the new block remain.
  r.Seek(int32_t(CBlockCache::kSlotCount * 2048), 0);
  ASSERT_EQ(r.Read(&c, 1), 1u);
  EXPECT_EQ(c, plain[CBlockCache::kSlotCount * 2048]);
  EXPECT_TRUE(cache.Holds(path, 0));
  EXPECT_FALSE(cache.Holds(path, 1));
  EXPECT_TRUE(cache.Holds(path, 2));
  EXPECT_TRUE(cache.Holds(path, CBlockCache::kSlotCount));
}

TEST_F(CipherReaderTest, NewKeyForgetsCachedBlocks) {
  const auto plain = Pattern(2048, 8);
  WriteEnciphered("A", plain);
  CCipherFileReader r(cache);
  ASSERT_TRUE(r.Open(Dir() + "A"));
  uint8_t buf[16];
  r.Read(buf, 16);
  const auto other = VelkaSysProfile().cipherKey;
  // Changing the key drops every cached block. The next read deciphers the file with the new key,
  // so its bytes no longer match the plain text.
  ASSERT_TRUE(cache.SetCipherKey(other));
  EXPECT_FALSE(cache.Holds(Dir() + "A", 0));
  r.Seek(0, 0);
  ASSERT_EQ(r.Read(buf, 16), 16u);
  EXPECT_NE(0, std::memcmp(buf, plain.data(), 16));
  // An empty key is refused.
  EXPECT_FALSE(cache.SetCipherKey(std::vector<uint8_t>{}));
}

// Music and voice read on the timer thread while the game thread reads
// images: concurrent readers of the one cache each get their own bytes.
TEST_F(CipherReaderTest, ConcurrentReadersShareTheCache) {
  // Each file is 200 blocks long and is read in 777-byte chunks. Since 777 does not divide 2048,
  // many reads straddle a block boundary while the other thread works on the same cache.
  const auto a = Pattern(2048 * 200, 9), b = Pattern(2048 * 200, 10);
  WriteEnciphered("A", a);
  WriteEnciphered("B", b);
  // Each call opens its own reader on the shared cache. ok turns false at a failed open or a short
  // read, and at the end it also requires the bytes to match.
  auto readAll = [&](const std::string& name, const std::vector<uint8_t>& want, bool& ok) {
    CCipherFileReader r(cache);
    ok = r.Open(Dir() + name);
    std::vector<uint8_t> got(want.size());
    for (size_t pos = 0; ok && pos < got.size(); pos += 777) {
      // The final chunk is shorter: 409600 = 527 * 777 + 121, so the last read asks for 121 bytes.
      const uint32_t n = uint32_t(std::min<size_t>(777, got.size() - pos));
      ok = r.Read(got.data() + pos, n) == n;
    }
    ok = ok && got == want;
  };
  bool okA = false, okB = false;
  // std::cref and std::ref make the thread see the caller's vector and flag instead of copies, so
  // okA is set where the test checks it.
  std::thread t(readAll, "A", std::cref(a), std::ref(okA));
  readAll("B", b, okB);
  // The thread is joined before okA is checked, because the thread writes it.
  t.join();
  EXPECT_TRUE(okA);
  EXPECT_TRUE(okB);
}

}  // namespace
}  // namespace velka
