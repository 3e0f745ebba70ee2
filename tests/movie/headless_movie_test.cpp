// Movies in whole games run by the headless runner: the frames shown at
// chosen virtual times, the sound in the WAV mix, and a skip click.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/movie_writer/movie_writer.h"
#include "platform/png_file.h"
#include "tests/support/headless.h"
#include "tests/support/scenario.h"

namespace velka::test {
namespace {

// One colour a second: red, blue, green, white.
constexpr uint32_t kColours[] = {0xE01010, 0x1010E0, 0x10E010, 0xE0E0E0};

bool Near(uint32_t got, uint32_t want) {
  for (int sh = 0; sh < 24; sh += 8)
    if (std::abs(int((got >> sh) & 0xFF) - int((want >> sh) & 0xFF)) > 28) return false;
  return true;
}

// The centre pixel of a shot, 0xRRGGBB.
uint32_t Centre(const std::filesystem::path& png) {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  EXPECT_TRUE(platform::ReadPng(png.string(), px, w, h)) << png;
  if (w != 800 || h != 600) return 0xFFFFFFFF;
  return px[300 * 800 + 400] & 0xFFFFFF;
}

// The mean of red + green + blue over the 21 × 21 pixels around the centre.
double Brightness(const std::filesystem::path& png) {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  if (!platform::ReadPng(png.string(), px, w, h) || w != 800 || h != 600) return -1;
  double sum = 0;
  for (int y = 290; y <= 310; ++y)
    for (int x = 390; x <= 410; ++x) {
      const uint32_t p = px[size_t(y) * 800 + size_t(x)];
      sum += (p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF);
    }
  return sum / (21 * 21);
}

// Root mean square of one channel (0 left, 1 right) of a 44100 Hz stereo WAV
// between two times.
double Rms(const std::vector<int16_t>& wav, double from, double to, int channel = 0) {
  size_t a = size_t(from * 44100), b = std::min(size_t(to * 44100), wav.size() / 2);
  if (b <= a) return 0;
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += double(wav[2 * i + channel]) * wav[2 * i + channel];
  return std::sqrt(sum / double(b - a));
}

std::vector<int16_t> ReadWav(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<int16_t> s;
  if (bytes.size() < 44) return s;
  s.resize((bytes.size() - 44) / 2);
  std::memcpy(s.data(), bytes.data() + 44, s.size() * 2);
  return s;
}

class HeadlessMovie : public ::testing::Test {
 protected:
  void SetUp() override {
    game_.AddTextLists();
    WriteMovie(2, 4);
    // The movie over the middle of the screen, skippable; then the picture
    // without it (the movie hid its layer) for 3 s.
    game_.AddScript("START.SNR", R"(
      layer.count 2
      movie 1, "clip", 240, 180, 320, 240, 0, 1
      present
      settimer 3000
      waittimer
      end
    )");
  }
  // CLIP.MPG: `seconds` of one colour a second, with a tone on `channels` channels.
  void WriteMovie(int32_t channels, int32_t seconds) {
    MovieWriterSettings settings;
    settings.width = 160;
    settings.height = 120;
    settings.frames = seconds * settings.fps;
    settings.channels = channels;
    settings.paint =
        SolidFrames(settings.width, settings.height, [&](int32_t i) { return kColours[i / settings.fps]; });
    ASSERT_EQ(WriteMpegMovie((game_.path() / "CLIP.MPG").string(), settings), "");
  }
  std::filesystem::path At(const std::string& name) const { return game_.path() / name; }
  RunResult Run(std::vector<int> shotTimes, const std::string& input = "") {
    std::vector<std::string> args = {"--max-ms", "20000", "--audio-out", "mix.wav"};
    for (int t : shotTimes) {
      args.push_back("--shot");
      args.push_back(std::to_string(t) + ":shot" + std::to_string(t) + ".png");
    }
    if (!input.empty()) {
      std::ofstream(At("input.txt")) << input;
      args.push_back("--input");
      args.push_back("input.txt");
    }
    return RunHeadless("velka2", game_.path(), args);
  }
  uint32_t Shot(int t) const { return Centre(At("shot" + std::to_string(t) + ".png")); }

