// Streamed music and voice: the ring buffer refilled by the 500 ms timer, the
// end of a stream, looping, mute, the fade, the letter switches and the save
// record.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "engine/audio/stream_sound.h"
#include "engine/audio/volume_table.h"
#include "tests/audio/audio_fixture.h"

namespace velka {
namespace {

using audiotest::Bytes;
constexpr uint32_t kRate = 44100;
constexpr size_t FramesAt(uint32_t ms) { return size_t{kRate} * ms / 1000; }

class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 2 s voice, 1 s music, 12 s music (longer than the ring), all 44100 Hz.
    voiceTone = audiotest::EncodeOgg(audiotest::Tone(FramesAt(2000), 1, kRate, 441, 12000), 1, kRate);
    rig.folder.Add(kArchiveVoice, "K001.OGG", voiceTone);
    rig.folder.Add(kArchiveVoice, "J002.OGG", voiceTone);
    rig.folder.Add(kArchiveVoice, "1ABC.OGG", voiceTone);
    rig.folder.Add(kArchiveVoice, "\x83\x41.OGG", voiceTone);  // first byte a double-byte lead, second 'A'
    rig.folder.Add(kArchiveBgm, "SHORT.OGG",
                   audiotest::EncodeOgg(audiotest::Tone(FramesAt(1000), 2, kRate, 441, 12000), 2, kRate));
    rig.folder.Add(kArchiveBgm, "LONG.OGG",
                   audiotest::EncodeOgg(audiotest::Tone(FramesAt(12000), 2, kRate, 441, 12000), 2, kRate));
    rig.folder.Add(kArchiveBgm, "ABCDEFGH.OGG",
                   audiotest::EncodeOgg(audiotest::Tone(FramesAt(1000), 1, kRate, 441, 12000), 1, kRate));
    rig.folder.Add(kArchiveBgm, "EMPTY.OGG", audiotest::EncodeOgg({}, 2, kRate));
    rig.folder.Add(kArchiveBgm, "NOTOGG.OGG", audiotest::PcmWave(std::vector<int16_t>(1000, 1), 1, kRate));
    rig.folder.Open(rig.archives);
    ASSERT_EQ(rig.device.Initialize(), 0);
  }
  // Advances in steps until `stream` stops; the virtual milliseconds it took.
  uint32_t MsUntilStopped(CStreamSound& stream, uint32_t limit) {
    uint32_t t = 0;
    while (stream.IsPlaying() && t < limit) {
      rig.Advance(10);
      t += 10;
    }
    return t;
  }

  Bytes voiceTone;
  audiotest::SoundRig rig;
  CMusic music{rig.device, rig.archives};
  CVoice voice{rig.device, rig.archives};
};

TEST_F(StreamTest, OpenResults) {
  EXPECT_EQ(music.OpenMusic("MISSING.OGG"), 1);
  EXPECT_EQ(music.fileName(), "MISSING.OGG");  // remembered whatever the result
  EXPECT_FALSE(music.IsLoaded());
  EXPECT_EQ(music.OpenMusic("NOTOGG.OGG"), 2);
  EXPECT_FALSE(music.IsLoaded());
  EXPECT_FALSE(rig.archives[kArchiveBgm].HasOpenMember());
  EXPECT_EQ(music.OpenMusic("LONG.OGG"), 0);
  EXPECT_TRUE(music.IsLoaded());
  EXPECT_FALSE(music.IsPlaying());                     // loaded, state 0
  EXPECT_EQ(music.buffer()->Size(), 10u * kRate * 4);  // ten seconds
  music.Play(false);  // a failed open leaves nothing to play; a good one plays
  EXPECT_TRUE(music.IsPlaying());
}

// A stream without a single sample ends at once, looping or not, instead of
// restarting itself without end.
TEST_F(StreamTest, EmptyStreamEndsAtOnce) {
  ASSERT_EQ(music.OpenMusic("EMPTY.OGG"), 0);
  music.Play(true);
  EXPECT_FALSE(music.IsPlaying());
  EXPECT_FALSE(music.HasTimer());
  rig.Advance(1000);
  EXPECT_FALSE(music.IsPlaying());
}

