// The bundled demo games played through the headless runner as a player
// would: input timelines click the menus, advance the messages, choose each
// branch, walk the dungeon into the event cell, skip the movie and quit from
// the title after the ending. Frames are checked at chosen points, the WAV
// mix where voice and music should sound, and whole runs against a repeat.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/png_file.h"
#include "tests/support/headless.h"

namespace velka::test {
namespace {

namespace fs = std::filesystem;

// A built demo game copied into a fresh folder, so saves written by a run
// never reach the next one.
class DemoCopy {
 public:
  explicit DemoCopy(const std::string& name) {
    fs::path built = fs::path(VELKA_BINARY_DIR) / "games" / name;
    EXPECT_TRUE(fs::exists(built / "SNR")) << name << " was not built";
    // Every game file, but no save container that playing the built game by
    // hand left beside it: each test starts a new game.
    for (const fs::directory_entry& e : fs::directory_iterator(built)) {
      std::string ext = e.path().extension().string();
      for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (ext != ".SAV") fs::copy(e.path(), dir_.path() / e.path().filename(), fs::copy_options::recursive);
    }
  }
  const fs::path& path() const { return dir_.path(); }
  std::string File(const std::string& name) const { return (dir_.path() / name).string(); }

 private:
  TempDir dir_;
};

// An input timeline written the way a player acts: clicks at points, keys.
class Timeline {
 public:
  // Moves to (x, y) a moment before pressing and releasing the left button.
  Timeline& Click(int ms, int x, int y) {
    lines_ << ms - 100 << " move " << x << ' ' << y << '\n'
           << ms << " down left\n"
           << ms + 60 << " up left\n";
    return *this;
  }
  // Clicks on an empty spot every 1.2 s from `from` to `to`: each click ends a
  // message's click wait (or skips a movie) and does nothing elsewhere.
  Timeline& Advance(int from, int to) {
    for (int ms = from; ms < to; ms += 1200) Click(ms, 100, 300);
    return *this;
  }
  Timeline& Move(int ms, int x, int y) {
    lines_ << ms << " move " << x << ' ' << y << '\n';
    return *this;
  }
  // Holds a key down from `ms` to the end of the run.
  Timeline& Hold(int ms, const char* name) {
    lines_ << ms << " keydown " << name << '\n';
    return *this;
  }
  // The window's close button.
  Timeline& Close(int ms) {
    lines_ << ms << " close\n";
    return *this;
  }
  Timeline& Keys(int ms, std::initializer_list<const char*> names) {
    for (const char* name : names) {
      lines_ << ms << " key " << name << '\n';
      ms += 700;  // a step or turn takes half a second
    }
    return *this;
  }
  std::string Write(const DemoCopy& game) const {
    std::string path = game.File("input.txt");
    std::ofstream(path) << lines_.str();
    return path;
  }

