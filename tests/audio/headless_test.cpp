// The sound heard through the headless runner: a scenario plays music, an
// effect and a voice, and the runner's WAV file holds them.
#include <gtest/gtest.h>

#include <cmath>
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
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

test::Bytes Name(const std::string& n) {
  test::Bytes b(n.begin(), n.end());
  b.resize(12, 0);
  return b;
}

size_t At(double seconds) { return static_cast<size_t>(seconds * 44100); }

// A game folder with its six archive folders, run through the headless runner
// with --audio-out; the mix comes back as interleaved stereo at 44100 Hz.
class Game {
 public:
  Game() {
    for (const char* a : {"SNR", "GRP", "BGM", "VOICE", "SE", "DATA"})
      std::filesystem::create_directories(dir_.path() / a);
    const std::string names = "Alba\r\n";  // Velka2 reads both lists at start
    Add("DATA", "NAMELIST.TXT", std::vector<uint8_t>(names.begin(), names.end()));
    Add("DATA", "ITEMLIST.TXT", std::vector<uint8_t>(names.begin(), names.end()));
  }
  void Add(const char* archive, const std::string& name, const std::vector<uint8_t>& bytes) {
    Write(dir_.path() / archive / name, bytes);
  }
  void AddInput(const std::string& timeline) { std::ofstream(dir_.path() / "input.txt") << timeline; }
  std::vector<int16_t> Run(const std::string& program, Snr& snr, std::vector<std::string> args = {}) {
    Write(dir_.path() / "SNR" / "START.SNR", snr.File());
    args.insert(args.end(), {"--audio-out", "mix.wav", "--max-ms", "20000"});
    const test::RunResult r = test::RunHeadless(program, dir_.path(), args);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    std::ifstream in(dir_.path() / "mix.wav", std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MemoryMemberReader reader(file);
    WaveFormat f;
    uint32_t size = 0, offset = 0;
    EXPECT_TRUE(ParseWave(reader, f, size, offset));
    std::vector<int16_t> mix(std::min<size_t>(size, file.size() - std::min<size_t>(offset, file.size())) / 2);
    if (!mix.empty()) std::memcpy(mix.data(), file.data() + offset, mix.size() * 2);
    return mix;
  }

 private:
  test::TempDir dir_;
};

// A scenario that first sets music, effects and voice to full volume (a new
// game starts them at 128), so the levels below are those of the sounds.
Snr FullVolume() {
  Snr snr;
  for (int setting : {6, 8, 10}) snr.Op(0x040A, {Imm(255), Imm(setting)});
  return snr;
}

// The steepest step of a sine of `amplitude` at `hz` in the 44100 Hz mix.
double Slope(double amplitude, double hz) { return amplitude * 2 * M_PI * hz / 44100; }

TEST(HeadlessSound, MusicEffectAndVoiceReachTheMix) {
  test::TempDir game;
  const auto& dir = game.path();
  for (const char* a : {"SNR", "GRP", "BGM", "VOICE", "SE", "DATA"})
    std::filesystem::create_directories(dir / a);
  // 0-1 s music alone, 1-1.5 s the effect on top (waited for), then the music
  // stops and the voice plays for 1 s (waited for), 300 ms of silence, the end.
  Write(dir / "BGM" / "SONG.OGG",
        audiotest::EncodeOgg(audiotest::Tone(44100 * 4, 2, 44100, 441, 10000), 2, 44100));
  Write(dir / "SE" / "CLICK.WAV",
        audiotest::PcmWave(audiotest::Tone(11025, 1, 22050, 1000, 10000), 1, 22050));
  Write(dir / "VOICE" / "V001.OGG",
        audiotest::EncodeOgg(audiotest::Tone(44100, 1, 44100, 300, 10000), 1, 44100));
  Snr snr = FullVolume();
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

// A stop that is not immediate starts nothing: not on a loaded channel that
// never played (0504 with immediate 0), not on one whose sound has finished
// (0505 returns at once instead of playing it again and waiting for it).
TEST(HeadlessSound, StopThatIsNotImmediateStartsNothing) {
  Game game;
  game.Add("SE", "CLICK.WAV",
           audiotest::PcmWave(audiotest::Tone(11025, 1, 44100, 441, 10000), 1, 44100));  // 250 ms
  Snr snr = FullVolume();
  snr.Op(0x0500, {test::U16(1)})
      .Op(0x0501, {Imm(0), Name("CLICK")})
      .Op(0x0504, {Imm(0), Imm(0)})  // loaded, never played
      .Op(0x000B, {Imm(500)})
      .Op(0x000C, {})
      .Op(0x0503, {Imm(0), Imm(0)})  // 0.5 s: plays once
      .Op(0x000B, {Imm(500)})
      .Op(0x000C, {})
      .Op(0x0505, {Imm(0)})  // 1 s: finished long ago
      .Op(0x000B, {Imm(500)})
      .Op(0x000C, {})
      .End();
  const auto mix = game.Run("velka2", snr);
  ASSERT_GT(mix.size(), At(1.45) * 2);
  EXPECT_LT(audiotest::Rms(mix, 0, At(0.45), 0), 1);
  EXPECT_GT(audiotest::Rms(mix, At(0.55), At(0.7), 0), 5000);
  EXPECT_LT(audiotest::Rms(mix, At(0.8), At(1.45), 0), 1);
}

// Stopping music and voice at once fades them out: no click when the music
// changes, when it is stopped, or when a voice is cut off.
TEST(HeadlessSound, ImmediateStreamStopsDoNotClick) {
  Game game;
  game.Add("BGM", "ONE.OGG",
           audiotest::EncodeOgg(audiotest::Tone(44100 * 3, 2, 44100, 441, 12000), 2, 44100));
  game.Add("BGM", "TWO.OGG",
           audiotest::EncodeOgg(audiotest::Tone(44100 * 3, 2, 44100, 300, 12000), 2, 44100));
  game.Add("VOICE", "V001.OGG",
           audiotest::EncodeOgg(audiotest::Tone(44100 * 2, 1, 44100, 350, 12000), 1, 44100));
  Snr snr = FullVolume();
  snr.Op(0x0600, {Name("ONE"), Imm(1)})
      .Op(0x000B, {Imm(710)})
      .Op(0x000C, {})
      .Op(0x0600, {Name("TWO"), Imm(1)})  // a music change mid-wave
      .Op(0x000B, {Imm(730)})
      .Op(0x000C, {})
      .Op(0x0601, {})  // music stop
      .Op(0x0506, {Name("V001")})
      .Op(0x000B, {Imm(520)})
      .Op(0x000C, {})
      .Op(0x0507, {})  // the voice cut off
      .Op(0x000B, {Imm(300)})
      .Op(0x000C, {})
      .End();
  const auto mix = game.Run("velka2", snr);
  // Music one to 0.71 s, two to 1.44 s, the voice to 1.96 s, then silence.
  ASSERT_GT(mix.size(), At(2.2) * 2);
  EXPECT_GT(audiotest::Rms(mix, At(0.2), At(0.6), 0), 5000);
  EXPECT_GT(audiotest::Rms(mix, At(1.0), At(1.3), 0), 5000);
  EXPECT_GT(audiotest::Rms(mix, At(1.6), At(1.9), 0), 5000);
  EXPECT_LT(audiotest::Rms(mix, At(2.0), At(2.2), 0), 1);
  // Vorbis coding noise aside, nothing steeper than the highest tone.
  EXPECT_LT(audiotest::MaxStep(mix, 0, At(2.2), 0), Slope(12000, 441) * 1.5);
  EXPECT_LT(audiotest::MaxStep(mix, 0, At(2.2), 1), Slope(12000, 441) * 1.5);
}

// Both programs fall silent between "deactivate" and "activate", the music
// going on unheard; --background-audio keeps it audible.
TEST(HeadlessSound, SilentInTheBackgroundUnlessAskedOtherwise) {
  for (const char* program : {"velka2", "velkasys"}) {
    for (bool background : {false, true}) {
      Game game;
      game.Add("BGM", "SONG.OGG",
               audiotest::EncodeOgg(audiotest::Tone(44100 * 4, 2, 44100, 441, 10000), 2, 44100));
      game.AddInput("500 deactivate\n1000 activate\n");
      Snr snr = FullVolume();
      snr.Op(0x0600, {Name("SONG"), Imm(1)}).Op(0x000B, {Imm(1000)}).Op(0x000C, {}).End();
      std::vector<std::string> args = {"--input", "input.txt"};
      if (background) args.push_back("--background-audio");
      const auto mix = game.Run(program, snr, args);
      const std::string what =
          std::string(program) + (background ? " with" : " without") + " background audio";
      ASSERT_GT(mix.size(), At(1.4) * 2) << what;
      EXPECT_GT(audiotest::Rms(mix, At(0.2), At(0.45), 0), 5000) << what;
      const double away = audiotest::Rms(mix, At(0.55), At(0.95), 0);
      if (background)
        EXPECT_GT(away, 5000) << what;
      else
        EXPECT_LT(away, 1) << what;
      EXPECT_GT(audiotest::Rms(mix, At(1.1), At(1.4), 0), 5000) << what;
      EXPECT_LT(audiotest::MaxStep(mix, At(0.1), At(1.4), 0), Slope(10000, 441) * 1.5) << what;
    }
  }
}

}  // namespace
}  // namespace velka
