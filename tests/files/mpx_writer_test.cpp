// Writing archives and whole enciphered files, read back through the engine's
// readers.
#include "engine/files/mpx_writer.h"

#include "engine/core/profile.h"
#include "engine/files/archive.h"
#include "engine/files/cipher_key.h"
#include "tests/files/files_fixture.h"

namespace velka {
namespace {

using MpxWriterTest = testing::ScratchDir;

TEST_F(MpxWriterTest, RefusesNamesTheEngineCouldNotFind) {
  MpxWriter w;
  std::string error;
  // An empty member is accepted. A second name that differs only in case counts as a duplicate,
  // and the error names it.
  EXPECT_TRUE(w.AddBytes("START.SNR", {}, error));
  EXPECT_FALSE(w.AddBytes("start.snr", {}, error));
  EXPECT_NE(error.find("start.snr"), std::string::npos) << error;
  // A name longer than 12 bytes fails, while "TWELVECHARS1" below is accepted. Empty names and
  // names containing a zero byte fail too.
  EXPECT_FALSE(w.AddBytes("THIRTEENCHARS", {}, error));
  EXPECT_FALSE(w.AddBytes("", {}, error));
  EXPECT_FALSE(w.AddBytes(std::string("A\0B", 3), {}, error));
  // A missing source file fails as well, so START.SNR is the only member added.
  EXPECT_FALSE(w.AddFile("X.TXT", Dir() + "missing", error));
  EXPECT_EQ(w.MemberCount(), 1u);
}

TEST_F(MpxWriterTest, WrittenArchivesReadBack) {
  std::vector<uint8_t> big(70000);
  // 70000 bytes span more than 34 blocks of 2048, filled with a pattern that changes across them.
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i ^ (i >> 9));
  WriteFile("src/big.bin", big);
  // The same three members are written once plain and once enciphered, and each archive is read
  // back through CArchive.
  for (bool encipher : {false, true}) {
    MpxWriter w;
    std::string error;
    ASSERT_TRUE(w.AddBytes("TWELVECHARS1", testing::Bytes("twelve"), error));
    ASSERT_TRUE(w.AddFile("BIG.BIN", Dir() + "src/big.bin", error));
    ASSERT_TRUE(w.AddBytes("EMPTY", {}, error));
    KeySchedules keys(Velka2Profile().cipherKey);
    uint64_t lastDone = 0, lastTotal = 0;
    // The progress callback's last call must report done equal to total.
    ASSERT_TRUE(w.Write(Dir() + "GRP", encipher ? &keys : nullptr, error, [&](uint64_t d, uint64_t t) {
      lastDone = d, lastTotal = t;
    })) << error;
    EXPECT_EQ(lastDone, lastTotal);
    // The total is the 32-byte header, plus 3 index entries of 20 bytes, plus 6 bytes of "twelve",
    // plus 70000 bytes: 70098 in all. EMPTY adds no bytes.
    EXPECT_EQ(lastTotal, 32 + 3 * 20 + 6 + big.size());

    // The cache is keyed with the same profile key as `keys`, so the enciphered archive can be
    // opened.
    CBlockCache cache(Velka2Profile().cipherKey);
    CArchive a(cache);
    ASSERT_TRUE(a.Open(Dir(), "GRP")) << a.OpenError();
    // FileKind distinguishes the plain layout from the enciphered one.
    EXPECT_EQ(a.FileKind(0), encipher ? kMpxEnciphered : kMpxPlain);
    ASSERT_TRUE(a.OpenMember("BIG.BIN"));
    std::vector<uint8_t> got(a.GetSize());
    ASSERT_EQ(a.Read(got.data(), uint32_t(got.size())), big.size());
    EXPECT_EQ(got, big) << "enciphered: " << encipher;
    ASSERT_TRUE(a.OpenMember("EMPTY"));
    EXPECT_EQ(a.GetSize(), 0u);
    // The bytes in memory are the bytes on disk.
    EXPECT_EQ(w.Build(encipher ? &keys : nullptr).size(), std::filesystem::file_size(Dir() + "GRP"));
  }
}

TEST_F(MpxWriterTest, WholeFilesEncipherAndDecipher) {
  std::vector<uint8_t> plain(5001);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i * 13);
  WriteFile("in", plain);
  KeySchedules keys(VelkaSysProfile().cipherKey);
  std::string error;
  ASSERT_TRUE(EncipherFile(Dir() + "in", Dir() + "enc", keys, true, error)) << error;
  EXPECT_EQ(std::filesystem::file_size(Dir() + "enc"), 5008u);  // padded to 8 bytes
  // Passing false deciphers. The result keeps the padded 5008 bytes, so it is trimmed to 5001
  // before comparing.
  ASSERT_TRUE(EncipherFile(Dir() + "enc", Dir() + "dec", keys, false, error)) << error;
  std::ifstream in(Dir() + "dec", std::ios::binary);
  std::vector<uint8_t> back((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(back.size(), 5008u);
  back.resize(plain.size());
  EXPECT_EQ(back, plain);
  // A missing input fails, and the error contains its path.
  EXPECT_FALSE(EncipherFile(Dir() + "nothing", Dir() + "out", keys, true, error));
  EXPECT_NE(error.find("nothing"), std::string::npos);
}

TEST_F(MpxWriterTest, KeyFiles) {
  std::vector<uint8_t> key;
  std::string error;
  WriteText("good.key", "my own key");
  // The whole content of a key file becomes the key.
  ASSERT_TRUE(LoadCipherKeyFile(Dir() + "good.key", key, error)) << error;
  EXPECT_EQ(key, testing::Bytes("my own key"));
  WriteFile("zero.key", {1, 2, 0, 3});
  // A zero byte is refused, and the error gives its offset, 2. Empty and missing key files are
  // refused as well.
  EXPECT_FALSE(LoadCipherKeyFile(Dir() + "zero.key", key, error));
  EXPECT_NE(error.find("offset 2"), std::string::npos) << error;
  WriteText("empty.key", "");
  EXPECT_FALSE(LoadCipherKeyFile(Dir() + "empty.key", key, error));
  EXPECT_FALSE(LoadCipherKeyFile(Dir() + "missing.key", key, error));

  // An archive enciphered with the key file's key opens once the engine uses it.
  KeySchedules own(testing::Bytes("my own key"));
  WriteFile("DATA", testing::MakeMpx({{"A.TXT", "a"}}, &own));
  CBlockCache cache(Velka2Profile().cipherKey);
  CArchive a(cache);
  // The cache still holds the profile key, so the archive enciphered with the key file's key fails
  // to open until SetCipherKey switches keys.
  EXPECT_FALSE(a.Open(Dir(), "DATA"));
  ASSERT_TRUE(cache.SetCipherKey(testing::Bytes("my own key")));
  EXPECT_TRUE(a.Open(Dir(), "DATA"));
  EXPECT_TRUE(a.OpenMember("A.TXT"));
}

}  // namespace
}  // namespace velka
