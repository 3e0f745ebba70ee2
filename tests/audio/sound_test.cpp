// The volume table, the wave scan, whole sounds and the effect channels.
#include "engine/audio/sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/audio/member_reader.h"
#include "engine/audio/ogg_decoder.h"
#include "engine/audio/volume_table.h"
#include "engine/audio/wave.h"
#include "tests/audio/audio_fixture.h"

namespace velka {
namespace {

using audiotest::Bytes;
using audiotest::Chunk;
using audiotest::FmtBody;
using audiotest::Le32;
using audiotest::PcmBytes;
using audiotest::RiffWave;

// Pins `g_VolumeTable` at chosen levels, from -10000 at level 0 up to 0 at level 255, with -992 at
// level 128. The loop after it requires every entry to be strictly greater than the one before.
TEST(VolumeTable, Anchors) {
  const std::pair<int, int32_t> cases[] = {
      {0, -10000}, {1, -7000},  {2, -6500},   {3, -6000},  {7, -5000},  {15, -4000}, {16, -3938},
      {31, -3000}, {63, -2000}, {127, -1000}, {128, -992}, {147, -843}, {218, -290}, {255, 0},
  };
  for (auto [level, value] : cases) EXPECT_EQ(g_VolumeTable[static_cast<size_t>(level)], value) << level;
  // Rising all the way.
  for (size_t i = 1; i < 256; ++i) EXPECT_GT(g_VolumeTable[i], g_VolumeTable[i - 1]) << i;
}

// ------------------------------------------------------------- wave scan

struct ScanCase {
  // Label streamed into every failure message, so a failing row can be identified inside the loop.
  const char* what;
  Bytes file;
  // The value `ParseWave` must return. When it is false, the loop skips the other fields.
  bool ok;
  uint32_t dataSize;
  // Offset of the first data byte from the file start. For "fmt then data" it is 12 (RIFF header)
  // + 8 + 16 (fmt chunk) + 8 (data header) = 44. With data first it is 12 + 8 = 20.
  uint32_t dataOffset;
  // Copied from the fmt chunk unchecked. A zero passes the scan here but gives load result 4 in
  // `LoadResults`.
  uint16_t blockAlign;
};

TEST(ParseWave, Cases) {
  const Bytes pcm(40, 7);
  const Bytes fmt = FmtBody(2, 22050, 16);
  // `resize` only appends, so the 0xEE fill starts after whatever `FmtBody` produced. The extra
  // bytes must not reach the record, as checked at the end of the test.
  Bytes longFmt = FmtBody(2, 22050, 16, 18);
  longFmt.resize(40, 0xEE);  // extension bytes the record cannot hold
  Bytes zeroAlign = FmtBody(2, 22050, 16);
  // Bytes 12 and 13 of a WAVE fmt body are the block-align field. The "14-byte fmt" case still
  // holds them, while "12-byte fmt" stops before them and is refused.
  zeroAlign[12] = zeroAlign[13] = 0;
  Bytes truncated = RiffWave({{"fmt ", fmt}, {"data", pcm}});
  // The chunk header still says 40 bytes. The scan reports that claimed size rather than what is
  // present.
  truncated.resize(truncated.size() - 10);  // data chunk claims more than there is
  Bytes oddFirst = RiffWave({{"LIST", Bytes(5, 1)}, {"fmt ", fmt}, {"data", pcm}});
  Bytes hugeChunk = RiffWave({{"fmt ", fmt}});
  Bytes huge = {'J', 'U', 'N', 'K'};
  Bytes hugeSize = Le32(0xFFFFFFF0u);
  hugeChunk.insert(hugeChunk.begin() + 12, hugeSize.begin(), hugeSize.end());
  // Both inserts go to offset 12, so "JUNK" ends up in front of its size field. The result is a
  // chunk header right after the RIFF header, claiming far more bytes than follow.
  hugeChunk.insert(hugeChunk.begin() + 12, huge.begin(), huge.end());

  // "Odd chunk padded" gives 58 because the 5-byte LIST body is padded to 6: 12 + 14 + 24 + 8.
  // "Other chunks first" gives 74: 12 + 18 + 12 + 24 + 8.
  const ScanCase cases[] = {
      {"fmt then data", RiffWave({{"fmt ", fmt}, {"data", pcm}}), true, 40, 44, 4},
      {"data before fmt", RiffWave({{"data", pcm}, {"fmt ", fmt}}), true, 40, 20, 4},
      {"other chunks first",
       RiffWave({{"LIST", Bytes(10, 1)}, {"fact", Bytes(4, 2)}, {"fmt ", fmt}, {"data", pcm}}), true, 40, 74,
       4},
      {"odd chunk padded", oddFirst, true, 40, 58, 4},
      {"12-byte fmt", RiffWave({{"fmt ", Bytes(fmt.begin(), fmt.begin() + 12)}, {"data", pcm}}), false, 0, 0,
       0},
      {"14-byte fmt", RiffWave({{"fmt ", Bytes(fmt.begin(), fmt.begin() + 14)}, {"data", pcm}}), true, 40, 42,
       4},
      {"40-byte fmt keeps 18", RiffWave({{"fmt ", longFmt}, {"data", pcm}}), true, 40, 68, 4},
      {"block align 0 is for the buffer to refuse", RiffWave({{"fmt ", zeroAlign}, {"data", pcm}}), true, 40,
       44, 0},
      {"no data chunk", RiffWave({{"fmt ", fmt}}), false, 0, 0, 0},
      {"no fmt chunk", RiffWave({{"data", pcm}}), false, 0, 0, 0},
      {"data claims more than the member holds", truncated, true, 40, 44, 4},
      {"chunk beyond the member", hugeChunk, false, 0, 0, 0},
      {"not RIFF", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, false, 0, 0, 0},
      {"not WAVE", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, false, 0, 0, 0},
      {"empty", Bytes{}, false, 0, 0, 0},
  };
  for (const ScanCase& c : cases) {
    MemoryMemberReader r(c.file);
    WaveFormat f;
    // Preset to 99, so a success that never writes them fails the comparisons below.
    uint32_t size = 99, offset = 99;
    EXPECT_EQ(ParseWave(r, f, size, offset), c.ok) << c.what;
    if (!c.ok) continue;
    EXPECT_EQ(size, c.dataSize) << c.what;
    EXPECT_EQ(offset, c.dataOffset) << c.what;
    EXPECT_EQ(f.blockAlign, c.blockAlign) << c.what;
    EXPECT_EQ(f.channels, 2) << c.what;
    EXPECT_EQ(f.samplesPerSec, 22050u) << c.what;
  }
  // The record of a longer chunk holds its first 18 bytes, the extra size field included.
  const Bytes longFile = RiffWave({{"fmt ", longFmt}, {"data", pcm}});
  MemoryMemberReader r(longFile);
  WaveFormat f;
  uint32_t size, offset;
  ASSERT_TRUE(ParseWave(r, f, size, offset));
  EXPECT_EQ(f.extraSize, 0);
}

// ------------------------------------------------------------ whole sounds

class SoundTest : public ::testing::Test {
 protected:
  // Opens the archives before initializing the device. Because `ASSERT_EQ` sits in a helper, a
  // failure returns only from `Open`, not from the test.
  void Open() {
    rig.folder.Open(rig.archives);
    ASSERT_EQ(rig.device.Initialize(), 0);
  }
  audiotest::SoundRig rig;
};

// Observed codes: 0 loaded, 1 missing member, 2 and 3 for content that does not match the
// extension, 4 for a sound no buffer is made for, 6 for a cut data chunk. `NOTOGG.OGG` and
// `NOTWAV.WAV` show that the format follows the name's extension, not the bytes.
TEST_F(SoundTest, LoadResults) {
  const Bytes fmt = FmtBody(1, 22050, 16);
  rig.folder.Add(kArchiveSe, "OK.WAV", RiffWave({{"fmt ", fmt}, {"data", Bytes(200, 1)}}));
  rig.folder.Add(kArchiveSe, "DFIRST.WAV", RiffWave({{"data", Bytes(200, 1)}, {"fmt ", fmt}}));
  rig.folder.Add(kArchiveSe, "SHORTFMT.WAV",
                 RiffWave({{"fmt ", Bytes(fmt.begin(), fmt.begin() + 12)}, {"data", Bytes(8, 0)}}));
  rig.folder.Add(kArchiveSe, "BITS24.WAV",
                 RiffWave({{"fmt ", FmtBody(1, 22050, 24)}, {"data", Bytes(300, 0)}}));
  rig.folder.Add(kArchiveSe, "EMPTY.WAV", RiffWave({{"fmt ", fmt}, {"data", Bytes()}}));
  rig.folder.Add(kArchiveSe, "NOTOGG.OGG", RiffWave({{"fmt ", fmt}, {"data", Bytes(200, 1)}}));
  rig.folder.Add(kArchiveSe, "NOTWAV.WAV",
                 audiotest::EncodeOgg(audiotest::Tone(1000, 1, 22050, 440, 8000), 1, 22050));
  Bytes cut = RiffWave({{"fmt ", fmt}, {"data", Bytes(200, 1)}});
  cut.resize(cut.size() - 50);  // the data chunk claims 50 bytes more than there are
  rig.folder.Add(kArchiveSe, "CUT.WAV", cut);
  Bytes vast = RiffWave({{"fmt ", fmt}, {"data", Bytes(200, 1)}});
  const Bytes claim = Le32(0x7FFFFFF0u);  // more than any buffer may hold
  // `end() - 204` is the data chunk's size field: 4 bytes before the 200-byte body. The claimed
  // size is overwritten while the real body stays.
  std::copy(claim.begin(), claim.end(), vast.end() - 204);
  rig.folder.Add(kArchiveSe, "VAST.WAV", vast);
  Bytes zeroAlign = FmtBody(1, 22050, 16);
  zeroAlign[12] = zeroAlign[13] = 0;
  rig.folder.Add(kArchiveSe, "ALIGN0.WAV", RiffWave({{"fmt ", zeroAlign}, {"data", Bytes(200, 1)}}));
  Open();
  CSound s(rig.device, rig.archives);
  const std::pair<const char*, int> cases[] = {
      {"OK.WAV", 0},    {"DFIRST.WAV", 0}, {"SHORTFMT.WAV", 2}, {"BITS24.WAV", 4},
      {"EMPTY.WAV", 4}, {"NOTOGG.OGG", 3}, {"NOTWAV.WAV", 2},   {"MISSING.WAV", 1},
      {"CUT.WAV", 6},   {"VAST.WAV", 4},   {"ALIGN0.WAV", 4},
  };
  for (auto [name, result] : cases) {
    EXPECT_EQ(s.Load(name, kArchiveSe), result) << name;
    EXPECT_EQ(s.IsLoaded(), result == 0) << name;
    // Each load must close its archive member on success and on every failure path.
    EXPECT_FALSE(rig.archives[kArchiveSe].HasOpenMember()) << name;
  }
  // Loaded sample bytes arrive unchanged.
  ASSERT_EQ(s.Load("DFIRST.WAV", kArchiveSe), 0);
  platform::MixBuffer::Regions r;
  // The sound is mono 16-bit and its data chunk is 200 bytes, so locking 200 bytes covers all of
  // it. The first and last bytes must be the 1s written into the data chunk.
  ASSERT_TRUE(s.buffer()->Lock(0, 200, r));
  EXPECT_EQ(r.first[0], 1);
  EXPECT_EQ(r.first[199], 1);
  s.buffer()->Unlock();
}

// No `Open()` here, so the device is never initialized. The load then fails with the same code 4
// as a refused buffer.
TEST_F(SoundTest, NoDeviceNoBuffer) {
  rig.folder.Add(kArchiveSe, "OK.WAV", audiotest::PcmWave(std::vector<int16_t>(100, 5), 1, 22050));
  rig.folder.Open(rig.archives);
  CSound s(rig.device, rig.archives);
  EXPECT_EQ(s.Load("OK.WAV", kArchiveSe), 4);
}

TEST_F(SoundTest, OggLoadsAs16BitPcmWithItsChannelsAndRate) {
  const auto pcm = audiotest::Tone(30000, 2, 32000, 500, 12000);
  rig.folder.Add(kArchiveSe, "TONE.OGG", audiotest::EncodeOgg(pcm, 2, 32000));
  // A member placed behind the Ogg file. The decoder must stop at its own member's end, so the
  // exact size check below holds.
  rig.folder.Add(kArchiveSe, "AFTER.BIN", Bytes(5000, 0xAB));  // the member behind it
  Open();
  CSound s(rig.device, rig.archives);
  // The lowercase name still finds `TONE.OGG` and is routed to the Ogg decoder.
  ASSERT_EQ(s.Load("tone.ogg", kArchiveSe), 0);  // the extension in any case
  const platform::BufferFormat& f = s.buffer()->Format();
  EXPECT_EQ(f.channels, 2);
  EXPECT_EQ(f.rate, 32000u);
  EXPECT_EQ(f.bitsPerSample, 16);
  EXPECT_EQ(f.blockAlign, 4);
  // 30000 frames × 2 channels × 2 bytes = 120000 bytes.
  EXPECT_EQ(s.buffer()->Size(), 30000u * 4);
  // The decoded tone is the tone (lossy, so by level and sign agreement).
  platform::MixBuffer::Regions r;
  ASSERT_TRUE(s.buffer()->Lock(0, s.buffer()->Size(), r));
  std::vector<int16_t> got(30000 * 2);
  std::memcpy(got.data(), r.first, r.firstBytes);
  s.buffer()->Unlock();
  double err = 0, ref = 0;
  // Skips 2000 frames at each end and compares only the first channel (even indices). The test
  // passes when the error energy stays below 1% of the tone's energy.
  for (size_t i = 2000; i < 28000; ++i) {
    err += std::pow(got[i * 2] - pcm[i * 2], 2);
    ref += std::pow(pcm[i * 2], 2);
  }
  EXPECT_LT(err / ref, 0.01);
}

// A three-channel sound is mixed down by its format's channel order: the
// second channel is front right in a wave file and the centre in Ogg Vorbis.
TEST_F(SoundTest, ThreeChannelsMixDownInTheirFormatsOrder) {
  std::vector<int16_t> pcm(22050 * 3, 0);
  const auto tone = audiotest::Tone(22050, 1, 22050, 441, 12000);
  // Interleaved as three channels per frame, so index `i * 3 + 1` is the second channel.
  for (size_t i = 0; i < 22050; ++i) pcm[i * 3 + 1] = tone[i];  // the second channel only
  rig.folder.Add(kArchiveSe, "THREE.WAV", audiotest::PcmWave(pcm, 3, 22050));
  rig.folder.Add(kArchiveSe, "THREE.OGG", audiotest::EncodeOgg(pcm, 3, 22050));
  Open();
  CSound wav(rig.device, rig.archives);
  CSound ogg(rig.device, rig.archives);
  ASSERT_EQ(wav.Load("THREE.WAV", kArchiveSe), 0);
  ASSERT_EQ(ogg.Load("THREE.OGG", kArchiveSe), 0);
  EXPECT_EQ(ogg.buffer()->Format().channels, 3);
  // The wave plays from 0 to about 1 s. The Ogg starts at 1.2 s, so the windows 0.1–0.9 s and
  // 1.3–2.1 s each hear exactly one sound.
  wav.Play(false);
  rig.Advance(1200);
  ogg.Play(false);
  rig.Advance(1200);
  const auto mix = rig.FinishMix();
  // Converts seconds to frames at the 44100 Hz mix rate.
  const auto at = [](double s) { return static_cast<size_t>(s * 44100); };
  // The RMS of a sine with peak 12000, about 8485.
  const double amp = 12000 / std::sqrt(2.0);
  EXPECT_LT(audiotest::Rms(mix, at(0.1), at(0.9), 0), 1);
  EXPECT_NEAR(audiotest::Rms(mix, at(0.1), at(0.9), 1), amp, amp * 0.02);
  // The Ogg's second channel is split equally, about 0.7071 × 8485 ≈ 6000 on each side. The wave's
  // goes to mix channel 1 alone.
  EXPECT_NEAR(audiotest::Rms(mix, at(1.3), at(2.1), 0), amp * 0.7071, amp * 0.05);
  EXPECT_NEAR(audiotest::Rms(mix, at(1.3), at(2.1), 1), amp * 0.7071, amp * 0.05);
}

// Reads through the member reader end at the member, however the archive's
// own reads would go on into the next member.
TEST_F(SoundTest, MemberReaderStopsAtTheMembersEnd) {
  rig.folder.Add(kArchiveSe, "A.BIN", Bytes(100, 1));
  rig.folder.Add(kArchiveSe, "B.BIN", Bytes(100, 2));
  Open();
  CArchive& a = rig.archives[kArchiveSe];
  ASSERT_TRUE(a.OpenMember("A.BIN"));
  uint8_t probe[300];
  ASSERT_GT(a.Read(probe, 300), 100u);  // the archive itself runs on
  // Reopening rewinds to the member's first byte after the overrun probe.
  ASSERT_TRUE(a.OpenMember("A.BIN"));
  ArchiveMemberReader r(a);
  EXPECT_EQ(r.Read(probe, 300), 100u);
  EXPECT_EQ(r.Read(probe, 1), 0u);
  // Seeking with origin 0 returns the new position, 90, so only the last 10 of 100 bytes remain.
  EXPECT_EQ(r.Seek(90, 0), 90u);
  EXPECT_EQ(r.Read(probe, 300), 10u);
  // Every byte read comes from A (value 1), never from B (value 2).
  for (int i = 0; i < 10; ++i) EXPECT_EQ(probe[i], 1);
}

// ---------------------------------------------------------- effect channels

class SoundTableTest : public SoundTest {
 protected:
  // BEEP is 4410 mono frames at 44100 Hz, which is 100 ms.
  void SetUp() override {
    rig.folder.Add(kArchiveSe, "BEEP.WAV",
                   audiotest::PcmWave(audiotest::Tone(4410, 1, 44100, 441, 8000), 1, 44100));
    Open();
  }
  CSoundTable table{rig.device, rig.archives};
};

// With no channels, an out-of-range index gives 17 from `Load` and 1 from `Unload`, while `Play`
// and `Stop` do nothing. A negative count clamps to 0. Index 2 of two channels and index -1 are
// also out of range, and a missing file on a valid channel returns the sound's 1.
TEST_F(SoundTableTest, ZeroChannelsDoNothing) {
  EXPECT_EQ(table.SetCount(0), 0);
  EXPECT_EQ(table.Load(0, "BEEP.WAV"), 17);
  EXPECT_EQ(table.Unload(0), 1);
  table.Play(0, true);
  table.Stop(0, true);
  EXPECT_FALSE(table.IsPlaying(0));
  EXPECT_EQ(table.SetCount(-3), 0);
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.SetCount(2), 0);
  EXPECT_EQ(table.Load(2, "BEEP.WAV"), 17);
  EXPECT_EQ(table.Load(-1, "BEEP.WAV"), 17);
  EXPECT_EQ(table.Load(1, "NONE.WAV"), 1);
  EXPECT_EQ(table.Load(1, "BEEP.WAV"), 0);
}

// Muting stops every channel and makes `Play` a no-op.
TEST_F(SoundTableTest, MuteStopsAllAndRefusesPlay) {
  table.SetCount(2);
  ASSERT_EQ(table.Load(0, "BEEP.WAV"), 0);
  ASSERT_EQ(table.Load(1, "BEEP.WAV"), 0);
  table.Play(0, true);
  table.Play(1, false);
  EXPECT_TRUE(table.IsPlaying(0));
  table.SetMute(true);
  EXPECT_TRUE(table.IsMuted());
  EXPECT_FALSE(table.IsPlaying(0));
  EXPECT_FALSE(table.IsPlaying(1));
  table.Play(0, true);
  EXPECT_FALSE(table.IsPlaying(0));
  // Loading, stopping and asking still work while muted.
  EXPECT_EQ(table.Load(1, "BEEP.WAV"), 0);
  table.Stop(1, true);
  table.SetMute(false);
  EXPECT_FALSE(table.IsPlaying(0));  // unmuting starts nothing
  table.Play(0, false);
  EXPECT_TRUE(table.IsPlaying(0));
}

TEST_F(SoundTableTest, TableVolumeReachesEarlierAndLaterLoads) {
  table.SetCount(2);
  ASSERT_EQ(table.Load(0, "BEEP.WAV"), 0);
  // The table starts at level 255, which maps to table value 0.
  EXPECT_EQ(table.channel(0)->buffer()->GetVolume(), 0);  // 255 at start
  table.SetVolume(128);
  EXPECT_EQ(table.GetVolume(), 128);
  // Level 128 maps to -992, as pinned in `VolumeTable.Anchors`.
  EXPECT_EQ(table.channel(0)->buffer()->GetVolume(), -992);
  ASSERT_EQ(table.Load(1, "BEEP.WAV"), 0);
  EXPECT_EQ(table.channel(1)->buffer()->GetVolume(), -992);
  // A channel that failed to load has nothing to set; the load still reports.
  EXPECT_EQ(table.Load(1, "NONE.WAV"), 1);
  // The failed load on channel 1 must not keep the new level from reaching channel 0.
  table.SetVolume(0);
  EXPECT_EQ(table.channel(0)->buffer()->GetVolume(), -10000);
}

// Stopping a looping effect without the immediate flag lets the pass run out.
TEST_F(SoundTableTest, LoopingEffectFinishesItsPass) {
  table.SetCount(1);
  ASSERT_EQ(table.Load(0, "BEEP.WAV"), 0);  // 100 ms
  table.Play(0, true);
  // At 250 ms the 100 ms loop is halfway through its third pass, which ends at 300 ms. So the
  // sound is still playing at 290 ms and has stopped by 310 ms.
  rig.Advance(250);  // into the third pass
  EXPECT_TRUE(table.IsPlaying(0));
  table.Stop(0, false);
  rig.Advance(40);
  EXPECT_TRUE(table.IsPlaying(0));
  rig.Advance(20);  // the pass ends at 300 ms
  EXPECT_FALSE(table.IsPlaying(0));
  // An immediate stop rewinds.
  table.Play(0, true);
  rig.Advance(30);
  table.Stop(0, true);
  EXPECT_FALSE(table.IsPlaying(0));
  EXPECT_EQ(table.channel(0)->buffer()->GetCurrentPosition(), 0u);
  const auto mix = rig.FinishMix();
  // Audible while playing, silent after the pass ran out.
  EXPECT_GT(audiotest::Rms(mix, 44100 * 100 / 1000, 44100 * 290 / 1000, 0), 4000);
  // Window 302–310 ms falls between the end of the pass and the replay at about 310 ms, so it must
  // be exactly silent.
  EXPECT_EQ(audiotest::Rms(mix, 44100 * 302 / 1000, 44100 * 310 / 1000, 0), 0);
}

}  // namespace
}  // namespace velka