  GameFolder game_;
};

TEST_F(HeadlessMovie, FramesAtTheirTimesAndTheSoundInTheMix) {
  RunResult r = Run({600, 1600, 2600, 3600, 6000});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  for (int s = 0; s < 4; ++s) {
    int t = 600 + 1000 * s;
    char want[16];
    std::snprintf(want, sizeof want, "%06X", kColours[s]);
    EXPECT_TRUE(Near(Shot(t), kColours[s]))
        << "at " << t << " ms: " << std::hex << Shot(t) << ", want " << want;
  }
  EXPECT_EQ(Shot(6000), 0u);  // the movie has ended: its layer is hidden
  std::vector<int16_t> wav = ReadWav(At("mix.wav"));
  // The 440 Hz tone at volume 127 (-10 dB): 8000 × 0.316 / √2 ≈ 1790.
  EXPECT_NEAR(Rms(wav, 0.5, 3.5), 1790, 250);
  EXPECT_LT(Rms(wav, 4.6, 6.5), 5);
}

// A mono track plays at the level of a stereo one, on both channels (not as
// a centre channel 3 dB down on each side).
TEST_F(HeadlessMovie, MonoSoundPlaysAtTheStereoLevelOnBothChannels) {
  double level[2][2];  // [mono][channel]
  for (int mono = 0; mono < 2; ++mono) {
    WriteMovie(mono ? 1 : 2, 4);
    RunResult r = Run({});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::vector<int16_t> wav = ReadWav(At("mix.wav"));
    for (int ch = 0; ch < 2; ++ch) level[mono][ch] = Rms(wav, 0.5, 3.5, ch);
  }
  for (int ch = 0; ch < 2; ++ch) {
    SCOPED_TRACE(ch);
    EXPECT_NEAR(level[0][ch], 1790, 250);
    // 3 dB is a factor of 0.71; the two codings differ by far less.
    EXPECT_NEAR(level[1][ch] / level[0][ch], 1.0, 0.05);
  }
}

TEST_F(HeadlessMovie, ClickSkipsWithAFadeOfPictureAndSound) {
  // Pressed and released inside the picture at 1.5 s: the fade ends 1.4 s later.
  RunResult r = Run({1400, 2200, 3300}, "1450 move 400 300\n1500 click left\n");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Near(Shot(1400), kColours[1]));
  // The movie goes on under the fade: at 2.2 s, about halfway, its green
  // second shows at about half its level.
  uint32_t mid = Shot(2200);
  EXPECT_GT((mid >> 8) & 0xFF, 0x50u);
  EXPECT_LT((mid >> 8) & 0xFF, 0x98u);
  EXPECT_LT(mid & 0xFF, 0x10u);
  EXPECT_EQ(Shot(3300), 0u);  // stopped at the first step after 1400 ms: hidden
  std::vector<int16_t> wav = ReadWav(At("mix.wav"));
  double before = Rms(wav, 1.0, 1.45), during = Rms(wav, 2.1, 2.3), after = Rms(wav, 3.1, 4.0);
  EXPECT_GT(before, 1500);
  EXPECT_LT(during, before * 0.8);
  EXPECT_GT(during, 20);
  EXPECT_LT(after, 5);
}

// A looping movie's sound goes on over each loop point at its level: the next
// pass's sound starts with its first picture, over what was written ahead.
TEST_F(HeadlessMovie, LoopingSoundStaysAtItsLevelOverTheLoopPoints) {
  WriteMovie(2, 1);
  game_.AddScript("START.SNR", R"(
      layer.count 2
      movie 1, "clip", 240, 180, 320, 240, 1, 1
      end
    )");
  RunResult r = Run({}, "3400 move 400 300\n3450 click left\n");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::vector<int16_t> wav = ReadWav(At("mix.wav"));
  for (double t = 0.1; t < 3.4; t += 0.05)
    EXPECT_NEAR(Rms(wav, t, t + 0.05), 1790, 300) << "at " << t << " s";
  EXPECT_LT(Rms(wav, 5.0, 5.5), 5);  // skipped: faded out and stopped
}

// The fade darkens the picture at every 16 ms step, also between the movie's
// own frames (40 ms apart): each shot 16 ms after another is darker.
TEST_F(HeadlessMovie, SkipFadeDarkensThePictureAtEveryStep) {
  std::vector<int> times;
  for (int t = 1200; t < 1980; t += 16) times.push_back(t);  // within the blue second
  RunResult r = Run(times, "1000 move 400 300\n1050 click left\n");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  double last = Brightness(At("shot" + std::to_string(times[0]) + ".png"));
  EXPECT_GT(last, 100);
  for (size_t i = 1; i < times.size(); ++i) {
    const double b = Brightness(At("shot" + std::to_string(times[i]) + ".png"));
    EXPECT_LT(b, last) << "at " << times[i] << " ms";
    last = b;
  }
  EXPECT_GT(last, 20);  // still fading, not yet black
}

}  // namespace
}  // namespace velka::test
