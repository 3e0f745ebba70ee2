/*
 * Builds test audio and drives the sound code. Byte builders assemble RIFF WAVE files from
 * little-endian fields, a PCM fmt body and raw samples, and Tone fills interleaved sine samples
 * for them. SoundRig makes a VirtualHost that writes its mix to mixPath, and FinishMix reads that
 * file back as samples. MaxStep, MaxBend and Rms then measure one channel of that interleaved
 * stereo mix. EngineRig owns an Engine on the same host and must be started with Start before Step
 * or RunToEnd.
 */
#include "tests/audio/audio_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/audio/member_reader.h"
#include "engine/audio/ogg_encoder.h"
#include "engine/audio/wave.h"
#include "engine/files/mpx_writer.h"
#include "engine/shell/services.h"

namespace velka::audiotest {

// Little-endian: the low byte comes first, so Le16(0x1234) gives 0x34, 0x12.
Bytes Le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
Bytes Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

namespace {
void Append(Bytes& to, const Bytes& b) { to.insert(to.end(), b.begin(), b.end()); }
}  // namespace

// Format tag 1 is PCM. The block align is channels * bits / 8 and the byte rate is rate * align;
// stereo 16-bit at 44100 Hz gives 4 and 176400. The final resize pads the body with zeros or cuts
// it to `size` bytes, so a short size drops trailing fields.
Bytes FmtBody(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t size) {
  Bytes b;
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  Append(b, Le16(1));
  Append(b, Le16(channels));
  Append(b, Le32(rate));
  Append(b, Le32(rate * align));
  Append(b, Le16(align));
  Append(b, Le16(bits));
  b.resize(size, 0);
  return b;
}

// The RIFF size counts everything after itself, from "WAVE" on. An odd-sized chunk gets one zero
// pad byte, which its own size field leaves out but the RIFF size includes.
Bytes RiffWave(const std::vector<Chunk>& chunks) {
  Bytes body;
  Append(body, {'W', 'A', 'V', 'E'});
  for (const Chunk& c : chunks) {
    body.insert(body.end(), c.id.begin(), c.id.end());
    Append(body, Le32(static_cast<uint32_t>(c.body.size())));
    Append(body, c.body);
    if (c.body.size() & 1) body.push_back(0);
  }
  Bytes out{'R', 'I', 'F', 'F'};
  Append(out, Le32(static_cast<uint32_t>(body.size())));
  Append(out, body);
  return out;
}

// The samples are copied in host byte order.
Bytes PcmBytes(const std::vector<int16_t>& samples) {
  Bytes b(samples.size() * 2);
  std::memcpy(b.data(), samples.data(), b.size());
  return b;
}

Bytes PcmWave(const std::vector<int16_t>& samples, int channels, uint32_t rate) {
  return RiffWave(
      {{"fmt ", FmtBody(static_cast<uint16_t>(channels), rate, 16)}, {"data", PcmBytes(samples)}});
}

// Gives `frames` frames of `channels` interleaved samples, with the same rounded value on every
// channel of a frame.
std::vector<int16_t> Tone(uint32_t frames, int channels, uint32_t rate, double hz, double amplitude) {
  std::vector<int16_t> s(static_cast<size_t>(frames) * channels);
  for (uint32_t i = 0; i < frames; ++i) {
    const double v = amplitude * std::sin(2 * M_PI * hz * i / rate);
    for (int c = 0; c < channels; ++c)
      s[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(std::lrint(v));
  }
  return s;
}

// Uses EXPECT rather than ASSERT, so a refusal is recorded and the caller still receives the empty
// result.
Bytes EncodeOgg(const std::vector<int16_t>& samples, int channels, int rate) {
  Bytes out = EncodeOggVorbis(samples, channels, rate);
  EXPECT_FALSE(out.empty()) << "the Ogg encoder refused " << channels << " channels at " << rate << " Hz";
  return out;
}

// Archives are packed before any of them is opened. The ASSERT stops at the first archive that
// fails to open, naming it.
void ArchiveFolder::Open(ArchiveArray& archives) {
  folder_.PackArchives();
  for (int id = 0; id < kArchiveCount; ++id)
    ASSERT_TRUE(archives[static_cast<size_t>(id)].Open(BaseDir(), ArchiveName(id))) << ArchiveName(id);
}

namespace {
std::unique_ptr<platform::VirtualHost> MakeHost(const std::string& wav) {
  platform::VirtualOptions o;
  o.audioOut = wav;
  return std::make_unique<platform::VirtualHost>(std::move(o));
}
}  // namespace

SoundRig::SoundRig() : host(MakeHost(mixPath)) {}

SoundRig::~SoundRig() = default;

// Finish comes before the file is read, so the host has written the mix out. The samples are
// copied only if the data chunk lies within the file; otherwise the vector stays zero-filled.
std::vector<int16_t> SoundRig::FinishMix() {
  host->Finish();
  std::ifstream in(mixPath, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  MemoryMemberReader r(file);
  WaveFormat f;
  uint32_t size = 0, offset = 0;
  EXPECT_TRUE(ParseWave(r, f, size, offset));
  std::vector<int16_t> mix(size / 2);
  if (offset + size <= file.size()) std::memcpy(mix.data(), file.data() + offset, mix.size() * 2);
  return mix;
}

// Channel samples sit at 2 * frame + channel. This returns the largest jump between consecutive
// frames in [from, to), stopping at the end of the mix.
int MaxStep(const std::vector<int16_t>& mix, size_t from, size_t to, int channel) {
  int m = 0;
  for (size_t i = from + 1; i < to && 2 * i + 1 < mix.size(); ++i)
    m = std::max(m, std::abs(mix[2 * i + channel] - mix[2 * (i - 1) + channel]));
  return m;
}

// The second difference x[i+1] - 2x[i] + x[i-1] is 0 along any straight ramp, so this flags kinks
// rather than slopes; values 0, 10, 30 give 10.
int MaxBend(const std::vector<int16_t>& mix, size_t from, size_t to, int channel) {
  int m = 0;
  for (size_t i = from + 1; i + 1 < to && 2 * (i + 1) + 1 < mix.size(); ++i)
    m = std::max(
        m, std::abs(mix[2 * (i + 1) + channel] - 2 * mix[2 * i + channel] + mix[2 * (i - 1) + channel]));
  return m;
}

// The RMS over frames [from, to) of one channel. It returns 0 when no frame is in range.
double Rms(const std::vector<int16_t>& mix, size_t from, size_t to, int channel) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = from; i < to && 2 * i + 1 < mix.size(); ++i, ++n)
    sum += double(mix[2 * i + channel]) * mix[2 * i + channel];
  return n ? std::sqrt(sum / n) : 0;
}

// ---------------------------------------------------------------- EngineRig

EngineRig::EngineRig(const Profile& profile) : engine(std::make_unique<Engine>(profile, host)) {}

// Sound is released while the engine still exists, before the engine itself is destroyed.
EngineRig::~EngineRig() {
  ReleaseSound(*engine);
  engine.reset();
}

// The script must be added before folder.Open packs the archives, or TEST.SNR would be missing
// from them. The sound device is set up before the script loads.
void EngineRig::Start(const test::Snr& snr) {
  folder.Add(kArchiveSnr, "TEST.SNR", snr.File());
  Engine& en = *engine;
  en.baseDir = folder.BaseDir();
  folder.Open(en.archives);
  ASSERT_EQ(InitSoundDevice(en), 0);
  en.script.Init();
  en.script.InstallHandlers();
  ASSERT_EQ(en.script.Load("TEST.SNR"), 0);
}

// The host clock moves first, then the services, then the script. A zero ms leaves the clock
// alone. The result is the script's own Step result.
bool EngineRig::Step(uint32_t ms) {
  if (ms) host.Advance(ms);
  AdvanceServices(*engine, ms);
  return engine->script.Step(ms);
}

// True as soon as any step reports true, false after maxSteps steps without one.
bool EngineRig::RunToEnd(int maxSteps, uint32_t ms) {
  for (int i = 0; i < maxSteps; ++i)
    if (Step(ms)) return true;
  return false;
}

}  // namespace velka::audiotest
