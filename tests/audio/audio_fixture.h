#pragma once
// Shared pieces of the sound tests: wave files and Ogg Vorbis streams made in
// the test, a game folder whose archives hold them, the virtual host whose
// mix is written to a WAV file and read back, and an engine rig that runs
// scenario commands against all of it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/sound_device.h"
#include "engine/engine.h"
#include "engine/files/archive.h"
#include "engine/files/block_cache.h"
#include "platform/virtual/virtual_host.h"
#include "tests/support/headless.h"
#include "tests/support/scenario.h"
#include "tests/support/snr_builder.h"

namespace velka::audiotest {

using Bytes = std::vector<uint8_t>;

Bytes Le16(uint16_t v);
Bytes Le32(uint32_t v);

// The body of a "fmt " chunk of `size` bytes (16 for plain PCM, 18 with the
// extra-size field, more padded with zeros).
Bytes FmtBody(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t size = 16);
struct Chunk {
  std::string id;
  Bytes body;
};
// "RIFF" size "WAVE" and the chunks (odd ones padded).
Bytes RiffWave(const std::vector<Chunk>& chunks);
Bytes PcmBytes(const std::vector<int16_t>& samples);
// A sine of `frames` frames, the same in every channel.
std::vector<int16_t> Tone(uint32_t frames, int channels, uint32_t rate, double hz, double amplitude);
// An Ogg Vorbis stream of interleaved samples.
Bytes EncodeOgg(const std::vector<int16_t>& samples, int channels, int rate);
// A plain PCM wave file.
Bytes PcmWave(const std::vector<int16_t>& samples, int channels, uint32_t rate);

// A game folder whose archives are MPX files holding the added members.
class ArchiveFolder {
 public:
  void Add(int archive, const std::string& name, const Bytes& bytes) {
    folder_.AddFile(ArchiveName(archive), name, bytes);
  }
  // Packs every archive and opens them into `archives`.
  void Open(ArchiveArray& archives);
  std::string BaseDir() const { return folder_.BaseDir(); }

 private:
  test::GameFolder folder_;
};

// The device on a virtual host whose mix goes to a WAV file.
class SoundRig {
 public:
  SoundRig();
  ~SoundRig();
  // Advances virtual time: mixes and fires the refill timers.
  void Advance(uint32_t ms) { host->Advance(ms); }
  // Ends the run and returns the whole mix (interleaved stereo at 44100 Hz).
  std::vector<int16_t> FinishMix();

  test::TempDir dir;
  std::string mixPath = (dir.path() / "mix.wav").string();
  ArchiveFolder folder;
  std::unique_ptr<platform::VirtualHost> host;
  CBlockCache cache{Velka2Profile().cipherKey};
  ArchiveArray archives = MakeArchives(cache);
  CSoundDevice device{*host};
};

// The largest absolute difference between neighbouring samples of one
// channel in [from, to) frames of an interleaved stereo mix.
int MaxStep(const std::vector<int16_t>& mix, size_t from, size_t to, int channel);
// The largest absolute second difference (x[i+1] - 2x[i] + x[i-1]) of one
// channel in [from, to) frames: small for a smooth tone, large at any kink or
// click, even one too small to show as a step.
int MaxBend(const std::vector<int16_t>& mix, size_t from, size_t to, int channel);
// Root mean square of one channel over [from, to) frames.
double Rms(const std::vector<int16_t>& mix, size_t from, size_t to, int channel);

// A fresh engine with its sound device and archives, running a test script.
class EngineRig {
 public:
  explicit EngineRig(const Profile& profile = Velka2Profile());
  ~EngineRig();
  // Writes the archives (SNR/TEST.SNR from `snr` and the added members),
  // opens them, starts the sound device and loads the script.
  void Start(const test::Snr& snr);
  // One interpreter step after advancing virtual time by `ms`; true when the
  // scenario ended.
  bool Step(uint32_t ms = 0);
  // Steps until the scenario ends, at most `maxSteps` steps of `ms` each.
  bool RunToEnd(int maxSteps = 1000, uint32_t ms = 0);

  ArchiveFolder folder;
  platform::VirtualHost host;
  std::unique_ptr<Engine> engine;
  Engine& e() { return *engine; }
};

}  // namespace velka::audiotest
