// The software mixer: cursors, looping, volume, locks, resampling and the
// smoothing of starts, stops and loop points.
#include "platform/audio/mixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace velka::platform {
namespace {

BufferFormat Pcm16(uint16_t channels, uint32_t rate) {
  return BufferFormat{1, channels, rate, static_cast<uint16_t>(channels * 2), 16};
}

void Fill(MixBuffer& b, const std::vector<int16_t>& samples) {
  MixBuffer::Regions r;
  ASSERT_TRUE(b.Lock(0, b.Size(), r));
  std::memcpy(r.first, samples.data(), std::min<size_t>(r.firstBytes, samples.size() * 2));
  b.Unlock();
}

std::vector<int16_t> Pull(Mixer& m, size_t frames) {
  std::vector<int16_t> out(frames * 2);
  m.Mix(out.data(), frames);
  return out;
}

int MaxStep(const std::vector<int16_t>& s, int channel) {
  int m = 0;
  for (size_t i = 2 + channel; i < s.size(); i += 2) m = std::max(m, std::abs(s[i] - s[i - 2]));
  return m;
}

std::vector<int16_t> Sine(uint32_t frames, uint32_t rate, double hz, double amp) {
  std::vector<int16_t> s(frames);
  for (uint32_t i = 0; i < frames; ++i)
    s[i] = static_cast<int16_t>(std::lrint(amp * std::sin(2 * M_PI * hz * i / rate)));
  return s;
}

TEST(MixerVolume, HundredthsOfADecibel) {
  EXPECT_EQ(VolumeToAmplitude(-10000), 0.0f);
  EXPECT_EQ(VolumeToAmplitude(-12000), 0.0f);
  EXPECT_EQ(VolumeToAmplitude(0), 1.0f);
  EXPECT_NEAR(VolumeToAmplitude(-2000), 0.1f, 1e-6);
  EXPECT_NEAR(VolumeToAmplitude(-600), 0.50119f, 1e-4);
  EXPECT_NEAR(VolumeToAmplitude(-9999), 1.00115e-5f, 1e-9);
}

TEST(Mixer, RefusesUnsupportedFormats) {
  Mixer m;
  EXPECT_EQ(m.CreateBuffer(Pcm16(0, 44100), 64), nullptr);
  EXPECT_EQ(m.CreateBuffer(Pcm16(9, 44100), 64), nullptr);
  EXPECT_EQ(m.CreateBuffer(BufferFormat{1, 2, 44100, 4, 24}, 64), nullptr);
  EXPECT_EQ(m.CreateBuffer(BufferFormat{1, 2, 44100, 2, 16}, 64), nullptr);  // block align wrong
  EXPECT_EQ(m.CreateBuffer(BufferFormat{3, 2, 44100, 4, 16}, 64), nullptr);  // not PCM
  EXPECT_EQ(m.CreateBuffer(Pcm16(1, 50), 64), nullptr);
  EXPECT_EQ(m.CreateBuffer(Pcm16(1, 44100), 2), nullptr);
  EXPECT_NE(m.CreateBuffer(Pcm16(1, 44100), 4), nullptr);
  EXPECT_EQ(m.BufferCount(), 0u);  // the last one is already gone again
}

TEST(Mixer, SameRateCopiesSamplesAndCursorFollowsPulledFrames) {
  Mixer m;
  auto b = m.CreateBuffer(Pcm16(2, kAudioRate), 4000 * 4);
  std::vector<int16_t> s(8000);
  for (size_t i = 0; i < 4000; ++i) {
    s[2 * i] = static_cast<int16_t>(i);
    s[2 * i + 1] = static_cast<int16_t>(-static_cast<int>(i));
  }
  Fill(*b, s);
  b->Play(false);
  EXPECT_EQ(b->GetStatus(), kBufferPlaying);
  auto out = Pull(m, 1000);
  EXPECT_EQ(b->GetCurrentPosition(), 1000u * 4);
  // After the fade-in the samples come through unchanged.
  for (size_t i = kRampFrames; i < 1000; ++i) {
    ASSERT_EQ(out[2 * i], static_cast<int16_t>(i)) << i;
    ASSERT_EQ(out[2 * i + 1], static_cast<int16_t>(-static_cast<int>(i))) << i;
  }
  // The fade-in starts from silence.
  EXPECT_EQ(out[0], 0);
}

TEST(Mixer, OneShotEndsAndLoopWraps) {
  Mixer m;
  auto once = m.CreateBuffer(Pcm16(1, kAudioRate), 1000 * 2);
  auto loop = m.CreateBuffer(Pcm16(1, kAudioRate), 1000 * 2);
  std::vector<int16_t> s(1000, 1000);
  Fill(*once, s);
  Fill(*loop, s);
  once->Play(false);
  Pull(m, 1500);
  EXPECT_EQ(once->GetStatus(), 0u);

  loop->Play(true);
  EXPECT_EQ(loop->GetStatus(), kBufferPlaying | kBufferLooping);
  auto out = Pull(m, 2500);
  EXPECT_EQ(loop->GetStatus(), kBufferPlaying | kBufferLooping);
  EXPECT_EQ(loop->GetCurrentPosition(), 500u * 2);
  for (size_t i = kRampFrames; i < 2500; ++i) ASSERT_EQ(out[2 * i], 1000) << i;
  // Playing a looping buffer without the flag lets it end after this pass.
  loop->Play(false);
  Pull(m, 499);
  EXPECT_EQ(loop->GetStatus(), kBufferPlaying);
  Pull(m, 2);
  EXPECT_EQ(loop->GetStatus(), 0u);
}

TEST(Mixer, VolumeScalesAndMinimumIsExactSilence) {
  Mixer m;
  auto b = m.CreateBuffer(Pcm16(1, kAudioRate), 4000 * 2);
  Fill(*b, std::vector<int16_t>(4000, 10000));
  b->Play(true);
  b->SetVolume(-2000);
  auto out = Pull(m, 1000);
  EXPECT_NEAR(out[2 * 999], 1000, 1);
  b->SetVolume(kVolumeMin);
  out = Pull(m, 1000);
  for (size_t i = kRampFrames; i < 1000; ++i) ASSERT_EQ(out[2 * i], 0);
  EXPECT_EQ(b->GetVolume(), kVolumeMin);
  b->SetVolume(500);  // above full level: clamped
  EXPECT_EQ(b->GetVolume(), 0);
}

TEST(Mixer, LockGivesTwoRegionsWhenWrapping) {
  Mixer m;
  auto b = m.CreateBuffer(Pcm16(1, kAudioRate), 100);
  MixBuffer::Regions r;
  ASSERT_TRUE(b->Lock(80, 40, r));
  EXPECT_EQ(r.firstBytes, 20u);
  EXPECT_EQ(r.secondBytes, 20u);
  MixBuffer::Regions again;
  EXPECT_FALSE(b->Lock(0, 10, again));  // one lock at a time
  std::memset(r.first, 0x11, r.firstBytes);
  std::memset(r.second, 0x22, r.secondBytes);
  b->Unlock();
  ASSERT_TRUE(b->Lock(0, 100, r));
  EXPECT_EQ(r.secondBytes, 0u);
  EXPECT_EQ(r.first[0], 0x22);
  EXPECT_EQ(r.first[19], 0x22);
  EXPECT_EQ(r.first[20], 0x00);
  EXPECT_EQ(r.first[80], 0x11);
  EXPECT_EQ(r.first[99], 0x11);
  b->Unlock();
  EXPECT_FALSE(b->Lock(100, 1, r));
  EXPECT_FALSE(b->Lock(0, 101, r));
  EXPECT_TRUE(b->Lock(10, 0, r));
  b->Unlock();
}

TEST(Mixer, EightBitUnsignedAndMonoToBothSides) {
  Mixer m;
  auto b = m.CreateBuffer(BufferFormat{1, 1, kAudioRate, 1, 8}, 1000);
  MixBuffer::Regions r;
  ASSERT_TRUE(b->Lock(0, 1000, r));
  std::memset(r.first, 192, 1000);  // +64 of 128
  b->Unlock();
  b->Play(false);
  auto out = Pull(m, 500);
  EXPECT_EQ(out[2 * 400], 16384);
  EXPECT_EQ(out[2 * 400 + 1], 16384);
}

// A 22050 Hz tone comes out at its own pitch and level, and nothing clicks:
// not at the start, not at the loop point, not when stopped mid-wave, not
// when moved while playing.
TEST(Mixer, ResamplesCleanlyWithoutClicks) {
  Mixer m;
  const uint32_t rate = 22050;
  const double amp = 16000;
  // 441 Hz: exactly 50 source frames a period, 20 periods in the buffer, so
  // the loop is seamless in the source.
  auto b = m.CreateBuffer(Pcm16(1, rate), 1000 * 2);
  Fill(*b, Sine(1000, rate, 441, amp));
  b->Play(true);
  auto out = Pull(m, 6000);
  // The steepest step of a 441 Hz sine at 44100 Hz is amp × 2π × 441 / 44100.
  const double slope = amp * 2 * M_PI * 441 / kAudioRate;
  EXPECT_LT(MaxStep(out, 0), slope * 1.25);
  // Level: RMS of a sine is amp / √2 (the cut-off is far above 441 Hz).
  double sum = 0;
  int crossings = 0;
  for (size_t i = 1000; i < 5410; ++i) {
    sum += double(out[2 * i]) * out[2 * i];
    if ((out[2 * i - 2] < 0) != (out[2 * i] < 0)) ++crossings;
  }
  EXPECT_NEAR(std::sqrt(sum / 4410), amp / std::sqrt(2.0), amp * 0.01);
  EXPECT_NEAR(crossings, 2 * 44.1, 2);  // 441 Hz over 0.1 s

  b->SetCurrentPosition(500);  // a jump into the middle of a wave
  auto moved = Pull(m, 2000);
  b->Stop();
  auto stopped = Pull(m, 1000);
  std::vector<int16_t> all(out);
  all.insert(all.end(), moved.begin(), moved.end());
  all.insert(all.end(), stopped.begin(), stopped.end());
  EXPECT_LT(MaxStep(all, 0), slope * 1.6);
  // After the fade-out the stopped buffer is silent.
  for (size_t i = kRampFrames + 1; i < 1000; ++i) ASSERT_EQ(stopped[2 * i], 0) << i;
}

TEST(Mixer, DownsamplingKeepsPitch) {
  Mixer m;
  const uint32_t rate = 48000;
  auto b = m.CreateBuffer(Pcm16(1, rate), 48000 * 2);
  Fill(*b, Sine(48000, rate, 1000, 12000));
  b->Play(false);
  auto out = Pull(m, 44100);
  int crossings = 0;
  for (size_t i = 1; i < 44100; ++i)
    if ((out[2 * i - 2] < 0) != (out[2 * i] < 0)) ++crossings;
  EXPECT_NEAR(crossings, 2000, 4);
  EXPECT_EQ(b->GetStatus(), kBufferPlaying);
  // The cursor trails the position by the frames the resampler looks back.
  EXPECT_NEAR(b->GetCurrentPosition(), (48000u - 7) * 2, 4);
}

// A playing buffer asked to end its loop plays out its pass; a buffer that is
// stopped or has finished stays silent.
TEST(Mixer, EndLoopStartsNothing) {
  Mixer m;
  auto fresh = m.CreateBuffer(Pcm16(1, kAudioRate), 1000 * 2);
  auto finished = m.CreateBuffer(Pcm16(1, kAudioRate), 1000 * 2);
  auto looping = m.CreateBuffer(Pcm16(1, kAudioRate), 1000 * 2);
  for (auto* b : {&fresh, &finished, &looping}) Fill(**b, std::vector<int16_t>(1000, 1000));
  finished->Play(false);
  Pull(m, 1200);
  ASSERT_EQ(finished->GetStatus(), 0u);
  looping->Play(true);
  Pull(m, 1500);
  fresh->EndLoop();
  finished->EndLoop();
  looping->EndLoop();
  EXPECT_EQ(fresh->GetStatus(), 0u);
  EXPECT_EQ(finished->GetStatus(), 0u);
  EXPECT_EQ(looping->GetStatus(), kBufferPlaying);
  auto out = Pull(m, 499);
  EXPECT_EQ(out[2 * 498], 1000);  // the looping one alone
  Pull(m, 2);
  EXPECT_EQ(looping->GetStatus(), 0u);
}

// A ring refilled right up to the cursor it reports, as the streams refill
// theirs, sounds exactly like the whole signal played from one long buffer:
// the resampler never reads a frame the writer has already replaced.
TEST(Mixer, RingRefilledUpToTheCursorMatchesTheWholeSignal) {
  for (uint32_t rate : {22050u, 32000u, 48000u}) {
    const uint32_t ring = 4000;
    const uint32_t total = 20000;
    const auto signal = Sine(total, rate, 523, 12000);  // no period fits the ring
    Mixer whole, ringed;
    auto a = whole.CreateBuffer(Pcm16(1, rate), total * 2);
    auto b = ringed.CreateBuffer(Pcm16(1, rate), ring * 2);
    Fill(*a, signal);
    Fill(*b, std::vector<int16_t>(signal.begin(), signal.begin() + ring));
    a->Play(false);
    b->Play(true);
    uint32_t last = 0, played = 0, written = ring;
    size_t heard = 0;
    for (int pull = 0; played + ring < total; ++pull) {
      const size_t n = 97 + 31 * (pull % 7);
      const auto x = Pull(whole, n);
      const auto y = Pull(ringed, n);
      // Compare once the filter no longer reaches before the first frame.
      for (size_t i = heard < 64 ? 64 - heard : 0; i < n; ++i)
        ASSERT_EQ(x[2 * i], y[2 * i]) << rate << " Hz, output frame " << heard + i;
      heard += n;
      // Refill what has been played since the last look with the signal's next frames.
      const uint32_t c = b->GetCurrentPosition() / 2;
      played += c >= last ? c - last : ring - last + c;
      last = c;
      // The signal has no frames left to refill with: nothing more to compare.
      if (played + ring >= total) break;
      MixBuffer::Regions r;
      const uint32_t frames = played + ring - written;
      ASSERT_TRUE(b->Lock((written % ring) * 2, frames * 2, r));
      std::memcpy(r.first, &signal[written], r.firstBytes);
      if (r.second) std::memcpy(r.second, &signal[written + r.firstBytes / 2], r.secondBytes);
      b->Unlock();
      written += frames;
    }
  }
}

// Three to eight channels reach left and right by their speaker positions,
// in each format's channel order: L left, R right, C centre to both at -3 dB,
// X (the LFE channel) left out.
TEST(Mixer, MixesMoreThanTwoChannelsDown) {
  struct Layout {
    ChannelOrder order;
    const char* speakers;
  };
  const Layout layouts[] = {
      {ChannelOrder::kWave, "LRC"},       {ChannelOrder::kWave, "LRLR"},
      {ChannelOrder::kWave, "LRCLR"},     {ChannelOrder::kWave, "LRCXLR"},
      {ChannelOrder::kWave, "LRCXCLR"},   {ChannelOrder::kWave, "LRCXLRLR"},
      {ChannelOrder::kVorbis, "LCR"},     {ChannelOrder::kVorbis, "LRLR"},
      {ChannelOrder::kVorbis, "LCRLR"},   {ChannelOrder::kVorbis, "LCRLRX"},
      {ChannelOrder::kVorbis, "LCRLRCX"}, {ChannelOrder::kVorbis, "LCRLRLRX"},
  };
  for (const Layout& l : layouts) {
    const auto ch = static_cast<uint16_t>(std::strlen(l.speakers));
    for (uint16_t i = 0; i < ch; ++i) {
      for (uint32_t rate : {uint32_t{kAudioRate}, 22050u}) {  // copied and resampled
        Mixer m;
        BufferFormat f = Pcm16(ch, rate);
        f.order = l.order;
        auto b = m.CreateBuffer(f, 2000u * ch * 2);
        std::vector<int16_t> s(2000u * ch, 0);
        for (size_t k = 0; k < 2000; ++k) s[k * ch + i] = 16000;  // this channel only
        Fill(*b, s);
        b->Play(true);
        const auto out = Pull(m, 1000);
        const char sp = l.speakers[i];
        const int left = sp == 'L' ? 16000 : sp == 'C' ? 11314 : 0;
        const int right = sp == 'R' ? 16000 : sp == 'C' ? 11314 : 0;
        const std::string what =
            std::string(l.speakers) + " channel " + std::to_string(i) + " at " + std::to_string(rate);
        EXPECT_NEAR(out[2 * 900], left, 2) << what;
        EXPECT_NEAR(out[2 * 900 + 1], right, 2) << what;
      }
    }
  }
}

// The closed master gate fades the whole output to silence while every
// buffer plays on; opening it fades the sound back in without a click.
TEST(Mixer, MasterGateSilencesWithoutStopping) {
  Mixer m;
  auto b = m.CreateBuffer(Pcm16(1, 22050), 22050 * 2);
  Fill(*b, Sine(22050, 22050, 441, 12000));
  b->Play(true);
  auto before = Pull(m, 2000);
  m.SetMasterGate(false);
  EXPECT_FALSE(m.MasterGateOpen());
  const uint32_t cursor = b->GetCurrentPosition();
  auto closed = Pull(m, 3000);
  for (size_t i = kRampFrames; i < 3000; ++i) ASSERT_EQ(closed[2 * i], 0) << i;
  EXPECT_EQ(b->GetStatus(), kBufferPlaying | kBufferLooping);
  EXPECT_NEAR(b->GetCurrentPosition(), cursor + 1500 * 2, 4);  // still moving
  m.SetMasterGate(true);
  auto open = Pull(m, 2000);
  EXPECT_GT(std::abs(open[2 * 1950]) + std::abs(open[2 * 1960]), 1000);
  std::vector<int16_t> all(before);
  all.insert(all.end(), closed.begin(), closed.end());
  all.insert(all.end(), open.begin(), open.end());
  EXPECT_LT(MaxStep(all, 0), 12000 * 2 * M_PI * 441 / kAudioRate * 1.3);
}

// Buffer operations on one thread while another mixes (run under
// ThreadSanitizer to check the locking).
TEST(Mixer, OperationsRaceFreeWithMix) {
  Mixer m;
  auto b = m.CreateBuffer(Pcm16(2, 32000), 64000);
  std::atomic<bool> done{false};
  std::thread mixer([&] {
    std::vector<int16_t> out(512 * 2);
    while (!done) m.Mix(out.data(), 512);
  });
  for (int i = 0; i < 2000; ++i) {
    MixBuffer::Regions r;
    if (b->Lock(static_cast<uint32_t>(i * 64) % 64000, 32000, r)) {
      std::memset(r.first, i & 0xFF, r.firstBytes);
      if (r.second) std::memset(r.second, i & 0xFF, r.secondBytes);
      b->Unlock();
    }
    if (i % 3 == 0) b->Play(i % 2 == 0);
    if (i % 7 == 0) b->Stop();
    b->SetVolume(-(i % 10000));
    (void)b->GetCurrentPosition();
  }
  done = true;
  mixer.join();
  b.reset();
  EXPECT_EQ(m.BufferCount(), 0u);
}

}  // namespace
}  // namespace velka::platform
