// Word wrapping of half-width text, laid out with a font of fixed advances
// (half-width 10, full-width 20, em 20) so every line is known: the message
// display and the text boxes on one table of texts, with the option off (as
// before: a line ends inside a word) and on; a page break before a word; the
// backlog and the text hook keeping the sentence whole; and setting 37.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/sjis.h"
#include "engine/engine.h"
#include "engine/graphics/text_box.h"
#include "engine/graphics/window.h"
#include "engine/save/blocks.h"
#include "engine/script/settings_commands.h"
#include "engine/shell/program_main.h"
#include "platform/messages.h"
#include "tests/support/scenario.h"

namespace velka::test {
namespace {

namespace vk = platform::vk;

// A created font whose advances are fixed; drawing into a window records
// each character at its pen.
class GridFont : public CTextFont {
 public:
  explicit GridFont(std::map<int32_t, std::string>* lines = nullptr) : lines_(lines) {
    EXPECT_EQ(Create("IPAGothic", 20, 0, false, false), 0);
  }
  Size Measure(std::string_view ch) override { return {ch.size() == 1 ? 10 : 20, 20}; }
  void DrawToWindow(CWindow&, Point& pen, uint32_t, uint32_t, std::string_view text) override {
    if (lines_) {
      std::string& line = (*lines_)[pen.y];
      EXPECT_EQ(pen.x, 10 * int32_t(line.size())) << "drawn where the line's characters end";
      line += text;
    }
    pen.x += Measure(text).cx;
  }

 private:
  std::map<int32_t, std::string>* lines_;
};

// Lines of a 200-pixel-wide area, as the display types them (a line ends once
// less than an em is left: 19 half-width characters) and as a text box breaks
// them (a line ends before the character that would reach the edge: also 19).
struct Case {
  const char* name;
  const char* text;  // UTF-8; "\n" a new line
  std::vector<const char*> off, on;
};
const Case kCases[] = {
    {"a word crosses the edge",
     "alpha beta gamma delta epsilon",
     {"alpha beta gamma de", "lta epsilon"},
     {"alpha beta gamma ", "delta epsilon"}},
    {"a space would start the wrapped line",
     "one two three fourx five",
     {"one two three fourx", " five"},
     {"one two three fourx", "five"}},
    {"a word longer than a line breaks inside",
     "a bbbbbbbbbbbbbbbbbbbbbbbbb c",
     {"a bbbbbbbbbbbbbbbbb", "bbbbbbbb c"},
     {"a bbbbbbbbbbbbbbbbb", "bbbbbbbb c"}},
    {"Japanese and Latin",
     "日本語のtext and more words here",
     {"日本語のtext and mo", "re words here"},
     {"日本語のtext and ", "more words here"}},
    {"Japanese breaks per character",
     "aあいうえおかきくけこ",
     {"aあいうえおかきくけ", "こ"},
     {"aあいうえおかきくけ", "こ"}},
    {"a new line keeps its spaces", "abc\n  def", {"abc", "  def"}, {"abc", "  def"}},
};

std::vector<std::string> Values(const std::map<int32_t, std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& [y, line] : lines) out.push_back(Cp932ToUtf8(line));
  return out;
}

std::vector<std::string> Strings(const std::vector<const char*>& v) { return {v.begin(), v.end()}; }

// Message byte code: number 1, one text run, the end.
std::vector<uint8_t> Message(const std::string& cp932) {
  std::vector<uint8_t> code = U32(1);
  code.push_back(0xFF);
  Bytes n = U16(static_cast<uint16_t>(cp932.size()));
  code.insert(code.end(), n.begin(), n.end());
  code.insert(code.end(), cp932.begin(), cp932.end());
  code.push_back(0x00);
  return code;
}

class WrapRig : public ScriptRig {
 public:
  WrapRig() {
    host.SetCursor({10, 10});
    EXPECT_EQ(e().display.CreateDirect3D(), 0);
    EXPECT_EQ(e().display.CreateDevice(true, true), 0);
    e().windows.Init(1);
    EXPECT_EQ(e().windows.GetWindow(0)->Create(0, 0, 800, 600), 0);
    e().fonts.Replace(0, std::make_unique<GridFont>(&lines));
    e().messageSettings.typingDelay = 0;  // each page at once
    e().backlog.SetCapacity(4);
    e().backlog.recording = true;
    e().messageDisplay.onFinished = [this](int32_t, const std::string& text) { hooked.push_back(text); };
  }
  CMessageDisplay& d() { return e().messageDisplay; }
  // Types the message; Return ends each click wait. Waits seen: the shown
  // text when each began.
  std::vector<std::string> Play(const std::string& cp932) {
    std::vector<std::string> waits;
    EXPECT_TRUE(d().Begin(Message(cp932)));
    e().gameMode = GameMode::kMessage;
    for (int i = 0; i < 50 && e().gameMode == GameMode::kMessage; ++i) {
      e().input.Sample();
      d().Update(16);
      if (d().waiting()) {
        waits.push_back(d().shownText());
        host.Keys().KeyDown(vk::kReturn);
        e().input.Sample();
        d().Update(16);
        host.Keys().KeyUp(vk::kReturn);
      }
    }
    EXPECT_NE(e().gameMode, GameMode::kMessage) << "the message ended";
    return waits;
  }
  std::map<int32_t, std::string> lines;
  std::vector<std::string> hooked;
};

TEST(WordWrap, MessageLinesFollowTheOption) {
  for (const Case& c : kCases) {
    for (bool on : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (on ? ", on" : ", off"));
      WrapRig rig;
      rig.e().messageSettings.wordWrapForced = on;
      rig.d().SetTextArea(0, Rect{0, 0, 200, 100}, 20);
      std::string text = Utf8ToCp932(c.text);
      for (size_t p; (p = text.find('\n')) != std::string::npos;) text.replace(p, 1, "$n");
      EXPECT_TRUE(rig.Play(text).empty());
      EXPECT_EQ(Values(rig.lines), Strings(on ? c.on : c.off));
      // The backlog and the text hook get the sentence as written, spaces and all.
      const std::string written = Utf8ToCp932(c.text);
      ASSERT_EQ(rig.e().backlog.Count(), 1);
      EXPECT_EQ(rig.e().backlog.GetEntry(0)->text, written);
      ASSERT_EQ(rig.hooked.size(), 1u);
      EXPECT_EQ(TextHookLine(rig.hooked[0]), TextHookLine(written));
    }
  }
}

