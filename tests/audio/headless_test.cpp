// The sound heard through the headless runner: a scenario plays music, an
// effect and a voice, and the runner's WAV file holds them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/audio/member_reader.h"
#include "engine/audio/wave.h"
#include "tests/audio/audio_fixture.h"

namespace velka {
namespace {

using test::Imm;
using test::Snr;

void Write(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

test::Bytes Name(const std::string& n) {
  test::Bytes b(n.begin(), n.end());
  b.resize(12, 0);
  return b;
}

TEST(HeadlessSound, MusicEffectAndVoiceReachTheMix) {
  test::TempDir game;
  const auto& dir = game.path();
  for (const char* a : {"SNR", "GRP", "BGM", "VOICE", "SE", "DATA"}) std::filesystem::create_directories(dir / a);
  // 0-1 s music alone, 1-1.5 s the effect on top (waited for), then the music
  // stops and the voice plays for 1 s (waited for), 300 ms of silence, the end.
  Write(dir / "BGM" / "SONG.OGG", audiotest::EncodeOgg(audiotest::Tone(44100 * 4, 2, 44100, 441, 10000), 2, 44100));
  Write(dir / "SE" / "CLICK.WAV", audiotest::PcmWave(audiotest::Tone(11025, 1, 22050, 1000, 10000), 1, 22050));
  Write(dir / "VOICE" / "V001.OGG", audiotest::EncodeOgg(audiotest::Tone(44100, 1, 44100, 300, 10000), 1, 44100));
  Snr snr;
  snr.Op(0x0600, {Name("SONG"), Imm(1)})
      .Op(0x0500, {test::U16(1)})
      .Op(0x0501, {Imm(0), Name("CLICK")})
      .Op(0x000B, {Imm(1000)})
      .Op(0x000C, {})
      .Op(0x0503, {Imm(0), Imm(0)})
      .Op(0x0505, {Imm(0)})
      .Op(0x0601, {})
      .Op(0x0506, {Name("V001")})
      .Op(0x0508, {})
      .Op(0x000B, {Imm(300)})
      .Op(0x000C, {})
      .End();
  Write(dir / "SNR" / "START.SNR", snr.File());

  test::RunResult r = test::RunHeadless("velkasys", dir, {"--audio-out", "mix.wav", "--max-ms", "10000"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

  std::ifstream in(dir / "mix.wav", std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  MemoryMemberReader reader(file);
  WaveFormat f;
  uint32_t size = 0, offset = 0;
  ASSERT_TRUE(ParseWave(reader, f, size, offset));
  EXPECT_EQ(f.channels, 2);
  EXPECT_EQ(f.samplesPerSec, 44100u);
  std::vector<int16_t> mix(size / 2);
  std::memcpy(mix.data(), file.data() + offset, mix.size() * 2);
  const auto at = [](double s) { return static_cast<size_t>(s * 44100); };
  ASSERT_GT(mix.size(), at(2.8) * 2);
  // Music alone, then music and effect, then the voice alone, then silence.
  const double music = audiotest::Rms(mix, at(0.2), at(0.9), 0);
  const double both = audiotest::Rms(mix, at(1.1), at(1.4), 0);
  const double voice = audiotest::Rms(mix, at(1.7), at(2.4), 0);
  EXPECT_GT(music, 5000);
  EXPECT_GT(both, music * 1.2);
  EXPECT_GT(voice, 5000);
  // The voice's 300 Hz alone there: the music (441 Hz) has stopped.
  int crossings = 0;
  for (size_t i = at(1.7) + 1; i < at(2.4); ++i) crossings += (mix[2 * i] < 0) != (mix[2 * i - 2] < 0);
  EXPECT_NEAR(crossings, 2 * 300 * 0.7, 6);
  EXPECT_LT(audiotest::Rms(mix, mix.size() / 2 - 2000, mix.size() / 2, 0), 1);
  std::printf("music %.0f, music + effect %.0f, voice %.0f RMS\n", music, both, voice);
}

}  // namespace
}  // namespace velka