// An immediate stop right after Play does not wait for the first refill tick
// (on the virtual host nothing would ever bring it).
TEST_F(StreamTest, ImmediateStopBeforeTheFirstTick) {
  ASSERT_EQ(voice.PlayVoice("K001.OGG"), 0);
  voice.Play(false);
  EXPECT_TRUE(voice.HasTimer());
  voice.Stop(true);
  EXPECT_FALSE(voice.IsPlaying());
  EXPECT_FALSE(voice.HasTimer());
  EXPECT_TRUE(voice.IsLoaded());
}

// A voice shorter than the ring is decoded whole by the first refill and ends
// at the first tick after its last sample.
TEST_F(StreamTest, ShortVoiceEndsWithinATickOfItsLastSample) {
  ASSERT_EQ(voice.PlayVoice("K001.OGG"), 0);
  voice.Play(false);
  EXPECT_EQ(voice.state(), StreamState::kDraining);  // draining already: all of it is in the buffer
  rig.Advance(1990);
  EXPECT_TRUE(voice.IsPlaying());
  const uint32_t after = 1990 + MsUntilStopped(voice, 3000);
  EXPECT_GE(after, 2000u);
  EXPECT_LE(after, 2500u);
  EXPECT_FALSE(voice.HasTimer());
  rig.Advance(500);
  const auto mix = rig.FinishMix();
  EXPECT_GT(audiotest::Rms(mix, FramesAt(100), FramesAt(1900), 0), 7000);
  EXPECT_LT(audiotest::Rms(mix, FramesAt(2010), FramesAt(2600), 0), 1);
  // Priming is silent and the start does not click.
  EXPECT_LT(audiotest::MaxStep(mix, 0, FramesAt(50), 0), 1000);
}

TEST_F(StreamTest, LongStreamIsRefilledAcrossTheRing) {
  ASSERT_EQ(music.OpenMusic("LONG.OGG"), 0);
  music.Play(false);
  EXPECT_EQ(music.state(), StreamState::kDecoding);
  rig.Advance(11000);
  EXPECT_EQ(music.state(), StreamState::kDraining);
  EXPECT_TRUE(music.IsPlaying());
  const uint32_t after = 11000 + MsUntilStopped(music, 3000);
  EXPECT_GE(after, 12000u);
  EXPECT_LE(after, 12500u);
  const auto mix = rig.FinishMix();
  // Audible without a gap across the ring's wrap at 10 s.
  for (uint32_t ms = 200; ms < 11800; ms += 400)
    EXPECT_GT(audiotest::Rms(mix, FramesAt(ms), FramesAt(ms + 200), 1), 7000) << ms;
  EXPECT_LT(audiotest::MaxStep(mix, FramesAt(9900), FramesAt(10100), 1), 1000);
}

// Streams at rates other than the output's go through the resampler; the
// refill every 500 ms must not disturb what it still reads, so the tone stays
// smooth everywhere, at the refill ticks too.
TEST_F(StreamTest, ResampledStreamIsSeamlessAcrossRefills) {
  for (uint32_t rate : {22050u, 32000u, 48000u}) {
    audiotest::SoundRig own;
    own.folder.Add(
        kArchiveBgm, "TONE.OGG",
        audiotest::EncodeOgg(audiotest::Tone(rate * 3, 1, rate, 441, 12000), 1, static_cast<int>(rate)));
    own.folder.Open(own.archives);
    ASSERT_EQ(own.device.Initialize(), 0);
    CMusic tone(own.device, own.archives);
    ASSERT_EQ(tone.OpenMusic("TONE.OGG"), 0);
    tone.Play(false);
    own.Advance(2800);
    tone.Unload();
    const auto mix = own.FinishMix();
    // A sine's second difference peaks at amplitude × (2π f / 44100)²; a
    // disturbed filter input shows as a bend several times that.
    const double bend = 12000 * std::pow(2 * M_PI * 441 / kRate, 2);
    for (uint32_t tick = 500; tick <= 2500; tick += 500)
      EXPECT_LT(audiotest::MaxBend(mix, FramesAt(tick - 20), FramesAt(tick + 20), 0), bend * 1.5)
          << rate << " Hz, refill at " << tick << " ms";
    EXPECT_LT(audiotest::MaxBend(mix, FramesAt(50), FramesAt(2750), 0), bend * 1.5) << rate << " Hz";
  }
}

