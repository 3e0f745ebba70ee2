// Sound costs. (1) Mixing eight effect channels and one music stream for one
// second of output, as the audio thread does, against one second of real
// time: the share of one core (goal below 2 %), once with every buffer at the
// output rate and once with every buffer resampled. (2) Streaming a 20 s Ogg
// Vorbis music through our path (an archive member, the decoder callbacks,
// the ring buffer refilled by the 500 ms timer on the virtual clock, and its
// mix) against libvorbisfile decoding the same file alone; prints the ratio.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/audio/ogg_encoder.h"
#include "engine/audio/sound_device.h"
#include "engine/audio/stream_sound.h"
#include "engine/core/profile.h"
#include "engine/files/archive.h"
#include "engine/files/mpx_writer.h"
#include "platform/audio/mixer.h"
#include "platform/virtual/virtual_host.h"

namespace velka {
namespace {

constexpr int kRate = 44100;
constexpr int kMusicSeconds = 20;

// Music-like material: a few partials with a slow tremolo and a little noise.
std::vector<int16_t> Music(int frames, int channels) {
  std::vector<int16_t> s(static_cast<size_t>(frames) * channels);
  uint32_t x = 1;
  for (int i = 0; i < frames; ++i) {
    const double t = double(i) / kRate;
    double v = 0;
    for (int k = 1; k <= 6; ++k) v += std::sin(2 * M_PI * 110 * k * t * (1 + 0.01 * k)) / k;
    v *= 0.5 + 0.5 * std::sin(2 * M_PI * 0.5 * t);
    for (int c = 0; c < channels; ++c) {
      x = x * 1103515245u + 12345u;
      const double noise = (double((x >> 16) & 0x7FFF) / 32768.0 - 0.5) * 0.05;
      s[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(std::lrint((v * 0.4 + noise) * 20000));
    }
  }
  return s;
}

std::vector<uint8_t> EncodeOgg(const std::vector<int16_t>& pcm, int channels) {
  return EncodeOggVorbis(pcm, channels, kRate, 0.5f);
}

struct Fixture {
  std::string dir;
  std::vector<uint8_t> ogg;
  Fixture() {
    char tmpl[] = "/tmp/velka-bench-audio-XXXXXX";
    dir = std::string(::mkdtemp(tmpl)) + "/";
    ogg = EncodeOgg(Music(kRate * kMusicSeconds, 2), 2);
    MpxWriter w;
    std::string error;
    w.AddBytes("SONG.OGG", ogg, error);
    w.AddBytes("AFTER.BIN", std::vector<uint8_t>(4096, 0x5A), error);
    w.Write(dir + "BGM", nullptr, error);
    for (const char* name : {"SNR", "GRP", "VOICE", "SE", "DATA"})
      MpxWriter().Write(dir + name, nullptr, error);
    FILE* f = std::fopen((dir + "song.ogg").c_str(), "wb");
    std::fwrite(ogg.data(), 1, ogg.size(), f);
    std::fclose(f);
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& Data() {
  static Fixture f;
  return f;
}

// Eight effects and one stream, looping, at `effectRate` / `streamRate`.
void MixOneSecond(benchmark::State& state, uint32_t effectRate, uint32_t streamRate) {
  platform::Mixer mixer;
  std::vector<std::unique_ptr<platform::MixBuffer>> buffers;
  auto add = [&](uint16_t channels, uint32_t rate, uint32_t seconds) {
    platform::BufferFormat f{1, channels, rate, static_cast<uint16_t>(channels * 2), 16};
    auto b = mixer.CreateBuffer(f, rate * f.blockAlign * seconds);
    platform::MixBuffer::Regions r;
    b->Lock(0, b->Size(), r);
    auto* p = reinterpret_cast<int16_t*>(r.first);
    for (uint32_t i = 0; i < r.firstBytes / 2; ++i) p[i] = static_cast<int16_t>((i * 2654435761u) >> 20);
    b->Unlock();
    b->SetVolume(-600);
    b->Play(true);
    buffers.push_back(std::move(b));
  };
  for (int i = 0; i < 8; ++i) add(i % 2 ? 2 : 1, effectRate, 2);
  add(2, streamRate, 10);
  std::vector<int16_t> out(1024 * 2);
  for (auto _ : state) {
    for (int done = 0; done < kRate; done += 1024) mixer.Mix(out.data(), std::min(1024, kRate - done));
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_MixSameRate(benchmark::State& s) { MixOneSecond(s, 44100, 44100); }
void BM_MixResampled(benchmark::State& s) { MixOneSecond(s, 22050, 48000); }

// The whole music through our streaming path: the clock advances in frame
// steps; each 500 ms tick refills the ring from the archive member.
void BM_StreamOurPath(benchmark::State& state) {
  for (auto _ : state) {
    platform::VirtualHost host;
    CSoundDevice device(host);
    CBlockCache cache(Velka2Profile().cipherKey);
    ArchiveArray archives = MakeArchives(cache);
    if (!archives[kArchiveBgm].Open(Data().dir, "BGM") || device.Initialize() != 0) {
      state.SkipWithError("cannot open the archive or the device");
      return;
    }
    CMusic music(device, archives);
    if (music.OpenMusic("SONG.OGG") != 0) {
      state.SkipWithError("cannot open the music");
      return;
    }
    music.Play(false);
    while (music.IsPlaying()) host.Advance(16);
    music.Unload();
    device.Release();
  }
}

// The same file decoded by libvorbisfile alone, into one reused buffer.
void BM_VorbisfileAlone(benchmark::State& state) {
  std::vector<char> buf(64 * 1024);
  for (auto _ : state) {
    OggVorbis_File vf;
    if (ov_fopen((Data().dir + "song.ogg").c_str(), &vf) != 0) {
      state.SkipWithError("cannot open the file");
      return;
    }
    int bitstream = 0;
    long total = 0;
    for (long n; (n = ov_read(&vf, buf.data(), static_cast<int>(buf.size()), 0, 2, 1, &bitstream)) > 0;)
      total += n;
    ov_clear(&vf);
    benchmark::DoNotOptimize(total);
  }
}

BENCHMARK(BM_MixSameRate)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_MixResampled)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_StreamOurPath)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_VorbisfileAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace velka

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  velka::Data();
  velka::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* name : {"BM_MixSameRate", "BM_MixResampled"}) {
    if (double t = reporter.Time(name); t > 0)
      std::printf("%-40s %.3f %% of one core (goal < 2 %%)\n", name, 100.0 * t / 1.0);
  }
  const double ours = reporter.Time("BM_StreamOurPath"), alone = reporter.Time("BM_VorbisfileAlone");
  if (ours > 0 && alone > 0) {
    std::printf("%-40s %.3f (our streaming path / vorbisfile alone, same %d s file)\n", "stream decode ratio",
                ours / alone, velka::kMusicSeconds);
    std::printf("%-40s %.3f %% of one core\n", "streaming (decode + mix) vs real time",
                100.0 * ours / velka::kMusicSeconds);
  }
  benchmark::Shutdown();
  return 0;
}