 private:
  std::ostringstream lines_;
};

struct Frame {
  std::vector<uint32_t> px;
  bool ok = false;
  explicit Frame(const std::string& png) {
    int w = 0, h = 0;
    ok = platform::ReadPng(png, px, w, h) && w == 800 && h == 600;
  }
  int R(int x, int y) const { return int(px[size_t(y) * 800 + size_t(x)] >> 16 & 0xFF); }
  int G(int x, int y) const { return int(px[size_t(y) * 800 + size_t(x)] >> 8 & 0xFF); }
  int B(int x, int y) const { return int(px[size_t(y) * 800 + size_t(x)] & 0xFF); }
  int Brightness(int x, int y) const { return R(x, y) + G(x, y) + B(x, y); }
};

// Root mean square of a 44100 Hz stereo 16-bit WAV between two times (s).
double Rms(const std::string& wav, double from, double to) {
  size_t a = 44 + size_t(from * 44100) * 4, b = std::min(wav.size(), 44 + size_t(to * 44100) * 4);
  double sum = 0;
  size_t n = 0;
  for (size_t i = a; i + 1 < b; i += 2, ++n) {
    double v = int16_t(uint8_t(wav[i]) | uint8_t(wav[i + 1]) << 8);
    sum += v * v;
  }
  return n ? std::sqrt(sum / double(n)) : 0;
}

// Runs `program` headless in `game` with a timeline until `maxMs`, taking a
// shot "NAME.png" at each (ms, NAME).
RunResult Play(const char* program, const DemoCopy& game, const Timeline& t, int maxMs,
               std::initializer_list<std::pair<int, const char*>> shots) {
  std::vector<std::string> args = {"--input", t.Write(game), "--max-ms", std::to_string(maxMs),
                                   "--text-hook"};
  for (const auto& [ms, name] : shots) {
    args.push_back("--shot");
    args.push_back(std::to_string(ms) + ":" + game.File(std::string(name) + ".png"));
  }
  return RunHeadless(program, game.path(), args);
}

// Pixels of a rectangle that differ between two frames.
int Differing(const Frame& a, const Frame& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += a.px[size_t(y) * 800 + size_t(x)] != b.px[size_t(y) * 800 + size_t(x)];
  return n;
}

// The velka2 game's timeline: new game, the opening messages, a road, its
// messages, the dungeon walk (north through the door, east, south into the
// shrine), the shrine's animation and messages, the movie (skipped), the
// ending and back at the title the quit button.
constexpr int kChoiceMs = 12000, kWalkMs = 20000, kQuitMs = 45000;
constexpr int kRoadY[2] = {172, 232};  // the hall and forest buttons

Timeline Velka2Playthrough(int road) {
  Timeline t;
  t.Click(1500, 590, 322).Advance(3500, kChoiceMs - 300).Click(kChoiceMs, 400, kRoadY[road]);
  t.Advance(kChoiceMs + 1500, kWalkMs - 300);
  t.Keys(kWalkMs, {"Up", "Up", "Up", "Right", "Up", "Up", "Up", "Right", "Up"});
  t.Advance(kWalkMs + 7000, kQuitMs - 300).Click(kQuitMs, 590, 502);
  return t;
}

TEST(DemoGame, Velka2PlaysBothRoadsToTheEndingAndBackToTheTitle) {
  struct Shot {
    int ms;
    const char* name;
  };
  const Shot shots[] = {{1000, "title"},   {11500, "choice"}, {16500, "road"},  {19500, "floor"},
                        {25900, "walked"}, {27500, "spell"},  {33500, "movie"}, {34600, "skipped"},
                        {37000, "ending"}, {43500, "title2"}};
  int roadRed[2] = {0, 0}, roadGreen[2] = {0, 0};  // the scene after the choice, at (100, 100)
  for (int road = 0; road < 2; ++road) {
    SCOPED_TRACE(road == 0 ? "hall" : "forest");
    DemoCopy game("velka2-demo");
    std::vector<std::string> args = {"--input",     Velka2Playthrough(road).Write(game),
                                     "--max-ms",    "60000",
                                     "--audio-out", game.File("mix.wav"),
                                     "--text-hook"};
    for (const Shot& s : shots) {
      args.push_back("--shot");
      args.push_back(std::to_string(s.ms) + ":" + game.File(std::string(s.name) + ".png"));
    }
    RunResult r = RunHeadless("velka2", game.path(), args);
    ASSERT_EQ(r.exitCode, 0) << "the quit button ends the game without an error\n" << r.out << r.err;
    // Every message was finished: names from the list, the chosen road's lines, the ending.
    EXPECT_NE(r.out.find("【アルバ】 夕暮れの丘。"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(road == 0 ? "石の広間。" : "森の小道は暗いな。"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(road == 0 ? "森の小道は暗いな。" : "石の広間。"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("― おわり ―"), std::string::npos) << r.out;

    Frame title(game.File("title.png")), choice(game.File("choice.png")), floor(game.File("floor.png")),
        walked(game.File("walked.png")), spell(game.File("spell.png")), movie(game.File("movie.png")),
        skipped(game.File("skipped.png")), ending(game.File("ending.png")), title2(game.File("title2.png")),
        scene(game.File("road.png"));
    for (const Frame* f :
         {&title, &choice, &scene, &floor, &walked, &spell, &movie, &skipped, &ending, &title2})
      ASSERT_TRUE(f->ok);
    roadRed[road] = scene.R(100, 100);
    roadGreen[road] = scene.G(100, 100);
    EXPECT_GT(title.Brightness(620, 140), 650);              // the moon
    EXPECT_GT(choice.B(300, 172), choice.R(300, 172) + 40);  // a road button
    EXPECT_GT(floor.R(52, 30), floor.G(52, 30) + 100);       // the compass needle
    EXPECT_LT(floor.Brightness(700, 60), 150);               // map cell (1, 2): not yet seen
    EXPECT_GT(walked.Brightness(700, 60), 600);              // ... revealed after the walk
    EXPECT_LT(walked.Brightness(748, 76), 150);              // cell (4, 3) never walked
    EXPECT_GT(spell.B(50, 50), spell.R(50, 50));             // the violet spell animation
    EXPECT_GT(spell.R(50, 50), spell.G(50, 50));
    EXPECT_GT(movie.R(400, 300), 120);            // the movie's rising sun
    EXPECT_GT(movie.B(50, 50), movie.G(50, 50));  // in its violet dawn sky
    // A click at 33 s fades the movie out; played to its end, its sun would still shine.
    EXPECT_LT(skipped.Brightness(400, 300), 300);
    EXPECT_GT(ending.R(400, 300), 240);                 // the sun of the ending
    EXPECT_GT(ending.B(100, 100), ending.R(100, 100));  // its morning sky
    // The title again, now with the line of a finished game under the name.
    int marked = 0;
    for (int x = 420; x < 660; ++x)
      marked += std::abs(title2.Brightness(x, 245) - title.Brightness(x, 245)) > 90;
    EXPECT_GT(marked, 10);
    // The finished game is kept in the save container: the next run's title
    // shows that line from the start.
    if (road == 0) {
      RunResult again =
          RunHeadless("velka2", game.path(), {"--max-ms", "1500", "--shot", "1000:" + game.File("next.png")});
      ASSERT_EQ(again.exitCode, 3) << again.out << again.err;
      Frame next(game.File("next.png"));
      ASSERT_TRUE(next.ok);
      EXPECT_EQ(Differing(next, title2, 420, 235, 780, 265), 0);
    }

    // Music: the theme at the title, the dungeon's own on the floor.
    std::string wav = ReadAll(game.File("mix.wav"));
    EXPECT_GT(Rms(wav, 0.5, 1.4), 300) << "the title's music";
    EXPECT_GT(Rms(wav, kWalkMs / 1000.0, kWalkMs / 1000.0 + 3), 300) << "the dungeon's music";
  }
  // The two roads look different: the stone hall is warm, the forest green.
  EXPECT_GT(roadRed[0], roadGreen[0]);
  EXPECT_GT(roadGreen[1], roadRed[1]);
}

// The option screen's mutes: with the music muted, the first message is
// loud with its voice and near silence with the voice muted as well.
TEST(DemoGame, Velka2OptionsMuteTheMusicAndTheVoice) {
  double loudness[2];
  for (int voiceOff = 0; voiceOff < 2; ++voiceOff) {
    DemoCopy game("velka2-demo");
    Timeline t;
    t.Click(1500, 590, 442).Click(3000, 394, 264);  // options, music off
    t.Click(4000, voiceOff ? 394 : 600, 336);       // voice off, or a click beside it
    t.Click(5000, 688, 548).Click(6500, 590, 322);  // back, new game
    RunResult r =
        RunHeadless("velka2", game.path(),
                    {"--input", t.Write(game), "--max-ms", "12000", "--audio-out", game.File("mix.wav")});
    ASSERT_EQ(r.exitCode, 3) << r.out << r.err;  // still in the first message at the end
    // The first message begins about 1.7 s after the click (the scene fades in).
    loudness[voiceOff] = Rms(ReadAll(game.File("mix.wav")), 8.4, 10.4);
  }
  EXPECT_GT(loudness[0], 1000);
  EXPECT_LT(loudness[1], 100);
}

// The backlog screen, opened from the choice of roads, lists the messages
// and speaks a voice again: silence (music muted, the last line long over)
// until the first entry's voice button is clicked.
TEST(DemoGame, Velka2BacklogReplaysAVoice) {
  DemoCopy game("velka2-demo");
  Timeline t;
  t.Click(1500, 590, 442).Click(3000, 394, 264).Click(5000, 688, 548);  // options, music off, back
  t.Click(6500, 590, 322).Advance(8500, 16000);                         // new game, the messages
  t.Click(17000, 608, 38).Click(20000, 98, 78);                         // the log, the first voice
  RunResult r = RunHeadless("velka2", game.path(),
                            {"--input", t.Write(game), "--max-ms", "22000", "--audio-out",
                             game.File("mix.wav"), "--shot", "19000:" + game.File("log.png")});
  ASSERT_EQ(r.exitCode, 3) << r.out << r.err;
  std::string wav = ReadAll(game.File("mix.wav"));
  EXPECT_LT(Rms(wav, 18.0, 19.8), 100);
  EXPECT_GT(Rms(wav, 20.3, 21.5), 1000);
  // The log's panel hides the scene; its first entry has text and a voice button.
  Frame log(game.File("log.png"));
  ASSERT_TRUE(log.ok);
  EXPECT_LT(log.Brightness(400, 560), 120);
  EXPECT_GT(log.B(60, 78), log.R(60, 78) + 40);
  int text = 0;
  for (int x = 170; x < 600; ++x) text += log.Brightness(x, 102) > 600;
  EXPECT_GT(text, 10);
}

// The velkasys game: the title, the scene and both answers, the corridor to
// the altar and the ending, back to the title and quit.
TEST(DemoGame, VelkaSysPlaysBothAnswersThroughTheCorridor) {
  for (int answer = 0; answer < 2; ++answer) {
    SCOPED_TRACE(answer);
    DemoCopy game("velkasys-demo");
    Timeline t;
    t.Click(1500, 590, 362).Advance(3000, 8700).Click(9000, 590, answer ? 422 : 362).Advance(10500, 13700);
    t.Keys(14000, {"Up", "Up", "Up", "Up"}).Advance(17500, 21700).Click(22000, 590, 482);
    RunResult r =
        RunHeadless("velkasys", game.path(),
                    {"--input", t.Write(game), "--max-ms", "30000", "--text-hook", "--shot",
                     "8500:" + game.File("ask.png"), "--shot", "15000:" + game.File("walk.png"), "--shot",
                     "17500:" + game.File("end.png"), "--audio-out", game.File("mix.wav")});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(answer ? "鍵の眠る奥" : "光の先"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("おわり"), std::string::npos) << r.out;
    Frame ask(game.File("ask.png")), walk(game.File("walk.png")), end(game.File("end.png"));
    ASSERT_TRUE(ask.ok && walk.ok && end.ok);
    EXPECT_GT(ask.B(480, 380), ask.R(480, 380) + 40);  // the answer buttons
    EXPECT_GT(walk.R(52, 30), walk.G(52, 30) + 100);   // the compass over the corridor
    EXPECT_GT(end.R(400, 300), 240);                   // the sunrise at the altar
    EXPECT_GT(Rms(ReadAll(game.File("mix.wav")), 0.5, 1.5), 300);
  }
}

// velka2: saved into the first slot at the choice of roads; a second run
// loads that slot from the title's load screen and is back at the choice,
// where the forest road goes on. The container it wrote is sound.
TEST(DemoGame, Velka2SavesAtTheRoadAndLoadsItInASecondRun) {
  DemoCopy game("velka2-demo");
  Timeline first;
  first.Click(1500, 590, 322).Advance(3500, kChoiceMs - 300);
  first.Click(kChoiceMs, 718, 38).Click(13500, 250, 112).Click(15000, 688, 548);  // save, slot 1, back
  RunResult r = Play("velka2", game, first, 17000, {{11500, "choice"}, {14500, "saved"}, {16500, "back"}});
  ASSERT_EQ(r.exitCode, 3) << r.out << r.err;  // still at the choice
  ASSERT_TRUE(fs::exists(game.File("VELKA2.SAV")));

  RunResult check = RunProgram(ProgramPath("velka"), game.path(), {"save", "check", "VELKA2.SAV"});
  RunResult dump = RunProgram(ProgramPath("velka"), game.path(), {"save", "dump", "VELKA2.SAV"});
  EXPECT_TRUE(check.exitCode == 0 && check.out == "ok\n" && dump.exitCode == 0 &&
              dump.out.find("slot 0 at ") != std::string::npos &&
              dump.out.find("resume: \"STORY.SNR\" label 1") != std::string::npos)
      << check.out << check.err << dump.out << dump.err;

  // The slot keeps the question on screen as its line of text.
  EXPECT_NE(dump.out.find("……ミロ、あなたが決めて。"), std::string::npos) << dump.out;

  Timeline second;
  second.Click(1500, 590, 382).Click(3000, 250, 112).Move(3200, 100, 300);  // load, slot 1
  second.Click(5000, 400, kRoadY[1]).Advance(6500, 9000);                   // the forest
  r = Play("velka2", game, second, 9500, {{2500, "load"}, {4500, "loaded"}});
  ASSERT_EQ(r.exitCode, 3) << r.out << r.err;
  EXPECT_NE(r.out.find("【アルバ】 ……ミロ、あなたが決めて。"), std::string::npos) << "the question again\n"
                                                                                  << r.out;
  EXPECT_NE(r.out.find("森の小道は暗いな。"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("夕暮れの丘。"), std::string::npos) << "the opening is not played again\n" << r.out;

  Frame choice(game.File("choice.png")), saved(game.File("saved.png")), back(game.File("back.png")),
      load(game.File("load.png")), loaded(game.File("loaded.png"));
  ASSERT_TRUE(choice.ok && saved.ok && back.ok && load.ok && loaded.ok);
  EXPECT_EQ(Differing(choice, back, 0, 0, 800, 600), 0) << "the save screen leaves the scene as it was";
  // The first slot's thumbnail of the scene, listed on the save screen after
  // the write, is the one the load screen lists.
  EXPECT_EQ(Differing(saved, load, 60, 90, 160, 165), 0);
  EXPECT_GT(load.B(80, 95), 100) << "the thumbnail's evening sky";
  EXPECT_LT(load.Brightness(470, 127), 150) << "the empty second slot has no thumbnail";
  int dated = 0;  // the slot's date under its button
  for (int x = 170; x < 360; ++x) dated += load.Brightness(x, 150) > 500;
  EXPECT_GT(dated, 10);
  // The slot's line of text (the question, two lines of small print) lies
  // inside its box under the thumbnail, clear of the next row's buttons.
  auto inked = [&](int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 60; x < 400; ++x) n += load.Brightness(x, y) > 300;
    return n;
  };
  EXPECT_GT(inked(172, 191), 40) << "the speaker's name";
  EXPECT_GT(inked(192, 212), 80) << "the question";
  EXPECT_EQ(inked(212, 230), 0) << "nothing between the text and the next buttons";
  // After the load: the scene of the choice again with its question, the
  // speaker's face and the buttons.
  EXPECT_EQ(Differing(choice, loaded, 0, 0, 800, 600), 0);
  EXPECT_TRUE(loaded.R(100, 515) > 230 && loaded.G(100, 515) > 190 && loaded.B(100, 515) < 210)
      << "Alba's face";
}

// velka2: a setting changed on the option screen is kept for the next run:
// with the music muted, the second run's title is silent and its option
// screen shows the toggle checked.
TEST(DemoGame, Velka2KeepsTheSettingsAcrossRuns) {
  DemoCopy game("velka2-demo");
  Timeline first;
  first.Click(1500, 590, 442).Click(3000, 394, 264).Click(4000, 688, 548);  // options, music off, back
  RunResult r = Play("velka2", game, first, 5000, {{2500, "before"}});
  ASSERT_EQ(r.exitCode, 3) << r.out << r.err;
  Timeline second;
  second.Click(1500, 590, 442);
  r = RunHeadless("velka2", game.path(),
                  {"--input", second.Write(game), "--max-ms", "3000", "--audio-out", game.File("mix.wav"),
                   "--shot", "2500:" + game.File("after.png")});
  ASSERT_EQ(r.exitCode, 3) << r.out << r.err;
  EXPECT_LT(Rms(ReadAll(game.File("mix.wav")), 0.5, 1.4), 100) << "the title's music stays muted";
  Frame before(game.File("before.png")), after(game.File("after.png"));
  ASSERT_TRUE(before.ok && after.ok);
  EXPECT_GT(Differing(before, after, 380, 250, 420, 280), 20) << "the music toggle is checked";
  EXPECT_EQ(Differing(before, after, 380, 286, 420, 316), 0) << "the effects toggle is not";
}

// velkasys: the save button keeps the scene of the answer; in a second run
// "continue" goes back to it and the answer goes on from there.
TEST(DemoGame, VelkaSysContinuesTheSavedGameInASecondRun) {
  DemoCopy game("velkasys-demo");
  Timeline first;
  first.Click(1500, 590, 362).Advance(3000, 8700).Click(9000, 728, 38);  // start, messages, save
  RunResult r = Play("velkasys", game, first, 10500, {{8500, "ask"}});
  ASSERT_EQ(r.exitCode, 3) << r.out << r.err;
  Timeline second;
  second.Click(1500, 590, 422).Move(1700, 100, 300);  // continue
  second.Click(3500, 590, 422).Advance(5000, 6500);   // the key
  r = Play("velkasys", game, second, 7000, {{3000, "continued"}});
  ASSERT_EQ(r.exitCode, 3) << r.out << r.err;
  EXPECT_NE(r.out.find("鍵の眠る奥"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("番人が問う。"), std::string::npos) << "the question again\n" << r.out;
  EXPECT_EQ(r.out.find("石の広間に"), std::string::npos) << "the scene is not played again\n" << r.out;
  Frame ask(game.File("ask.png")), continued(game.File("continued.png"));
  ASSERT_TRUE(ask.ok && continued.ok);
  EXPECT_EQ(Differing(ask, continued, 0, 0, 800, 600), 0) << "the scene, the answers and the question";
}

// The option screen's toggles under the mouse: a lit frame over the toggle's
// own look, ticked when it is on and empty when it is off.
TEST(DemoGame, Velka2TogglesShowTheirStateWhileHovered) {
  DemoCopy game("velka2-demo");
  Timeline t;
  t.Click(1500, 590, 442).Click(3000, 394, 264);  // options, music off: the mouse stays on it
  t.Move(4000, 394, 300);                         // over the effects toggle, which is off
  RunResult r = Play("velka2", game, t, 5000, {{2500, "rest"}, {3500, "checked"}, {4500, "unchecked"}});
  ASSERT_EQ(r.exitCode, 3) << r.out << r.err;
  Frame rest(game.File("rest.png")), checked(game.File("checked.png")), unchecked(game.File("unchecked.png"));
  ASSERT_TRUE(rest.ok && checked.ok && unchecked.ok);
  // Tick pixels (gold) inside a toggle at y0, and its lit frame (cyan).
  auto ticks = [](const Frame& f, int y0) {
    int n = 0;
    for (int y = y0 + 3; y < y0 + 25; ++y)
      for (int x = 383; x < 405; ++x) n += f.R(x, y) > 200 && f.G(x, y) > 160 && f.B(x, y) < 140;
    return n;
  };
  auto lit = [](const Frame& f, int y0) { return f.R(381, y0 + 1) < 170 && f.B(381, y0 + 1) > 230; };
  EXPECT_EQ(ticks(rest, 250), 0);
  EXPECT_FALSE(lit(rest, 250));
  EXPECT_GT(ticks(checked, 250), 20) << "the music toggle, just ticked, under the mouse";
  EXPECT_TRUE(lit(checked, 250));
  EXPECT_GT(ticks(unchecked, 250), 20) << "ticked when the mouse has left";
  EXPECT_FALSE(lit(unchecked, 250));
  EXPECT_EQ(ticks(unchecked, 286), 0) << "the effects toggle, off, under the mouse";
  EXPECT_TRUE(lit(unchecked, 286));
}

// Button labels sit in the middle of their buttons: the ink of each label
// (bright pixels in the button's rows) is centred on the button.
TEST(DemoGame, ButtonLabelsAreCentred) {
  struct Button {
    const char* frame;
    int x, y, w, h;
  };
  auto check = [](const Frame& f, const Button& b) {
    int left = 800, right = -1;
    for (int y = b.y + 4; y < b.y + b.h - 4; ++y)
      for (int x = b.x + 4; x < b.x + b.w - 4; ++x)
        if (f.Brightness(x, y) > 600) left = std::min(left, x), right = std::max(right, x);
    ASSERT_GE(right, left) << b.frame << " button at " << b.x << "," << b.y << " has a label";
    EXPECT_NEAR((left + right) / 2.0, b.x + b.w / 2.0, 4.0) << b.frame << " button at " << b.x << "," << b.y;
  };
  {
    DemoCopy game("velka2-demo");
    Timeline t;
    t.Click(1500, 590, 322).Advance(3500, kChoiceMs - 300);
    t.Click(kChoiceMs, 718, 38).Move(kChoiceMs + 200, 100, 560);  // the save screen
    RunResult r = Play("velka2", game, t, 13500, {{1000, "title"}, {11500, "choice"}, {13000, "save"}});
    ASSERT_EQ(r.exitCode, 3) << r.out << r.err;
    Frame title(game.File("title.png")), choice(game.File("choice.png")), save(game.File("save.png"));
    ASSERT_TRUE(title.ok && choice.ok && save.ok);
    for (int y : {300, 360, 420, 480}) check(title, {"title", 470, y, 240, 44});
    for (const Button& b : {Button{"choice", 280, 150, 240, 44}, Button{"choice", 280, 210, 240, 44},
                            Button{"choice", 560, 20, 96, 36}, Button{"choice", 670, 20, 96, 36}})
      check(choice, b);
    for (const Button& b : {Button{"save", 170, 90, 240, 44}, Button{"save", 530, 90, 240, 44},
                            Button{"save", 640, 530, 96, 36}})
      check(save, b);
  }
  DemoCopy game("velkasys-demo");
  Timeline t;
  t.Click(1500, 590, 362).Advance(3000, 8700);
  RunResult r = Play("velkasys", game, t, 9000, {{1000, "title"}, {8500, "ask"}});
  ASSERT_EQ(r.exitCode, 3) << r.out << r.err;
  Frame title(game.File("title.png")), ask(game.File("ask.png"));
  ASSERT_TRUE(title.ok && ask.ok);
  for (int y : {340, 400, 460}) check(title, {"title", 470, y, 240, 44});
  for (const Button& b :
       {Button{"ask", 470, 340, 240, 44}, Button{"ask", 470, 400, 240, 44}, Button{"ask", 680, 20, 96, 36}})
    check(ask, b);
}

// The read-text table outlives a run: after the opening was read and the
// window closed, holding Shift in a new game passes over the read messages
// at once and reaches the choice of roads.
TEST(DemoGame, Velka2SkipsTextReadInAnEarlierRun) {
  DemoCopy game("velka2-demo");
  Timeline first;
  first.Click(1500, 590, 322).Advance(3500, kChoiceMs - 300).Close(kChoiceMs);
  RunResult r = Play("velka2", game, first, kChoiceMs + 1000, {});
  ASSERT_EQ(r.exitCode, 0) << "closing the window ends the game\n" << r.out << r.err;
  Timeline second;
  second.Click(1500, 590, 322).Hold(2000, "Shift");
  r = Play("velka2", game, second, 5500, {{5000, "skipped"}});
  ASSERT_EQ(r.exitCode, 3) << r.out << r.err;
  Frame skipped(game.File("skipped.png"));
  ASSERT_TRUE(skipped.ok);
  EXPECT_GT(skipped.B(300, 172), skipped.R(300, 172) + 40) << "the road buttons are up";
  EXPECT_NE(r.out.find("あなたが決めて。"), std::string::npos) << r.out;
}

// The VOICE archive holds the spoken lines and not their source text.
TEST(DemoGame, Velka2VoiceArchiveHoldsOnlyVoices) {
  DemoCopy game("velka2-demo");
  RunResult list = RunProgram(ProgramPath("velka"), game.path(), {"list", "--program", "velka2", "VOICE"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_NE(list.out.find("A0001.OGG"), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find("LINES.TXT"), std::string::npos) << list.out;
}

// Two runs of the same game with the same input give the same frames and sound.
TEST(DemoGame, RunsAreDeterministic) {
  std::string runs[2][4];
  for (auto& run : runs) {
    DemoCopy game("velka2-demo");
    std::vector<std::string> args = {"--input",     Velka2Playthrough(0).Write(game),
                                     "--max-ms",    "14000",
                                     "--audio-out", game.File("mix.wav")};
    const int times[] = {5000, 11500, 13800};
    for (int i = 0; i < 3; ++i) {
      args.push_back("--shot");
      args.push_back(std::to_string(times[i]) + ":" + game.File("f" + std::to_string(i) + ".png"));
    }
    RunResult r = RunHeadless("velka2", game.path(), args);
    ASSERT_EQ(r.exitCode, 3) << r.out << r.err;
    for (int i = 0; i < 3; ++i) run[i] = ReadAll(game.File("f" + std::to_string(i) + ".png"));
    run[3] = ReadAll(game.File("mix.wav"));
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(runs[0][i].empty()) << i;
    EXPECT_TRUE(runs[0][i] == runs[1][i]) << "output " << i << " differs between two runs";
  }
}

}  // namespace
}  // namespace velka::test