TEST_F(StreamTest, LoopingMusicRestartsAndStopWithoutImmediateEndsThePass) {
  ASSERT_EQ(music.OpenMusic("SHORT.OGG"), 0);
  music.Play(true);
  // Heard whole at 1 s; the next tick (by 1.5 s) rewinds the ring to its start.
  rig.Advance(990);
  uint32_t t = 990;
  uint32_t last = music.buffer()->GetCurrentPosition();
  while (t < 2000) {
    rig.Advance(10);
    t += 10;
    const uint32_t c = music.buffer()->GetCurrentPosition();
    if (c < last) break;
    last = c;
  }
  EXPECT_GE(t, 1000u);
  EXPECT_LE(t, 1510u);
  EXPECT_EQ(music.state(), StreamState::kDraining);  // the whole second is in the ring again
  rig.Advance(3000 - t);
  EXPECT_TRUE(music.IsPlaying());
  EXPECT_TRUE(music.loop());
  music.Stop(false);
  EXPECT_FALSE(music.loop());
  EXPECT_TRUE(music.IsPlaying());
  const uint32_t left = MsUntilStopped(music, 3000);
  EXPECT_LE(left, 1500u);  // the rest of this pass, then at most one tick
  const auto mix = rig.FinishMix();
  // The tone is heard again after each restart (each pass is 1 s, the restart
  // follows the end within 500 ms).
  EXPECT_GT(audiotest::Rms(mix, FramesAt(100), FramesAt(900), 0), 7000);
  const double second = audiotest::Rms(mix, FramesAt(1500), FramesAt(3000), 0);
  EXPECT_GT(second, 3000);
}

TEST_F(StreamTest, PlayWhilePlayingChangesOnlyTheLoopFlag) {
  ASSERT_EQ(music.OpenMusic("LONG.OGG"), 0);
  music.Play(false);
  rig.Advance(700);
  const uint32_t cursor = music.buffer()->GetCurrentPosition();
  EXPECT_GT(cursor, 0u);
  music.Play(true);
  EXPECT_TRUE(music.loop());
  EXPECT_EQ(music.state(), StreamState::kDecoding);
  EXPECT_EQ(music.buffer()->GetCurrentPosition(), cursor);  // not rewound
}

TEST_F(StreamTest, MuteStopsAndUnmuteRestartsFromTheBeginning) {
  ASSERT_EQ(music.OpenMusic("LONG.OGG"), 0);
  music.Play(true);
  rig.Advance(1200);
  music.SetMute(true);
  EXPECT_TRUE(music.IsMuted());
  EXPECT_FALSE(music.IsPlaying());
  EXPECT_TRUE(music.IsLoaded());
  music.Play(false);  // while muted: only the loop flag
  EXPECT_FALSE(music.IsPlaying());
  EXPECT_FALSE(music.loop());
  rig.Advance(100);
  music.SetMute(false);
  EXPECT_TRUE(music.IsPlaying());
  EXPECT_FALSE(music.loop());
  EXPECT_LT(music.buffer()->GetCurrentPosition(), 8u);  // from its start
  music.SetMute(false);                                 // no change
  EXPECT_TRUE(music.IsPlaying());
}

