// The message display driven frame by frame: typing, click waits, keys, the
// auto and skip modes, the read table, tags and numbers, and its save record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/files/archive.h"
#include "platform/messages.h"
#include "tests/support/scenario.h"

namespace velka::test {
namespace {

namespace vk = platform::vk;

// Message byte code: the number, then codes.
struct Msg {
  // Message byte code is assembled in call order after the 32-bit number. Run appends 0xFF, a
  // 16-bit length and the text with no terminator; Code appends one raw byte.
  Bytes b;
  explicit Msg(uint32_t number) : b(U32(number)) {}
  Msg& Run(const std::string& text) {
    b.push_back(0xFF);
    Bytes n = U16(static_cast<uint16_t>(text.size()));
    b.insert(b.end(), n.begin(), n.end());
    b.insert(b.end(), text.begin(), text.end());
    return *this;
  }
  Msg& Code(uint8_t c) {
    b.push_back(c);
    return *this;
  }
  // Code 0x0A is followed by a 32-bit variable index; the display shows that variable in
  // full-width digits.
  Msg& Num(uint32_t var) {
    b.push_back(0x0A);
    Bytes v = U32(var);
    b.insert(b.end(), v.begin(), v.end());
    return *this;
  }
  // Code 0x13 is followed by a fixed 12-byte name field, zero-padded. A longer name is cut to 12
  // bytes, and a 12-byte name has no zero after it.
  Msg& Voice(const std::string& name) {
    b.push_back(0x13);
    Bytes f(12, 0);
    std::memcpy(f.data(), name.data(), std::min<size_t>(name.size(), 12));
    b.insert(b.end(), f.begin(), f.end());
    return *this;
  }
};

class MessageRig : public ScriptRig {
 public:
  // Sixteen integer variables are allocated so that the @5 and @6 tags and Num(6) have something
  // to read.
  explicit MessageRig(const Profile& p = Velka2Profile()) : ScriptRig(p) {
    host.SetCursor({10, 10});
    e().script.ints.Resize(16);
  }
  CMessageDisplay& d() { return e().messageDisplay; }
  // InMessage goes by gameMode, so Begin sets kMessage alongside starting the display, as the
  // script command does.
  void Begin(const Msg& m) {
    ASSERT_TRUE(d().Begin(m.b));
    e().gameMode = GameMode::kMessage;
  }
  bool InMessage() { return e().gameMode == GameMode::kMessage; }
  // One frame: sample the input, then the display's update.
  void Frame(uint32_t ms) {
    e().input.Sample();
    d().Update(ms);
  }
  void Down(int key) { host.Keys().KeyDown(key); }
  void Up(int key) { host.Keys().KeyUp(key); }
};

TEST(MessageDisplay, TypesThreeCharactersFiftyMsApartThenWaitsForAReleasedClick) {
  MessageRig rig;
  rig.Begin(Msg(1).Run("abc").Code(0x02));
  // The first character appears at the first update, even at 0 ms. Each later one needs 50 ms in
  // total, so 49 ms is not enough and 1 ms more shows "b".
  rig.Frame(0);
  EXPECT_EQ(rig.d().shownText(), "a");
  rig.Frame(49);
  EXPECT_EQ(rig.d().shownText(), "a");
  rig.Frame(1);
  EXPECT_EQ(rig.d().shownText(), "ab");
  rig.Frame(50);
  EXPECT_EQ(rig.d().shownText(), "abc");
  EXPECT_FALSE(rig.d().waiting());
  // The wait code is reached 50 ms after the last character, as if it were one more character.
  rig.Frame(50);
  EXPECT_TRUE(rig.d().waiting());
  // Holding the button over two frames does not advance; only the release after the press ends the
  // wait.
  rig.Down(vk::kLButton);
  rig.Frame(16);
  rig.Frame(16);
  EXPECT_TRUE(rig.d().waiting()) << "a held button does not advance";
  rig.Up(vk::kLButton);
  rig.Frame(16);
  EXPECT_FALSE(rig.d().waiting());
  EXPECT_TRUE(rig.InMessage());
  // One further frame is needed after the wait to read the end of the message and return to the
  // previous mode.
  rig.Frame(16);
  EXPECT_FALSE(rig.InMessage()) << "the end of the message hands the frame back";
}

TEST(MessageDisplay, AClickOverAButtonDoesNotAdvanceTheWait) {
  MessageRig rig;
  rig.folder.AddScript("START.SNR", "#0:\n  end\n#1:\n  end\n");
  ASSERT_EQ(rig.Start(), 0);
  ASSERT_EQ(rig.e().display.CreateDirect3D(), 0);
  ASSERT_EQ(rig.e().display.CreateDevice(true, true), 0);
  rig.e().windows.Init(1);
  ASSERT_EQ(rig.e().windows.GetWindow(0)->Create(0, 0, 800, 600), 0);
  rig.e().windows.GetWindow(0)->visible = true;
  CControlPanel& panel = rig.e().controlPanel;
  ASSERT_TRUE(panel.Init(1));
  // The button covers (0, 0)-(50, 50), which includes the cursor at (10, 10). Its action calls
  // label 1 of START.SNR, so CallDepth 1 later shows that the action ran.
  ASSERT_TRUE(panel.CreateControl(0, kImageButton, 0, Rect{0, 0, 50, 50}));
  panel.Forward(0, [](CControl& c) { c.SetEnabled(1); });
  panel.SetControlAction(0, "START.SNR", 1, 1);
  rig.Begin(Msg(1).Code(0x02));
  rig.Frame(16);
  ASSERT_TRUE(rig.d().waiting());
  ASSERT_EQ(panel.hovered(), 0);
  rig.Down(vk::kLButton);
  rig.Frame(16);
  rig.Up(vk::kLButton);
  rig.Frame(16);  // the button fires: its action runs
  rig.Frame(16);
  EXPECT_TRUE(rig.d().waiting()) << "the press over the button did not arm the click";
  EXPECT_EQ(rig.e().script.CallDepth(), 1);
  // The cursor is moved off the button one frame before pressing, so the panel no longer reports
  // it as hovered.
  rig.host.SetCursor({300, 300});
  rig.Frame(16);  // the panel sees the mouse leave the button
  ASSERT_EQ(panel.hovered(), -1);
  rig.Down(vk::kLButton);
  rig.Frame(16);
  rig.Up(vk::kLButton);
  rig.Frame(16);
  EXPECT_FALSE(rig.d().waiting()) << "a click away from the button advances";
}

TEST(MessageDisplay, ControlRunsThroughPagesAndShiftOnlyThroughReadMessages) {
  MessageRig rig;
  Msg m = Msg(7).Run("one").Code(0x02).Run("two").Code(0x02);
  // With Control held, each frame types the whole page, and a wait ends at its next update with no
  // click.
  rig.Down(vk::kControl);
  rig.Begin(m);
  rig.Frame(16);
  EXPECT_EQ(rig.d().shownText(), "one");
  EXPECT_TRUE(rig.d().waiting());
  rig.Frame(16);  // the wait ends at its first update
  rig.Frame(16);
  EXPECT_EQ(rig.d().shownText(), "onetwo");
  rig.Frame(16);
  rig.Frame(16);
  EXPECT_FALSE(rig.InMessage());
  rig.Up(vk::kControl);

  // One read row is set with marking on row 0. Beginning m marks it, so the second Begin of the
  // same message finds it already read, and only then does Shift type the page in one frame.
  ASSERT_TRUE(rig.d().SetReadRows(1));
  rig.d().SetReadMarking(true, 0);
  rig.Down(vk::kShift);
  rig.Begin(m);  // not read before: Shift types at the normal speed
  EXPECT_FALSE(rig.d().alreadyRead());
  rig.Frame(16);
  EXPECT_EQ(rig.d().shownText(), "o");
  rig.Begin(m);  // now read
  EXPECT_TRUE(rig.d().alreadyRead());
  rig.Frame(16);
  EXPECT_EQ(rig.d().shownText(), "one");
  rig.Frame(16);
  EXPECT_FALSE(rig.d().waiting());
}

TEST(MessageDisplay, AutoModeAdvancesWhenTheTimerRunsOut) {
  MessageRig rig;
  // Each character adds 40 ms and each frame takes its ms away. At a wait code the timer becomes
  // max(t + 200, 200), and the wait ends once the timer drops below 0.
  rig.d().autoMode = true;
  rig.Begin(Msg(1).Run("ab").Code(0x02).Run("c").Code(0x02));
  rig.Frame(0);   // a: +40
  rig.Frame(50);  // -50, b: +40 -> 30
  rig.Frame(50);  // -20, then the wait code: max(-20 + 200, 200)
  ASSERT_TRUE(rig.d().waiting());
  EXPECT_EQ(rig.d().autoTimer(), 200);
  rig.Frame(200);
  EXPECT_TRUE(rig.d().waiting()) << "the timer has reached 0, not below";
  rig.Frame(1);
  EXPECT_FALSE(rig.d().waiting());
  EXPECT_EQ(rig.d().autoTimer(), 1000) << "each page starts at 1000 ms";
  rig.Frame(0);   // c: +40
  rig.Frame(50);  // wait code: 1040 - 50 + 200
  ASSERT_TRUE(rig.d().waiting());
  EXPECT_EQ(rig.d().autoTimer(), 1190);
}

TEST(MessageDisplay, NewLinesFillThePageAndThenWait) {
  MessageRig rig;
  // The area is 40 pixels high with 20-pixel lines, so it holds two lines. After "a", the $n tag
  // and "b", code 0x06 moves the pen to y 40, the bottom, which fills the page.
  rig.d().SetTextArea(0, Rect{0, 0, 100, 40}, 20);
  rig.Begin(Msg(1).Run("a$nb").Code(0x06).Run("c"));
  rig.Down(vk::kControl);
  rig.Frame(16);
  // The second line ends the page: "c" waits for the next page.
  EXPECT_EQ(rig.d().shownText(), "a\nb\n");
  EXPECT_TRUE(rig.d().waiting());
  EXPECT_EQ(rig.d().pen(), (Point{0, 40}));
}

// A clear inside a message starts a new page: the backlog keeps the pages
// apart with one line break (none before the first page).
TEST(MessageDisplay, APageBreakIsALineBreakInTheBacklog) {
  MessageRig rig;
  rig.e().backlog.SetCapacity(4);
  rig.e().backlog.recording = true;
  rig.Down(vk::kControl);
  const Msg pages[] = {
      Msg(1).Code(0x03).Run("one").Code(0x02).Code(0x03).Run("two").Code(0x02),
      Msg(2).Run("one").Code(0x06).Code(0x02).Code(0x03).Run("two"),  // the page ended with a new line
  };
  for (const Msg& m : pages) {
    rig.Begin(m);
    // The loop allows up to six Control-held frames, enough to pass both waits and the end. The
    // assertion that follows catches a message that never finishes.
    for (int i = 0; i < 6 && rig.InMessage(); ++i) rig.Frame(16);
    ASSERT_FALSE(rig.InMessage());
  }
  ASSERT_EQ(rig.e().backlog.Count(), 2);
  EXPECT_EQ(rig.e().backlog.GetEntry(0)->text, "one\ntwo");
  EXPECT_EQ(rig.e().backlog.GetEntry(1)->text, "one\ntwo");
}

TEST(MessageDisplay, TagsNumbersAndFullWidth) {
  MessageRig rig;
  std::string names;
  for (int i = 1; i <= 12; ++i) names += "Name" + std::to_string(i) + "\r\n";
  rig.folder.AddFile("DATA", "NAMELIST.TXT", Bytes(names.begin(), names.end()));
  rig.folder.AddFile("DATA", "ITEMLIST.TXT", Bytes{'L', 'a', 'm', 'p', '\r', '\n'});
  rig.folder.AddScript("START.SNR", "end\n");
  ASSERT_EQ(rig.Start(), 0);
  // The name and item lists are loaded by hand from the data archive after Start. The tag cases
  // read from them.
  ASSERT_EQ(rig.e().nameList.Load(rig.e().archives[kArchiveData], "NAMELIST.TXT"), 0);
  ASSERT_EQ(rig.e().itemList.Load(rig.e().archives[kArchiveData], "ITEMLIST.TXT"), 0);
  // ints[5] = 7 is read through @5 (giving "Name7" and "007"), and ints[6] = -45 through @6 and
  // Num(6).
  rig.e().script.ints.Set(5, 7);
  rig.e().script.ints.Set(6, -45);
  const std::string kAi = "\x88\xA4";  // a double-byte character
  struct Case {
    std::string run;
    std::string shown;
  } cases[] = {
      {"$C12" + kAi, "Name12" + kAi},
      {"$C@5" + kAi, "Name7" + kAi},
      {"$I1", "Lamp"},
      {"$%03d@5" + kAi, FullWidth("007", true) + kAi},
      {"$%X@6" + kAi, "\x82\x65\x82\x65\x82\x65\x82\x65\x82\x65\x82\x65\x82\x63\x82\x52" + kAi},
      {"$Zap" + kAi, kAi},   // another letter: the bytes go, nothing shows
      {"$C$I1", "$CLamp"},   // a tag needing a missing integer is no tag
      {"$%d", "$%d"},        // "%" needs two fields
      {"$C@5@x", "Name7x"},  // a second "@" ends the tag
  };
  rig.Down(vk::kControl);
  for (const Case& c : cases) {
    rig.Begin(Msg(1).Run(c.run));
    rig.Frame(16);
    EXPECT_EQ(rig.d().shownText(), c.shown) << c.run;
    // Once the page is fully typed, CurrentText matches what is shown.
    EXPECT_EQ(rig.d().CurrentText(), c.shown) << c.run;
  }
  rig.Begin(Msg(1).Num(6));
  rig.Frame(16);
  EXPECT_EQ(rig.d().shownText(), "\x81\x7C\x82\x53\x82\x54");  // full-width minus, four, five
}

TEST(MessageDisplay, FullWidthStopsAtTheFirstOtherCharacter) {
  EXPECT_EQ(FullWidth("-45", true), "\x81\x7C\x82\x53\x82\x54");
  EXPECT_EQ(FullWidth("1a", true), "\x82\x50\x82\x60");
  EXPECT_EQ(FullWidth("1a", false), "\x82\x50");
  // The conversion stops at the first character it does not take. A space stops it at once, and
  // with the flag false a letter does too.
  EXPECT_EQ(FullWidth("7 8", true), "\x82\x56");
}

TEST(MessageDisplay, RunsNeverCarryTheCursorBeyondThemselves) {
  MessageRig rig;
  rig.Down(vk::kControl);
  // A lead byte as the last byte of a run, and "$" as the last byte: the
  // wait code after each run is still read as a code.
  for (const std::string& run : {std::string("x\x82"), std::string("x$")}) {
    rig.Begin(Msg(1).Run(run).Code(0x02).Run("z"));
    rig.Frame(16);
    EXPECT_EQ(rig.d().shownText(), run);
    EXPECT_TRUE(rig.d().waiting());
  }
  // A run longer than the message's bytes ends with them.
  Msg cut(1);
  // The length 0x0040 promises 64 bytes but only "ab" follows. The display shows those two and
  // ends the message instead of reading past the buffer.
  cut.b.insert(cut.b.end(), {0xFF, 0x40, 0x00, 'a', 'b'});
  rig.Begin(cut);
  rig.Frame(16);
  EXPECT_EQ(rig.d().shownText(), "ab");
  EXPECT_FALSE(rig.InMessage());
}

TEST(MessageDisplay, BeginCopiesTheMessage) {
  MessageRig rig;
  Msg m = Msg(1).Run("abc");
  ASSERT_TRUE(rig.d().Begin(m.b));
  rig.e().gameMode = GameMode::kMessage;
  // m is zeroed after Begin, so "abc" can only show if Begin kept its own copy.
  std::fill(m.b.begin(), m.b.end(), 0);
  rig.Down(vk::kControl);
  rig.Frame(16);
  EXPECT_EQ(rig.d().shownText(), "abc");
}

TEST(MessageDisplay, VoiceGetsOggAndTheMessageGoesToTheBacklog) {
  MessageRig rig;
  rig.e().backlog.SetCapacity(4);
  rig.e().backlog.recording = true;
  // letterEnabled[0] is switched off. The backlog still records the voice name, and no voice is
  // playing afterwards.
  rig.e().voice.letterEnabled[0] = 0;  // speaker A is switched off
  rig.Down(vk::kControl);
  rig.Begin(Msg(1).Code(0x04).Code(3).Voice("A0001").Run("hi"));
  rig.Frame(16);
  rig.Begin(Msg(2).Voice("B0002.WAV").Run("yo"));
  rig.Frame(16);
  ASSERT_EQ(rig.e().backlog.Count(), 2);
  // A name without an extension gets ".OGG" added, while "B0002.WAV" is kept as given. Face code
  // 0x04 with 3 sets the entry's face, and a message with no face code records -1.
  EXPECT_EQ(rig.e().backlog.GetEntry(0)->voice, "A0001.OGG");
  EXPECT_EQ(rig.e().backlog.GetEntry(0)->face, 3);
  EXPECT_EQ(rig.e().backlog.GetEntry(1)->voice, "B0002.WAV");
  EXPECT_EQ(rig.e().backlog.GetEntry(1)->face, -1);
  EXPECT_FALSE(rig.e().voice.IsPlaying());
  EXPECT_EQ(rig.d().lastText(), "yo");
  EXPECT_EQ(rig.d().CurrentText(), "yo");
}

TEST(MessageDisplay, ReadTableTestsAndMarksInsideItsRows) {
  MessageRig rig;
  // TestAndMark returns the bit's earlier state and sets it. Rows are 128 bytes (1024 bits) and
  // bit b lives in byte b/8 under mask 0x80 >> (b % 8). Worked example: bit 9 is byte 1, mask
  // 0x40, so the table index is 128 + 1.
  ASSERT_TRUE(rig.d().SetReadRows(2));
  EXPECT_FALSE(rig.d().TestAndMark(1, 9));
  EXPECT_TRUE(rig.d().TestAndMark(1, 9));
  EXPECT_EQ(rig.d().readTable()[128 + 1], 0x40) << "bit 9 is bit 6 of byte 1";
  // A row outside 0..1 or a bit outside 0..1023 is never marked, so the second call still returns
  // false.
  for (auto [r, b] : {std::pair{-1, 0}, {2, 0}, {0, -1}, {0, 1024}}) {
    EXPECT_FALSE(rig.d().TestAndMark(r, b));
    EXPECT_FALSE(rig.d().TestAndMark(r, b));
  }
  rig.d().SetReadMarking(true, 0);
  EXPECT_FALSE(rig.d().Begin(Msg(1024).Run("x").b)) << "1024 and more fail";
  EXPECT_TRUE(rig.d().TestAndMark(0, 1023));
  // With a negative row, Begin still succeeds and the message is not counted as read.
  rig.d().SetReadMarking(true, -3);
  EXPECT_TRUE(rig.d().Begin(Msg(5).b));
  EXPECT_FALSE(rig.d().alreadyRead());
}

TEST(MessageDisplay, VelkaSysReadsOneBytePerRowFromABase) {
  MessageRig rig(VelkaSysProfile());
  // VelkaSys keeps one byte per row holding the highest offset shown above a base. The first Begin
  // sets the base (reserved) to 4999, one below its number. 5000 is offset 1, not yet read, and
  // stores 1. 5003 is offset 4 > 1, so it is unread and stores 4. 5002 is offset 3 <= 4, so it is
  // read, and the byte ends at 4.
  ASSERT_TRUE(rig.d().SetReadRows(1));
  rig.d().SetReadMarking(true, 0);
  EXPECT_EQ(rig.d().reserved(), -1);
  EXPECT_TRUE(rig.d().Begin(Msg(5000).b)) << "never fails";
  EXPECT_EQ(rig.d().reserved(), 4999);
  EXPECT_FALSE(rig.d().alreadyRead());
  EXPECT_TRUE(rig.d().Begin(Msg(5000).b));
  EXPECT_TRUE(rig.d().alreadyRead());
  EXPECT_TRUE(rig.d().Begin(Msg(5003).b));
  EXPECT_FALSE(rig.d().alreadyRead());
  EXPECT_TRUE(rig.d().Begin(Msg(5002).b));
  EXPECT_TRUE(rig.d().alreadyRead()) << "below the highest shown";
  EXPECT_EQ(rig.d().readTable()[0], 4);
  // No tags: "$" and "$n" are text.
  rig.Down(vk::kControl);
  rig.Begin(Msg(1).Run("$n$C1"));
  rig.Frame(16);
  EXPECT_EQ(rig.d().shownText(), "$n$C1");
  EXPECT_EQ(rig.d().lastText(), "");
}

// Here Return in skip mode decides between two paths. With no skip target it only turns skip mode
// off and the message goes on. With a target it leaves the message, calls the target (CallDepth 1)
// and clears the shown text.
TEST(MessageDisplay, SkipModeClickCallsTheSkipTargetOnlyWhenThereIsOne) {
  MessageRig rig;
  rig.folder.AddScript("START.SNR", "#0:\n  end\n#1:\n  end\n");
  ASSERT_EQ(rig.Start(), 0);
  rig.d().skipMode = true;
  rig.Begin(Msg(1).Run("abc").Code(0x02).Run("d"));
  rig.Down(vk::kReturn);
  rig.Frame(16);  // no target: skip mode ends, typing goes on
  EXPECT_FALSE(rig.d().skipMode);
  EXPECT_TRUE(rig.InMessage());
  EXPECT_EQ(rig.e().script.CallDepth(), 0);
  rig.Up(vk::kReturn);

  rig.d().SetSkipTarget("START.SNR", 1);
  rig.d().skipMode = true;
  rig.Begin(Msg(1).Run("abc"));
  rig.Down(vk::kReturn);
  rig.Frame(16);
  EXPECT_FALSE(rig.InMessage());
  EXPECT_EQ(rig.e().script.CallDepth(), 1);
  EXPECT_EQ(rig.d().shownText(), "");
}

// StopSkipAtChoice returns false when not skipping. It also returns false and keeps skipping when
// skipThroughChoices is 1. With 0 and no target it ends skip mode and returns false. With a target
// it calls it and returns true.
TEST(MessageDisplay, StopSkipAtChoice) {
  MessageRig rig;
  rig.folder.AddScript("START.SNR", "#0:\n  end\n");
  ASSERT_EQ(rig.Start(), 0);
  EXPECT_FALSE(rig.d().StopSkipAtChoice()) << "not skipping";
  rig.d().skipMode = true;
  rig.e().messageSettings.skipThroughChoices = 1;
  EXPECT_FALSE(rig.d().StopSkipAtChoice());
  EXPECT_TRUE(rig.d().skipMode);
  rig.e().messageSettings.skipThroughChoices = 0;
  EXPECT_FALSE(rig.d().StopSkipAtChoice()) << "no target";
  EXPECT_FALSE(rig.d().skipMode);
  rig.d().skipMode = true;
  rig.d().SetSkipTarget("START.SNR", 0);
  EXPECT_TRUE(rig.d().StopSkipAtChoice());
  EXPECT_EQ(rig.e().script.CallDepth(), 1);
}

TEST(MessageDisplay, EmptyOrNegativeCellTablesAndBadFontSlotsDrawNothing) {
  MessageRig rig;
  // A face table with a negative count, an empty icon table, a cell set on the empty table and
  // font slot 9 must not stop the message. Face 200 has no cell, yet it is recorded and the wait
  // is reached.
  rig.d().SetFaceArea(0, Rect{0, 0, 10, 10}, 0, -3);
  rig.d().SetIconArea(0, Rect{0, 0, 10, 10}, 0, 0);
  rig.d().SetFaceCell(0, {1, 1});
  rig.d().SetFont(9, 0xFFFFFFFF, 0);
  rig.Begin(Msg(1).Code(0x04).Code(200).Run("a").Code(0x02));
  for (int i = 0; i < 5; ++i) rig.Frame(300);
  EXPECT_TRUE(rig.d().waiting());
  EXPECT_EQ(rig.d().face(), 200);
}

TEST(MessageDisplay, SaveRecordRoundTripsAndRefusesDamage) {
  MessageRig rig;
  rig.d().SetReadMarking(true, 3);
  std::vector<uint8_t> bytes;
  ByteWriter w(bytes);
  rig.d().Serialize(w);
  ASSERT_EQ(bytes.size(), rig.d().SerializedSize());
  // The ten-byte record starts with the marking flag as 1, 0 and then row 3. A truncated record,
  // or one whose first field is 2, is refused, and Restore leaves marking off and the row at 0.
  EXPECT_EQ(bytes, (Bytes{1, 0, 3, 0, 0, 0, 0, 0, 0, 0}));
  MessageRig other;
  ByteReader r(bytes);
  ASSERT_TRUE(other.d().Restore(r));
  EXPECT_TRUE(other.d().readMarking());
  EXPECT_EQ(other.d().readRow(), 3);
  for (Bytes bad : {Bytes(bytes.begin(), bytes.end() - 1), Bytes{2, 0, 9, 0, 0, 0, 0, 0, 0, 0}}) {
    MessageRig fresh;
    ByteReader br(bad);
    EXPECT_FALSE(fresh.d().Restore(br));
    EXPECT_FALSE(fresh.d().readMarking());
    EXPECT_EQ(fresh.d().readRow(), 0);
  }
}

TEST(Backlog, KeepsTheLastEntriesOldestFirstAndItsRecord) {
  CBacklog log;
  // Add is ignored while recording is off. With capacity 3 and five adds, the oldest two are
  // dropped, leaving m3..m5 oldest first, and indexes outside 0..2 give nullptr.
  log.SetCapacity(3);
  log.Add(0, "", "ignored while not recording");
  EXPECT_EQ(log.Count(), 0);
  log.recording = true;
  for (int i = 1; i <= 5; ++i) log.Add(i, "", "m" + std::to_string(i));
  ASSERT_EQ(log.Count(), 3);
  EXPECT_EQ(log.GetEntry(0)->text, "m3");
  EXPECT_EQ(log.GetEntry(2)->text, "m5");
  EXPECT_EQ(log.GetEntry(3), nullptr);
  EXPECT_EQ(log.GetEntry(-1), nullptr);
  log.Clear();
  EXPECT_EQ(log.Count(), 0);

  std::vector<uint8_t> bytes;
  ByteWriter w(bytes);
  log.Serialize(w);
  // After Clear, the record holds only the recording flag, as 1, 0. Restore brings recording back,
  // while a one-byte record or a flag of 7 is refused and leaves recording off.
  EXPECT_EQ(bytes, (Bytes{1, 0}));
  CBacklog copy;
  ByteReader r(bytes);
  ASSERT_TRUE(copy.Restore(r));
  EXPECT_TRUE(copy.recording);
  for (Bytes bad : {Bytes{1}, Bytes{7, 0}}) {
    CBacklog fresh;
    ByteReader br(bad);
    EXPECT_FALSE(fresh.Restore(br));
    EXPECT_FALSE(fresh.recording);
  }
}

}  // namespace
}  // namespace velka::test
