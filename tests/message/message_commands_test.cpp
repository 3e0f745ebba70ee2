// Commands 0900-0916 through the interpreter: the setters, the backlog
// commands, and 0908, which holds the script in game mode 2 until the
// message is finished.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/shell/services.h"
#include "platform/messages.h"
#include "tests/support/scenario.h"

namespace velka::test {
namespace {

// Adds to ScriptRig a loop that runs the interpreter and the message display together. The host
// cursor is placed at (10, 10) before any frame samples input.
class CommandRig : public ScriptRig {
 public:
  explicit CommandRig(const Profile& p = Velka2Profile()) : ScriptRig(p) { host.SetCursor({10, 10}); }
  // Runs the script as the frame loop does: the interpreter only in game mode
  // 0, the message display in mode 2. Returns the frames run until it stopped.
  int Frames(int max, uint32_t ms = 16) {
    // Input is sampled before UpdateMode so that a key pressed between calls is seen this frame.
    // The interpreter steps only while gameMode is kScript; in kMessage only the display advances.
    // The index of the frame whose Step returned true is returned.
    for (int f = 0; f < max; ++f) {
      e().input.Sample();
      UpdateMode(e(), ms);
      if (e().gameMode == GameMode::kScript && e().script.Step(ms)) return f;
    }
    // Reaching this point means the script never stopped within max frames.
    return max;
  }
};

// Operand layout: the 32-bit message number, then run code 0xFF with a 16-bit length and the text
// bytes, then 0x02 (the wait code in the display tests) and a 0x00 byte. The length is cast to
// uint16_t, so text longer than 65535 bytes would wrap the count.
Bytes MessageOperands(uint32_t number, const std::string& text) {
  Bytes b = U32(number);
  b.push_back(0xFF);
  Bytes n = U16(static_cast<uint16_t>(text.size()));
  b.insert(b.end(), n.begin(), n.end());
  b.insert(b.end(), text.begin(), text.end());
  b.push_back(0x02);
  b.push_back(0x00);
  return b;
}

TEST(MessageCommands, CellsOutsideTheirTablesAreIgnoredAndColoursAreClamped) {
  CommandRig rig;
  Snr snr;
  snr.Op(0x0901, {Imm(0), Imm(0), Imm(0), Imm(10), Imm(10), Imm(0), Imm(2)});
  snr.Op(0x0903, {Imm(0), Imm(0), Imm(0), Imm(10), Imm(10), Imm(0), Imm(2)});
  for (uint16_t op : {0x0902, 0x0904})
    for (int32_t i : {1, 2, -1}) snr.Op(op, {Imm(i), Imm(5 + i), Imm(6)});
  // The colours are clamped to 0..255 per channel. Worked example: alpha 300 becomes 0xFF and RGB
  // 1,2,3 give 0xFF010203. Shadow alpha 128 with 0, 0, 999 gives 0x800000FF.
  snr.Op(0x090F, {Imm(1), Imm(300), Imm(1), Imm(2), Imm(3), Imm(128), Imm(0), Imm(0), Imm(999)});
  snr.End();
  ASSERT_TRUE(rig.Run(snr));
  EXPECT_EQ(rig.ErrorCode(), 0u);
  // 0x0901 and 0x0903 each built a two-cell table. Only index 1 of the loop lands, as (5+1, 6);
  // indexes 2 and -1 are dropped, and cell 0 keeps (0, 0).
  for (const auto* cells : {&rig.e().messageDisplay.faceCells(), &rig.e().messageDisplay.iconCells()}) {
    ASSERT_EQ(cells->size(), 2u);
    EXPECT_EQ((*cells)[1], (Point{6, 6}));
    EXPECT_EQ((*cells)[0], (Point{0, 0}));
  }
  EXPECT_EQ(rig.e().messageDisplay.textColour(), 0xFF010203u);
  EXPECT_EQ(rig.e().messageDisplay.shadowColour(), 0x800000FFu);
}

// A cell count comes from the script: a count no game uses is refused with
// the command's error before anything is allocated, and the table it would
// have replaced stays as it was.
TEST(MessageCommands, CellTablesBeyondTheCapAreRefused) {
  // Each case gives the cell count passed to the second create, the error expected afterwards and
  // the size of the table left behind.
  struct Case {
    uint16_t opcode;
    int32_t count;
    uint32_t error;
    size_t cells;
  };
  // Exactly kMaxCells is accepted and yields a table of 0x10000 cells. One more, or 0x3FFFFFFF,
  // sets the error and leaves the two-cell table from the first command.
  const Case cases[] = {
      {0x0901, CMessageDisplay::kMaxCells, 0, 0x10000},
      {0x0903, CMessageDisplay::kMaxCells, 0, 0x10000},
      {0x0901, CMessageDisplay::kMaxCells + 1, 0x01090100, 2},
      {0x0903, 0x3FFFFFFF, 0x01090300, 2},
  };
  for (const Case& c : cases) {
    // A fresh rig for each case keeps one case's error code and tables from reaching the next.
    CommandRig rig;
    Snr snr;
    snr.Op(c.opcode, {Imm(0), Imm(0), Imm(0), Imm(10), Imm(10), Imm(0), Imm(2)});
    snr.Op(c.opcode, {Imm(0), Imm(0), Imm(0), Imm(10), Imm(10), Imm(0), Imm(c.count)}).End();
    rig.Run(snr);
    EXPECT_EQ(rig.ErrorCode(), c.error) << std::hex << c.opcode << " " << c.count;
    const CMessageDisplay& d = rig.e().messageDisplay;
    EXPECT_EQ((c.opcode == 0x0901 ? d.faceCells() : d.iconCells()).size(), c.cells) << c.count;
  }
}

TEST(MessageCommands, BacklogEntriesGoIntoVariablesAndMissingOnesAreEmpty) {
  CommandRig rig;
  rig.e().script.ints.Resize(8);
  rig.e().script.strs.Resize(8);
  rig.e().script.flags.Resize(8);
  for (int i = 0; i < 8; ++i) {
    // The variables are prefilled so that the -1, empty and cleared values written for missing
    // entries can be told apart from untouched ones.
    rig.e().script.ints.Set(i, 99);
    rig.e().script.strs.Set(i, "old");
    rig.e().script.flags.Set(i);
  }
  Snr snr;
  snr.Op(0x090C, {U16(3)});
  snr.Op(0x090D, {});
  snr.End();
  ASSERT_TRUE(rig.Run(snr));
  rig.e().backlog.Add(4, "V01.OGG", "said");
  Snr get;
  get.Op(0x0914, {Imm(7)});
  // Only one entry exists but three are asked for. Entry 0 fills strs[0], ints[0], strs[3] and
  // flags[0]; the later assertions show what the missing entries get.
  get.Op(0x0915, {Imm(0), Imm(3), Imm(0), Imm(0), Imm(3), Imm(0)});
  get.End();
  ASSERT_TRUE(rig.Run(get));
  const CScript& s = rig.e().script;
  EXPECT_EQ(s.ints.Get(7), 1);
  EXPECT_EQ(s.strs.Get(0), "said");
  EXPECT_EQ(s.ints.Get(0), 4);
  EXPECT_EQ(s.strs.Get(3), "V01.OGG");
  EXPECT_TRUE(s.flags.Get(0));
  for (int k = 1; k < 3; ++k) {
    EXPECT_EQ(s.strs.Get(k), "") << k;
    EXPECT_EQ(s.ints.Get(k), -1) << k;
    EXPECT_EQ(s.strs.Get(3 + k), "") << k;
    EXPECT_FALSE(s.flags.Get(k)) << k;
  }
}

TEST(MessageCommands, ModesAreSetAndReadByKind) {
  CommandRig rig;
  rig.e().script.ints.Resize(4);
  Snr snr;
  snr.Op(0x0913, {Imm(1), Imm(5)});
  snr.Op(0x0913, {Imm(2), Imm(1)});  // another kind: nothing
  // Kind 1 was set with 5 and reads back as 1. Kind 2 changed nothing, and kind 0 (auto) stays
  // off.
  snr.Op(0x0912, {Imm(0), Imm(0)});
  snr.Op(0x0912, {Imm(1), Imm(1)});
  snr.End();
  ASSERT_TRUE(rig.Run(snr));
  EXPECT_FALSE(rig.e().messageDisplay.autoMode);
  EXPECT_TRUE(rig.e().messageDisplay.skipMode);
  EXPECT_EQ(rig.e().script.ints.Get(0), 0);
  EXPECT_EQ(rig.e().script.ints.Get(1), 1);
}

TEST(MessageCommands, TheNextInstructionWaitsForTheEndOfTheMessage) {
  CommandRig rig;
  rig.e().script.ints.Resize(2);
  Snr snr;
  uint16_t top = snr.NewLabel();
  snr.Place(top);
  snr.Op(0x0908, {MessageOperands(3, "hi")});
  snr.Set(0, 1);
  snr.End();
  rig.folder.AddFile("SNR", "START.SNR", snr.File());
  ASSERT_EQ(rig.Start(), 0);
  // Ten frames are enough to type "hi" and reach the wait. Set(0, 1) has not run, so ints[0] is
  // still 0, and the resume point names this script.
  rig.Frames(10);
  EXPECT_EQ(rig.e().gameMode, GameMode::kMessage);
  EXPECT_TRUE(rig.e().messageDisplay.waiting());
  EXPECT_EQ(rig.e().script.ints.Get(0), 0);
  EXPECT_EQ(rig.e().script.resumeScript, "START.SNR");
  EXPECT_EQ(rig.e().script.resumeLabel, 0);
  // A press of Return with no release ends the wait here. The frame loop then resumes the script,
  // which runs Set(0, 1) and stops at End.
  rig.host.Keys().KeyDown(platform::vk::kReturn);
  rig.Frames(10);
  EXPECT_EQ(rig.e().script.ints.Get(0), 1);
  EXPECT_TRUE(rig.e().script.stop());
}

TEST(MessageCommands, MessageNumberBeyondTheReadRowFailsOnlyInVelka2) {
  for (const Profile* p : {&Velka2Profile(), &VelkaSysProfile()}) {
    CommandRig rig(*p);
    Snr snr;
    snr.Op(0x0909, {U16(1)});
    snr.Op(0x090A, {Imm(0)});
    // 0x0909 and 0x090A appear to give one read row and marking on row 0, so message 1024 falls
    // past the row's bits. Velka2 reports the error and VelkaSys does not.
    snr.Op(0x0908, {MessageOperands(1024, "x")});
    snr.End();
    ASSERT_TRUE(rig.Run(snr));
    EXPECT_EQ(rig.ErrorCode(), p->IsVelka2() ? 0x01090800u : 0u) << p->name;
  }
}

}  // namespace
}  // namespace velka::test
