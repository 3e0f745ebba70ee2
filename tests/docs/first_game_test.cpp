// Every step of the first-game tutorial built with its build script, played
// headless as a reader would play it, and checked on a frame and the text hook.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/png_file.h"
#include "tests/docs/game_folder.h"

namespace velka::test {
namespace {

namespace fs = std::filesystem;

struct Frame {
  std::vector<uint32_t> px;
  bool ok = false;
  explicit Frame(const fs::path& png) {
    int w = 0, h = 0;
    ok = platform::ReadPng(png.string(), px, w, h) && w == 800 && h == 600;
  }
  int R(int x, int y) const { return int(px[size_t(y) * 800 + size_t(x)] >> 16 & 0xFF); }
  int G(int x, int y) const { return int(px[size_t(y) * 800 + size_t(x)] >> 8 & 0xFF); }
  int B(int x, int y) const { return int(px[size_t(y) * 800 + size_t(x)] & 0xFF); }
  // Mean red of the screen's centre, 80 x 80.
  int CentreRed() const {
    int sum = 0;
    for (int y = 260; y < 340; ++y)
      for (int x = 360; x < 440; ++x) sum += R(x, y);
    return sum / 6400;
  }
};

// Plays the built game until `maxMs` with a shot "shot.png" at `shotMs`.
RunResult Play(const fs::path& game, const Clicks& clicks, int maxMs, int shotMs,
               std::vector<std::string> extra = {}, const char* program = "velka2") {
  std::vector<std::string> args = {"--input",
                                   clicks.Write(game),
                                   "--max-ms",
                                   std::to_string(maxMs),
                                   "--text-hook",
                                   "--shot",
                                   std::to_string(shotMs) + ":" + (game / "shot.png").string()};
  args.insert(args.end(), extra.begin(), extra.end());
  return RunHeadless(program, game, args);
}

bool Has(const std::string& out, const char* text) { return out.find(text) != std::string::npos; }

// The title's moon at (600, 150) and its night sky at (100, 100).
void ExpectTitle(const Frame& f) {
  EXPECT_GT(f.R(600, 150), 200);
  EXPECT_GT(f.B(100, 100), f.R(100, 100) + 40);
}

// The question's buttons, drawn from the button picture's rest look (blue).
constexpr int kButtonX = 400, kButtonY[3] = {172, 242, 312};

// The first two steps use only commands both programs have: each plays them.
TEST(FirstGame, TitleShowsThePicture) {
  for (const char* program : {"velka2", "velkasys"}) {
    SCOPED_TRACE(program);
    TempDir game;
    ASSERT_EQ(BuildGame("1-title", game.path()), "");
    RunResult r = Play(game.path(), Clicks(), 5000, 1000, {}, program);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Frame f(game.path() / "shot.png");
    ASSERT_TRUE(f.ok);
    ExpectTitle(f);
    EXPECT_TRUE(Boxes(r.out).empty()) << r.out;
  }
}

TEST(FirstGame, LinesShowSpeakerAndFace) {
  for (const char* program : {"velka2", "velkasys"}) {
    SCOPED_TRACE(program);
    TempDir game;
    ASSERT_EQ(BuildGame("2-lines", game.path()), "");
    RunResult r = Play(game.path(), Clicks().At(1500, 100, 100).At(3000, 100, 100), 5000, 1000, {}, program);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Frame f(game.path() / "shot.png");
    ASSERT_TRUE(f.ok);
    ExpectTitle(f);
    EXPECT_GT(f.R(45, 447), f.B(45, 447) + 100);  // the first face's red hair
    EXPECT_GT(f.R(100, 512), 200);                // and its skin
    EXPECT_TRUE(Has(r.out, "【アイラ】")) << r.out;
    EXPECT_TRUE(Has(r.out, "月がきれいだね。")) << r.out;
    EXPECT_TRUE(Has(r.out, "さあ、塔へ行こう。")) << r.out;
  }
}

// The left channel of a 44100 Hz stereo 16-bit mix between two times (s).
std::vector<double> Samples(const fs::path& wav, double from, double to) {
  std::ifstream in(wav, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), {});
  std::vector<double> out;
  for (size_t i = 44 + size_t(from * 44100) * 4; i + 1 < data.size() && i < 44 + size_t(to * 44100) * 4;
       i += 4)
    out.push_back(int16_t(uint8_t(data[i]) | uint8_t(data[i + 1]) << 8));
  return out;
}

double Rms(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x * x;
  return v.empty() ? 0 : std::sqrt(sum / double(v.size()));
}

// Strength of one frequency (Goertzel), per sample.
double Tone(const std::vector<double>& v, double hz) {
  const double k = 2 * std::cos(2 * M_PI * hz / 44100);
  double a = 0, b = 0;
  for (double x : v) {
    const double c = x + k * a - b;
    b = a;
    a = c;
  }
  return v.empty() ? 0 : std::sqrt(a * a + b * b - k * a * b) / double(v.size());
}

// Steps 3 and 4 play the same story: the two lines, then a click on an answer
// at 5 s; step 4 adds the music and the chime.
struct ChoiceCase {
  const char* step;
  int answer;
  const char* shown;
  const char* notShown;
};

TEST(FirstGame, ChoiceTakesTheClickedAnswerWithMusicAndChimeInStep4) {
  const ChoiceCase cases[] = {{"3-choice", 0, "丘の道は風が強いな。", "川の音が聞こえる。"},
                              {"3-choice", 1, "川の音が聞こえる。", "丘の道は風が強いな。"},
                              {"4-sound", 0, "丘の道は風が強いな。", "川の音が聞こえる。"}};
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " answer " + std::to_string(c.answer));
    TempDir game;
    ASSERT_EQ(BuildGame(c.step, game.path()), "");
    Clicks clicks;
    clicks.At(1500, 100, 100).At(3000, 100, 100).At(5000, kButtonX, kButtonY[c.answer]).At(6500, 100, 100);
    RunResult r = Play(game.path(), clicks, 10000, 4500, {"--audio-out", (game.path() / "mix.wav").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Frame f(game.path() / "shot.png");
    ASSERT_TRUE(f.ok);
    for (int y : {kButtonY[0], kButtonY[1]}) EXPECT_GT(f.B(300, y), f.R(300, y) + 60) << y;
    EXPECT_TRUE(Has(r.out, c.shown)) << r.out;
    EXPECT_FALSE(Has(r.out, c.notShown)) << r.out;

    const bool sound = std::string(c.step) == "4-sound";
    const fs::path mix = game.path() / "mix.wav";
    const double music = Rms(Samples(mix, 0.5, 1.0));
    EXPECT_EQ(music > 100, sound) << music;
    // The chime is an 880 Hz tone, which the music does not hold: there after
    // the click on an answer, not before it.
    const double before = Tone(Samples(mix, 4.6, 4.9), 880), after = Tone(Samples(mix, 5.0, 5.3), 880);
    EXPECT_EQ(after > 10 * before + 50, sound) << before << " " << after;
  }
}

// Both programs: the save and the load are where the two differ most inside.
TEST(FirstGame, SaveAtTheQuestionLoadsBackToIt) {
  for (const char* program : {"velka2", "velkasys"}) {
    SCOPED_TRACE(program);
    TempDir game;
    ASSERT_EQ(BuildGame("5-save", game.path()), "");
    // A new game, the two lines, then the save button at the question.
    RunResult first = Play(game.path(),
                           Clicks()
                               .At(1000, kButtonX, kButtonY[0])
                               .At(2500, 100, 100)
                               .At(4000, 100, 100)
                               .At(5500, kButtonX, kButtonY[2]),
                           7000, 6500, {}, program);
    EXPECT_TRUE(Has(first.out, "月がきれいだね。")) << first.out;
    ASSERT_TRUE(fs::exists(game.path() / "FIRST.SAV")) << first.err;
    // The saved game from the title: back at the question, answered.
    RunResult second =
        Play(game.path(),
             Clicks().At(1000, kButtonX, kButtonY[1]).At(3000, kButtonX, kButtonY[1]).At(4500, 100, 100),
             7000, 2500, {}, program);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    Frame f(game.path() / "shot.png");
    ASSERT_TRUE(f.ok);
    for (int y : kButtonY) EXPECT_GT(f.B(300, y), f.R(300, y) + 60) << y;  // three answers again
    EXPECT_FALSE(Has(second.out, "月がきれいだね。")) << second.out;
    EXPECT_TRUE(Has(second.out, "川の音が聞こえる。")) << second.out;
  }
}

// The walk: three steps north, a turn to the east and two steps reach the
// stairs; without the turn the walk stays in the corridor.
TEST(FirstGame, MazeWalkReachesTheStairs) {
  struct Case {
    std::vector<const char*> keys;
    bool reaches;
    const char* program;
  };
  const Case cases[] = {{{"Up", "Up", "Up", "Right", "Up", "Up"}, true, "velka2"},
                        {{"Up", "Up", "Up", "Up", "Up", "Up"}, false, "velka2"},
                        {{"Up", "Up", "Up", "Right", "Up", "Up"}, true, "velkasys"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reaches ? "with the turn in " : "straight on in ") + c.program);
    TempDir game;
    ASSERT_EQ(BuildGame("6-maze", game.path()), "");
    std::ostringstream lines;
    int ms = 1000;
    for (const char* key : c.keys) {
      lines << ms << " key " << key << '\n';
      ms += 700;  // a step or a turn takes half a second
    }
    lines << "6400 move 100 100\n6500 down left\n6560 up left\n";
    std::ofstream(game.path() / "input.txt") << lines.str();
    RunResult r = RunHeadless(c.program, game.path(),
                              {"--input", (game.path() / "input.txt").string(), "--max-ms", "9000",
                               "--text-hook", "--shot", "3000:" + (game.path() / "north.png").string(),
                               "--shot", "3700:" + (game.path() / "turned.png").string()});
    EXPECT_EQ(r.exitCode, c.reaches ? 0 : 3) << r.err;
    EXPECT_EQ(Has(r.out, "階段を見つけた。"), c.reaches) << r.out;
    Frame north(game.path() / "north.png"), turned(game.path() / "turned.png");
    ASSERT_TRUE(north.ok && turned.ok);
    EXPECT_GT(north.CentreRed(), 140);  // the corridor's end wall, near
    if (c.reaches) {
      EXPECT_LT(turned.CentreRed(), 110);  // the eastern corridor, its end two cells off
    }
  }
}

}  // namespace
}  // namespace velka::test
