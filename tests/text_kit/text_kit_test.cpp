// velka text: the demo games' texts out to PO templates and back. With no
// translation the archives come back byte for byte; with the English fixture
// the velka2 demo plays through in English and its saves load; bad
// translations are refused entry by entry and nothing is written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/headless.h"

namespace velka::test {
namespace {

namespace fs = std::filesystem;

fs::path Demo(const std::string& name) { return fs::path(VELKA_BINARY_DIR) / "games" / name; }
fs::path Fixture(const std::string& name) { return fs::path(VELKA_SOURCE_DIR) / "tests/text_kit" / name; }

RunResult Velka(const fs::path& dir, const std::vector<std::string>& args) {
  return RunProgram(ProgramPath("velka"), dir, args);
}

// A program of the gettext tools, found on PATH.
fs::path Tool(const std::string& name) {
  std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin");
  for (std::string dir; std::getline(path, dir, ':');)
    if (fs::exists(fs::path(dir) / name)) return fs::path(dir) / name;
  return fs::path("/usr/bin") / name;
}

void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The built game copied without saves, with the archives of `archives` over it.
void CopyGame(const std::string& demo, const fs::path& to, const fs::path& archives = {}) {
  for (const fs::directory_entry& e : fs::directory_iterator(Demo(demo)))
    if (e.path().extension() != ".SAV")
      fs::copy(e.path(), to / e.path().filename(), fs::copy_options::recursive);
  if (archives.empty()) return;
  for (const char* a : {"SNR", "DATA"})
    fs::copy_file(archives / a, to / a, fs::copy_options::overwrite_existing);
  fs::copy(archives / "SNRMAP", to / "SNRMAP",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

TEST(TextKit, BothDemosComeBackByteForByteWithoutTranslations) {
  for (const auto& [demo, program] :
       {std::pair{"velka2-demo", "velka2"}, std::pair{"velkasys-demo", "velkasys"}}) {
    SCOPED_TRACE(demo);
    TempDir dir;
    fs::create_directories(dir.path() / "po");
    RunResult x =
        Velka(dir.path(), {"text", "extract", Demo(demo).string(), "-o", "pot", "--program", program});
    ASSERT_EQ(x.exitCode, 0) << x.err;
    // Templates are no translations: apply reads .po files only.
    for (const fs::directory_entry& e : fs::directory_iterator(dir.path() / "pot"))
      fs::copy_file(e.path(), dir.path() / "po" / e.path().filename());
    RunResult a = Velka(
        dir.path(), {"text", "apply", Demo(demo).string(), "--po", "po", "-o", "out", "--program", program});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    for (const char* archive : {"SNR", "DATA"})
      EXPECT_EQ(ReadAll(dir.path() / "out" / archive), ReadAll(Demo(demo) / archive)) << archive;
    // The line maps come along, unchanged as their scripts are.
    int maps = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(Demo(demo) / "SNRMAP")) {
      ++maps;
      EXPECT_EQ(ReadAll(dir.path() / "out" / "SNRMAP" / e.path().filename()), ReadAll(e.path())) << e.path();
    }
    EXPECT_GT(maps, 0);
  }
}

// A game whose archives are enciphered gets enciphered archives back: the
// same bytes without translations, and with them the same members as the
// plain game's translation.
TEST(TextKit, EncipheredArchivesAreWrittenEnciphered) {
  TempDir dir;
  fs::create_directories(dir.path() / "game");
  fs::create_directories(dir.path() / "empty");
  CopyGame("velka2-demo", dir.path() / "game");
  for (const char* a : {"SNR", "DATA"}) {
    ASSERT_EQ(Velka(dir.path(),
                    {"encipher", Demo("velka2-demo").string() + "/" + a, "-o", std::string("game/") + a})
                  .exitCode,
              0);
  }
  ASSERT_EQ(Velka(dir.path(), {"text", "apply", "game", "--po", "empty", "-o", "same"}).exitCode, 0);
  ASSERT_EQ(Velka(dir.path(), {"text", "apply", "game", "--po", Fixture("velka2-en").string(), "-o", "en"})
                .exitCode,
            0);
  ASSERT_EQ(Velka(dir.path(), {"text", "apply", Demo("velka2-demo").string(), "--po",
                               Fixture("velka2-en").string(), "-o", "plain"})
                .exitCode,
            0);
  for (const char* a : {"SNR", "DATA"}) {
    SCOPED_TRACE(a);
    EXPECT_EQ(ReadAll(dir.path() / "same" / a), ReadAll(dir.path() / "game" / a));
    EXPECT_NE(ReadAll(dir.path() / "en" / a).substr(0, 6), "SM2MPX");
    ASSERT_EQ(Velka(dir.path(), {"decipher", std::string("en/") + a, "-o", std::string("en/") + a + ".plain"})
                  .exitCode,
              0);
    std::string plain = ReadAll(dir.path() / "plain" / a),
                deciphered = ReadAll(dir.path() / "en" / (a + std::string(".plain")));
    EXPECT_EQ(deciphered.substr(0, plain.size()), plain);  // then the padding to 8 bytes
  }
}

TEST(TextKit, GettextToolsAcceptTheTemplates) {
  TempDir dir;
  ASSERT_EQ(Velka(dir.path(), {"text", "extract", Demo("velka2-demo").string(), "-o", "pot"}).exitCode, 0);
  int templates = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(dir.path() / "pot")) {
    ++templates;
    std::string pot = e.path().string();
    RunResult check = RunProgram(Tool("msgfmt"), dir.path(), {"--check", "-o", "/dev/null", pot});
    EXPECT_EQ(check.exitCode, 0) << pot << "\n" << check.err;
    RunResult merge = RunProgram(Tool("msgmerge"), dir.path(), {"-q", "-o", "merged.po", pot, pot});
    EXPECT_EQ(merge.exitCode, 0) << pot << "\n" << merge.err;
  }
  EXPECT_GE(templates, 10);  // the scripts with texts, the name list and the item list
  std::string story = ReadAll(dir.path() / "pot" / "STORY.pot");
  // A message: its place, speaker, face, voice and source line; the tags and
  // new line as the game writes them.
  EXPECT_NE(
      story.find("#. speaker: アルバ, face 0, voice A0001\n#: story.vsc:21\nmsgctxt \"STORY.SNR@0x00B4\"\n"
                 "msgid \"【$C1】$n夕暮れの丘。塔の影がここまで伸びてくる。\""),
      std::string::npos)
      << story;
  EXPECT_NE(ReadAll(dir.path() / "pot" / "NAMELIST.pot").find("msgctxt \"NAMELIST#2\"\nmsgid \"ミロ\""),
            std::string::npos);
}

// The English fixture applied and the recorded playthrough (games/play-velka2.txt) played.
TEST(TextKit, TheTranslatedDemoPlaysInEnglish) {
  TempDir dir;
  RunResult a = Velka(dir.path(), {"text", "apply", Demo("velka2-demo").string(), "--po",
                                   Fixture("velka2-en").string(), "-o", "out"});
  ASSERT_EQ(a.exitCode, 0) << a.err;
  fs::create_directories(dir.path() / "game");
  CopyGame("velka2-demo", dir.path() / "game", dir.path() / "out");
  RunResult r = RunHeadless("velka2", dir.path() / "game",
                            {"--input", (fs::path(VELKA_SOURCE_DIR) / "games/play-velka2.txt").string(),
                             "--max-ms", "60000", "--text-hook"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Every line, in order, with the names and the item from the translated
  // lists; a tag before half-width text ends where it should ("Miro." and
  // not "Miro" swallowing the rest).
  EXPECT_EQ(r.out,
            "[Alba] The hill at dusk. The shadow of the tower reaches us here.\n"
            "[Miro] I brought the old key. It should open the door of the tower.\n"
            "[Alba] Two roads: through the hall, or around by the forest.\n"
            "[Alba] ...Miro, you choose.\n"
            "[Alba] The stone hall. Our steps echo on and on.\n"
            "[Miro] There are stairs down at the back. Let us go.\n"
            "[Alba] The shrine is glowing... the tower wakes up!\n"
            "[Miro] Look, the night is ending.\n"
            "[Alba] Thank you, Miro. See you again.\n"
            "- The End -\n");
  // The rebuilt scripts' line maps fit them: no map is refused, and the
  // translated game's templates name the lines the texts came from.
  EXPECT_EQ(r.err.find("line map"), std::string::npos) << r.err;
  ASSERT_EQ(Velka(dir.path(), {"text", "extract", "game", "-o", "pot"}).exitCode, 0);
  EXPECT_NE(ReadAll(dir.path() / "pot" / "STORY.pot")
                .find("#: story.vsc:22\nmsgctxt \"STORY.SNR@0x0115\"\n"
                      "msgid \"[$C2]$nI brought the $I1. It should open the door of the tower.\"\n"),
            std::string::npos)
      << ReadAll(dir.path() / "pot" / "STORY.pot");

  // With words kept whole (--word-wrap) the same playthrough shows the same
  // lines: no line wraps onto a page of its own that would take a click more.
  // Where the words break is checked in tests/message/headless_word_wrap_test.cpp.
  RunResult wrapped = RunHeadless("velka2", dir.path() / "game",
                                  {"--input", (fs::path(VELKA_SOURCE_DIR) / "games/play-velka2.txt").string(),
                                   "--max-ms", "60000", "--text-hook", "--word-wrap"});
  ASSERT_EQ(wrapped.exitCode, 0) << wrapped.err;
  EXPECT_EQ(wrapped.out, r.out);
}

// Saved at the choice of roads in the translated game, loaded in a second run.
TEST(TextKit, SavesOfTheTranslatedDemoLoadInIt) {
  TempDir dir;
  ASSERT_EQ(Velka(dir.path(), {"text", "apply", Demo("velka2-demo").string(), "--po",
                               Fixture("velka2-en").string(), "-o", "out"})
                .exitCode,
            0);
  fs::path game = dir.path() / "game";
  fs::create_directories(game);
  CopyGame("velka2-demo", game, dir.path() / "out");
  auto play = [&](const std::string& timeline, int ms) {
    Write(dir.path() / "input.txt", timeline);
    return RunHeadless(
        "velka2", game,
        {"--input", (dir.path() / "input.txt").string(), "--max-ms", std::to_string(ms), "--text-hook"});
  };
  auto click = [](int ms, int x, int y) {
    return std::to_string(ms - 100) + " move " + std::to_string(x) + " " + std::to_string(y) + "\n" +
           std::to_string(ms) + " down left\n" + std::to_string(ms + 60) + " up left\n";
  };
  std::string first = click(1500, 590, 322);
  for (int ms = 3500; ms < 11700; ms += 1200) first += click(ms, 100, 300);
  first += click(12000, 718, 38) + click(13500, 250, 112) + click(15000, 688, 548);  // save, slot 1, back
  RunResult r = play(first, 17000);
  ASSERT_EQ(r.exitCode, 3) << r.out << r.err;
  RunResult check = RunProgram(ProgramPath("velka"), game, {"save", "check", "VELKA2.SAV"});
  EXPECT_EQ(check.out, "ok\n") << check.err;
  std::string second =
      click(1500, 590, 382) + click(3000, 250, 112) + click(5000, 400, 232);  // load, the forest
  for (int ms = 6500; ms < 9000; ms += 1200) second += click(ms, 100, 300);
  r = play(second, 9500);
  ASSERT_EQ(r.exitCode, 3) << r.out << r.err;
  EXPECT_EQ(r.out.find("The hill at dusk."), std::string::npos) << "the opening is not played again\n"
                                                                << r.out;
  EXPECT_NE(
      r.out.find("[Alba] ...Miro, you choose.\n[Miro] The forest path is dark. Let us ring the bell.\n"),
      std::string::npos)
      << r.out;
}

// Each bad translation is named with its file, line and msgctxt, and nothing
// is written (status 1); unreadable input is status 2.
TEST(TextKit, BadTranslationsAreRefusedAndNothingIsWritten) {
  const std::string header = "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
  const std::string question = "msgctxt \"STORY.SNR@0x019F\"\nmsgid \"【$C1】$n……$C2、あなたが決めて。\"\n";
  std::string longLine;
  for (int i = 0; i < 12; ++i) longLine += "and the words go on ";
  struct Case {
    const char* what;
    std::string po;
    std::string error;
  };
  const Case cases[] = {
      {"malformed", question + "msgstr \"[$C1]$n...$C2, you choose.\n",
       "x.po:7: the string has no closing quote (the file does not parse as PO"},
      {"unknown msgctxt", "msgctxt \"STORY.SNR@0x9999\"\nmsgid \"x\"\nmsgstr \"y\"\n",
       "x.po:5: STORY.SNR@0x9999: the msgctxt names no text of this game"},
      {"other msgid", "msgctxt \"STORY.SNR@0x019F\"\nmsgid \"x\"\nmsgstr \"y\"\n",
       "x.po:5: STORY.SNR@0x019F: the msgid is not the game's text there"},
      {"new line dropped", question + "msgstr \"[$C1] ...$C2, you choose.\"\n",
       "x.po:5: STORY.SNR@0x019F: placeholders dropped: the source has $n, the translation none"},
      {"wait added", question + "msgstr \"[$C1]$n...{wait}$C2, you choose.\"\n",
       "x.po:5: STORY.SNR@0x019F: placeholders added: the source has $n, the translation $n {wait}"},
      {"tag changed", question + "msgstr \"[$C1]$n...$C1, you choose.\"\n",
       "x.po:5: STORY.SNR@0x019F: tags changed: the source has $C1 $C2, the translation $C1 $C1"},
      {"unknown placeholder", question + "msgstr \"[$C1]$n...$C2, {pause} you choose.\"\n",
       "x.po:5: STORY.SNR@0x019F: unknown placeholder {pause}"},
      {"no Shift-JIS form", question + "msgstr \"[$C1]$n...$C2, you choose 🙂.\"\n",
       "x.po:5: STORY.SNR@0x019F: the character \"🙂\" has no Shift-JIS form"},
      {"far too long", question + "msgstr \"[$C1]$n...$C2, " + longLine + "\"\n",
       "x.po:5: STORY.SNR@0x019F: too long for the message window: a page needs"},
      {"box too small",
       "msgctxt \"STORY.SNR@0x02E4\"\nmsgid \"広間を抜ける\"\nmsgstr \"Through the great hall of stone\"\n",
       "x.po:5: STORY.SNR@0x02E4: too long for its text box (200 x 30 pixels, font IPAGothic 20)"},
      {"name too long for a box",
       "msgctxt \"NAMELIST#2\"\nmsgid \"ミロ\"\nmsgstr \"Miro the Younger of the Northern Hills\"\n",
       "DUNGEON.SNR@0x02E0 (not translated): too long for its text box (400 x 30 pixels, font IPAGothic 20): "
       "it "
       "needs 2 lines, and the box's lines are 0 pixels apart, so they overlap, with the translated list "
       "entries "
       "in it (x.po:5: NAMELIST#2)"},
      {"format changed",
       "msgctxt \"DUNGEON.SNR@0x02E0\"\nmsgid \"%s「矢印キーかボタンで進もう」\"\nmsgstr \"Walk, %d\"\n",
       "x.po:5: DUNGEON.SNR@0x02E0: the format's conversions"},
      {"list quote", "msgctxt \"NAMELIST#1\"\nmsgid \"アルバ\"\nmsgstr \"Al\\\"ba\"\n",
       "x.po:5: NAMELIST#1: the entry is written between \"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directories(dir.path() / "po");
    // A good translation beside the bad one is not written either.
    Write(dir.path() / "po" / "x.po",
          header + c.po + "\nmsgctxt \"TITLE.SNR@0x02CE\"\nmsgid \"終了\"\nmsgstr \"Quit\"\n");
    RunResult r =
        Velka(dir.path(), {"text", "apply", Demo("velka2-demo").string(), "--po", "po", "-o", "out"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "out" / "SNR") || fs::exists(dir.path() / "out" / "DATA"));
  }
  TempDir dir;
  fs::create_directories(dir.path() / "po");
  EXPECT_EQ(Velka(dir.path(), {"text", "apply", "no-game", "--po", "po", "-o", "out"}).exitCode, 2);
  EXPECT_EQ(Velka(dir.path(), {"text", "apply", Demo("velka2-demo").string(), "--po", "no-po", "-o", "out"})
                .exitCode,
            2);
}

// --keep-going writes the good translations, keeps the failing text as it was
// and still reports the failure.
TEST(TextKit, KeepGoingLeavesFailingTextsUntranslated) {
  TempDir dir;
  fs::create_directories(dir.path() / "po");
  Write(dir.path() / "po" / "x.po",
        "msgctxt \"NAMELIST#1\"\nmsgid \"アルバ\"\nmsgstr \"Alba\"\n\n"
        "msgctxt \"NAMELIST#2\"\nmsgid \"ミロ\"\nmsgstr \"Mi\\\"ro\"\n");
  RunResult r = Velka(
      dir.path(), {"text", "apply", Demo("velka2-demo").string(), "--po", "po", "-o", "out", "--keep-going"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  ASSERT_EQ(Velka(dir.path(), {"unpack", "out/DATA", "NAMELIST.TXT", "-o", "lists"}).exitCode, 0);
  EXPECT_EQ(ReadAll(dir.path() / "lists" / "NAMELIST.TXT"), "\"Alba\"\n\"\x83\x7E\x83\x8D\"\n");
}

}  // namespace
}  // namespace velka::test