TEST(WordWrap, TextBoxLinesFollowTheOption) {
  GridFont font;
  for (const Case& c : kCases) {
    for (bool on : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (on ? ", on" : ", off"));
      std::map<int32_t, std::string> lines;
      LayoutTextBox(
          font, Utf8ToCp932(c.text), Rect{0, 0, 200, 100}, 20,
          [&](Point pen, std::string_view line) {
            EXPECT_EQ(pen.x, 0);
            lines[pen.y] = line;
          },
          on);
      EXPECT_EQ(Values(lines), Strings(on ? c.on : c.off));
    }
  }
}

// Three lines to a page: the word that does not fit the last line waits for
// the click and starts the next line; leading spaces of wrapped lines are not
// drawn but stay in the text.
TEST(WordWrap, APageBreakComesBeforeTheWord) {
  const std::string sentence = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda";
  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "on" : "off");
    WrapRig rig;
    rig.e().messageSettings.wordWrapForced = on;
    rig.d().SetTextArea(0, Rect{0, 0, 200, 60}, 20);
    std::vector<std::string> waits = rig.Play(sentence);
    if (on) {
      EXPECT_EQ(waits, std::vector<std::string>{"alpha beta gamma delta epsilon zeta eta theta iota "});
      EXPECT_EQ(Values(rig.lines), (std::vector<std::string>{"alpha beta gamma ", "delta epsilon zeta ",
                                                             "eta theta iota ", "kappa lambda"}));
    } else {
      // 19 characters a line, as before.
      EXPECT_EQ(waits, std::vector<std::string>{sentence.substr(0, 57)});
      EXPECT_EQ(Values(rig.lines), (std::vector<std::string>{sentence.substr(0, 19), sentence.substr(19, 19),
                                                             sentence.substr(38, 19), sentence.substr(57)}));
    }
    EXPECT_EQ(rig.e().backlog.GetEntry(0)->text, sentence);
  }
}

// A tag's text is measured as the word it makes.
TEST(WordWrap, ATagsTextIsOneWord) {
  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "on" : "off");
    WrapRig rig;
    ASSERT_EQ(rig.e().nameList.Parse("Alexandria\n"), CTextList::kOk);
    rig.e().messageSettings.wordWrapForced = on;
    rig.d().SetTextArea(0, Rect{0, 0, 200, 100}, 20);
    rig.Play("Welcome to $C1");
    EXPECT_EQ(Values(rig.lines), on ? (std::vector<std::string>{"Welcome to ", "Alexandria"})
                                    : (std::vector<std::string>{"Welcome to Alexandr", "ia"}));
  }
}

// Setting 37 is the game's own switch: the scenario and the saved settings
// read and write it; --word-wrap turns wrapping on without changing it.
TEST(WordWrap, SettingThirtySevenAndTheCommandLine) {
  ScriptRig rig;
  MessageSettings& m = rig.e().messageSettings;
  EXPECT_FALSE(m.WordWrap());
  EXPECT_EQ(DefaultSystemSetting(kWordWrap), 0);
  SetSystemSetting(rig.e(), kWordWrap, 5);
  EXPECT_TRUE(m.WordWrap());
  EXPECT_EQ(GetSystemSetting(rig.e(), kWordWrap), 1);
  std::vector<uint8_t> block = MakeSettingsBlock(rig.e());
  EXPECT_EQ(LoadLe32(&block[4 * kWordWrap]), 1u);
  ApplyDefaultSettings(rig.e());
  EXPECT_FALSE(m.WordWrap());
  ApplySettingsBlock(rig.e(), block);
  EXPECT_TRUE(m.WordWrap());

  SetSystemSetting(rig.e(), kWordWrap, 0);
  m.wordWrapForced = true;
  EXPECT_TRUE(m.WordWrap());
  EXPECT_EQ(GetSystemSetting(rig.e(), kWordWrap), 0) << "the command line is not saved with the settings";
}

}  // namespace
}  // namespace velka::test