TEST_F(StreamTest, FadeLevelsAndTheRememberedVolume) {
  music.SetVolume(200);
  ASSERT_EQ(music.OpenMusic("LONG.OGG"), 0);
  music.Play(true);
  music.ArmFadeOut(1000);
  EXPECT_FALSE(music.IsFading());
  music.UpdateFade(500);  // armed only: nothing moves
  EXPECT_EQ(music.buffer()->GetVolume(), g_VolumeTable[200]);
  music.StartFade();
  EXPECT_TRUE(music.IsFading());
  music.UpdateFade(250);
  EXPECT_EQ(music.buffer()->GetVolume(), g_VolumeTable[150]);
  music.UpdateFade(333);  // 583 ms: 200 - 200 × 583 / 1000 = 83.4, truncated
  EXPECT_EQ(music.buffer()->GetVolume(), g_VolumeTable[84]);
  music.RefreshVolume();  // a resume keeps the fade's level
  EXPECT_EQ(music.buffer()->GetVolume(), g_VolumeTable[84]);
  EXPECT_EQ(music.GetVolume(), 200);
  music.FinishFade();
  EXPECT_TRUE(music.IsFading());  // completed by the next update
  music.UpdateFade(0);
  EXPECT_FALSE(music.IsFading());
  EXPECT_FALSE(music.IsLoaded());
  EXPECT_EQ(music.fileName(), "");
  // The next music plays at the level from before the fade.
  ASSERT_EQ(music.OpenMusic("SHORT.OGG"), 0);
  EXPECT_EQ(music.buffer()->GetVolume(), g_VolumeTable[200]);
}

// The music's save record, written through the record writer.
std::vector<uint8_t> SaveRecord(const CMusic& music) {
  std::vector<uint8_t> rec;
  ByteWriter w(rec);
  music.Serialize(w);
  EXPECT_EQ(rec.size(), music.SerializedSize());
  return rec;
}

TEST_F(StreamTest, ZeroMsFadeCompletesAtTheNextFrameAndEmptiesTheSavedName) {
  ASSERT_EQ(music.OpenMusic("SHORT.OGG"), 0);
  music.Play(true);
  std::vector<uint8_t> rec = SaveRecord(music);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rec.data())), "SHORT.OGG");
  EXPECT_EQ(rec[12], 1);
  music.ArmFadeOut(0);
  EXPECT_EQ(music.fadeState(), FadeState::kArmed);
  music.StartFade();
  EXPECT_TRUE(music.IsFading());
  music.UpdateFade(16);
  EXPECT_FALSE(music.IsFading());
  EXPECT_EQ(music.fadeState(), FadeState::kNone);
  EXPECT_FALSE(music.IsPlaying());
  rec = SaveRecord(music);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(rec[i], 0) << i;
}

TEST_F(StreamTest, SaveRecordRoundTripsWithATwelveCharacterName) {
  ASSERT_EQ(music.OpenMusic("ABCDEFGH.OGG"), 0);
  music.Play(true);
  const std::vector<uint8_t> rec = SaveRecord(music);
  ASSERT_EQ(rec.size(), 16u);
  EXPECT_EQ(std::memcmp(rec.data(), "ABCDEFGH.OGG", 12), 0);  // no terminator
  EXPECT_EQ(rec[12], 1);
  EXPECT_EQ(rec[13] | rec[14] | rec[15], 0);
  music.Stop(true);
  music.Unload();

  CMusic restored(rig.device, rig.archives);
  ByteReader in(rec);
  ASSERT_TRUE(restored.Restore(in));
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(restored.fileName(), "ABCDEFGH.OGG");
  EXPECT_TRUE(restored.IsPlaying());
  EXPECT_TRUE(restored.loop());
  EXPECT_EQ(SaveRecord(restored), rec);
  // An empty name leaves the current music as it is.
  const std::vector<uint8_t> empty(16, 0);
  ByteReader emptyIn(empty);
  EXPECT_TRUE(restored.Restore(emptyIn));
  EXPECT_EQ(restored.fileName(), "ABCDEFGH.OGG");
  EXPECT_TRUE(restored.IsPlaying());
}

// A short record, or one whose loop flag is neither 0 nor 1, is refused and
// changes nothing: the music that plays goes on playing.
TEST_F(StreamTest, DamagedSaveRecordChangesNothing) {
  ASSERT_EQ(music.OpenMusic("LONG.OGG"), 0);
  music.Play(false);
  std::vector<uint8_t> good(16, 0);
  std::memcpy(good.data(), "SHORT.OGG", 9);
  good[12] = 1;
  std::vector<uint8_t> shortRec(good.begin(), good.begin() + 15);
  std::vector<uint8_t> badLoop = good;
  badLoop[12] = 2;
  std::vector<uint8_t> highLoop = good;
  highLoop[15] = 1;
  for (const auto* rec : {&shortRec, &badLoop, &highLoop}) {
    ByteReader in(*rec);
    EXPECT_FALSE(music.Restore(in));
    EXPECT_EQ(music.fileName(), "LONG.OGG");
    EXPECT_TRUE(music.IsPlaying());
    EXPECT_FALSE(music.loop());
  }
}

TEST_F(StreamTest, VoiceLetterSwitchesAndMute) {
  voice.letterEnabled['J' - 'A'] = 0;
  voice.letterEnabled['A' - 'A'] = 0;
  ASSERT_EQ(voice.PlayVoice("K001.OGG"), 0);
  voice.Play(false);
  EXPECT_TRUE(voice.IsPlaying());
  // A disabled letter, in either case, stops the current voice and plays nothing.
  EXPECT_EQ(voice.PlayVoice("j002.ogg"), 0);
  EXPECT_FALSE(voice.IsPlaying());
  EXPECT_FALSE(voice.IsLoaded());
  ASSERT_EQ(voice.PlayVoice("K001.OGG"), 0);
  EXPECT_EQ(voice.PlayVoice("J002.OGG"), 0);
  EXPECT_FALSE(voice.IsLoaded());
  // A first byte that is no letter always plays, even when a later byte is one.
  EXPECT_EQ(voice.PlayVoice("1ABC.OGG"), 0);
  EXPECT_TRUE(voice.IsLoaded());
  EXPECT_EQ(voice.PlayVoice("\x83\x41.OGG"), 0);
  EXPECT_TRUE(voice.IsLoaded());
  // A missing voice reports its open result.
  EXPECT_EQ(voice.PlayVoice("K999.OGG"), 1);
  // Muting stops and unloads; a muted voice plays nothing and reports nothing.
  ASSERT_EQ(voice.PlayVoice("K001.OGG"), 0);
  voice.Play(false);
  voice.SetMute(true);
  EXPECT_FALSE(voice.IsLoaded());
  EXPECT_EQ(voice.PlayVoice("K001.OGG"), 0);
  EXPECT_FALSE(voice.IsLoaded());
  EXPECT_EQ(voice.PlayVoice("K999.OGG"), 0);
}

// The game thread plays, stops and polls while another thread advances the
// clock (mixing and refilling); run under ThreadSanitizer to check the
// stream's locking.
TEST_F(StreamTest, GameThreadAndClockThread) {
  std::atomic<bool> done{false};
  std::thread clock([&] {
    while (!done) rig.Advance(50);
  });
  for (int i = 0; i < 30; ++i) {
    ASSERT_EQ(music.OpenMusic(i % 2 ? "SHORT.OGG" : "LONG.OGG"), 0);
    music.Play(i % 3 == 0);
    for (int k = 0; k < 20; ++k) {
      (void)music.IsPlaying();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    music.SetVolume(static_cast<uint8_t>(i * 8));
    if (i % 4 == 0) music.Stop(false);
    if (i % 5 == 0) music.Stop(true);
  }
  done = true;
  clock.join();
  music.Unload();
  EXPECT_FALSE(music.IsPlaying());
}

}  // namespace
}  // namespace velka
