// Command group 0x07 through the interpreter: actions in the current script,
// the one-step image controls with their errors, the mode toggles and the
// wait for the player's choice.
#include <gtest/gtest.h>

#include "tests/support/scenario.h"

namespace velka::test {
namespace {

// Image 0 of the rig's table: 100 x 100 with cells 1 to 3 (cell n is
// 10n x 5n, placed at (n, 2n), taken from (20n, 30n)).
void AddCellImage(Engine& e) {
  // Two image slots are made but only image 0 is loaded, so the error cases below can name image 1
  // as an unloaded image.
  e.images.SetCount(2);
  e.images.CreateBlank(0, 100, 100, 0);
  CImage& img = *e.images.Get(0);
  img.hasCellTable = true;
  img.cellCount = 3;
  // Index 0 stays a default record so that cells 1 to 3 can be indexed by their own number.
  img.cells.resize(4);
  // With the formulas in the comment above, cell 2 is placed at (2, 4), taken from (40, 60) and is
  // 20 x 10, which is the size the one-step tests expect.
  for (int16_t n = 1; n <= 3; ++n)
    img.cells[size_t(n)] =
        CellRecord{n, int16_t(2 * n), int16_t(20 * n), int16_t(30 * n), int16_t(10 * n), int16_t(5 * n)};
}

// Runs `snr` after 0700 4 and 0701 slot 0 (a toggle), with the cell image.
struct ChoiceRig : ScriptRig {
  explicit ChoiceRig(const Profile& p = Velka2Profile()) : ScriptRig(p) {}
  // Each call builds a fresh script, so a rig runs once. Errors come back through ErrorCode, while
  // the return value only says the run completed.
  bool RunWith(std::initializer_list<std::pair<uint16_t, std::initializer_list<Bytes>>> ops) {
    Snr snr;
    // The wheel test depends on this 16. Variable 3 is accepted there, while 16 and -5 are
    // refused.
    snr.Op(0x0400, {U16(16)});
    snr.Op(0x0700, {Imm(4)});
    snr.Op(0x0701, {Imm(0), Imm(3), Imm(0), Imm(0), Imm(0), Imm(10), Imm(10)});
    // The caller's operations follow the setup, so they find four slots and slot 0 already
    // created.
    for (const auto& [op, operands] : ops) snr.Op(op, operands);
    snr.End();
    return Run(snr);
  }
  // Must come before RunWith. Without it, image 0 has no cell table and the cell-based operations
  // fail.
  void Prepare() { AddCellImage(engine); }
};

// Each error code tested here carries the operation number in its middle bytes and a case number
// in the low byte. For example, 0x01070200 is operation 0702, case 0.
TEST(ChoiceCommands, ActionSlotMinusOneSetsTheCancelActionAndBadSlotsAreRefused) {
  ChoiceRig rig;
  ASSERT_TRUE(rig.RunWith({{0x0702, {Imm(-1), U16(7), Imm(1)}}, {0x0702, {Imm(0), U16(3), Imm(0)}}}));
  EXPECT_EQ(rig.ErrorCode(), 0u);
  const CControlPanel& p = rig.e().controlPanel;
  // The action records the script it was set in, next to the entry and the call flag.
  EXPECT_EQ(p.cancelAction().file, "TEST.SNR");
  EXPECT_EQ(p.cancelAction().entry, 7);
  EXPECT_EQ(p.cancelAction().call, 1);
  EXPECT_EQ(p.Get(0)->action.entry, 3);
  // 4 is one past the four slots made by 0700 4, and -2 is the only negative slot shown to be
  // refused. Each slot is tried on a fresh rig so that the first error is the one read.
  for (int32_t slot : {4, -2}) {
    ChoiceRig bad;
    ASSERT_TRUE(bad.RunWith({{0x0702, {Imm(slot), U16(7), Imm(1)}}}));
    EXPECT_EQ(bad.ErrorCode(), 0x01070200u) << slot;
  }
}

TEST(ChoiceCommands, WheelActionRefusesAVariableThatIsNoIntegerVariable) {
  ChoiceRig rig;
  ASSERT_TRUE(rig.RunWith({{0x0710, {Imm(3), U16(2), Imm(0)}}, {0x0711, {Imm(1)}}}));
  EXPECT_EQ(rig.ErrorCode(), 0u);
  EXPECT_EQ(rig.e().controlPanel.wheelVariable(), 3);
  EXPECT_TRUE(rig.e().controlPanel.wheelEnabled());
  ChoiceRig bad;
  ASSERT_TRUE(bad.RunWith({{0x0710, {Imm(-5), U16(2), Imm(0)}}}));
  EXPECT_EQ(bad.ErrorCode(), 0x01071000u);
  ChoiceRig beyond;
  ASSERT_TRUE(beyond.RunWith({{0x0710, {Imm(16), U16(2), Imm(0)}}}));
  EXPECT_EQ(beyond.ErrorCode(), 0x01071000u);
}

// The size comes from the first cell that is not -1. Here that is cell 2, giving (2, 4) to (2 +
// 20, 4 + 10).
TEST(ChoiceCommands, OneStepImageControlSizedByTheFirstGivenCell) {
  ChoiceRig rig;
  rig.Prepare();
  // 0716: slot 1, layer 0, image 0, cells -1, 2, 3, -1, blend 1, enabled 1.
  ASSERT_TRUE(
      rig.RunWith({{0x0716, {Imm(1), Imm(0), Imm(0), Imm(-1), Imm(2), Imm(3), Imm(-1), Imm(1), Imm(1)}},
                   // 0720: at (50, 60), a press button sized by cell 1.
                   {0x0720,
                    {Imm(2), Imm(2), Imm(0), Imm(50), Imm(60), Imm(0), Imm(1), Imm(-1), Imm(-1), Imm(-1),
                     Imm(0), Imm(0)}}}));
  EXPECT_EQ(rig.ErrorCode(), 0u);
  auto& b = static_cast<CImageButton&>(*rig.e().controlPanel.Get(1));
  EXPECT_EQ(b.type(), kImageButton);
  EXPECT_EQ(b.rect, (Rect{2, 4, 22, 14}));  // cell 2 at its placement
  // States whose cell is -1 get no image (-1). States 1 and 2 use image 0, with sources taken from
  // cells 2 and 3.
  EXPECT_EQ(b.image, (std::array<int32_t, 4>{-1, 0, 0, -1}));
  EXPECT_EQ(b.source[1], (Point{40, 60}));
  EXPECT_EQ(b.source[2], (Point{60, 90}));
  EXPECT_EQ(b.blend[1], 1);
  EXPECT_EQ(b.enabled, 1);
  auto& p = static_cast<CImageButton&>(*rig.e().controlPanel.Get(2));
  EXPECT_EQ(p.type(), kPressButton);
  // Cell 1 is 10 x 5, so the button placed at (50, 60) ends at (60, 65). The zero last operand
  // leaves it disabled.
  EXPECT_EQ(p.rect, (Rect{50, 60, 60, 65}));
  EXPECT_EQ(p.enabled, 0);
}

// `created` tells apart errors that refuse the control from an error raised after the control is
// already in its slot.
TEST(ChoiceCommands, OneStepImageControlErrors) {
  struct Case {
    int32_t image, c0, c1;
    uint32_t code;
    bool created;
  };
  const Case cases[] = {
      {-1, 1, 1, 0, true},           // no image: an empty control
      {0, -1, -1, 0, true},          // no cell at all: the same
      {1, 1, 1, 0x01071601, false},  // image 1 is not loaded
      {5, 1, 1, 0x01071601, false},  // outside the table
      {0, 9, 1, 0x01071602, false},  // no size cell
      {0, 1, 9, 0x01071604, true},   // state 1's cell missing: created, then stopped
  };
  // A fresh rig for each case keeps a control created by one case from hiding a refusal in the
  // next.
  for (const Case& c : cases) {
    ChoiceRig rig;
    rig.Prepare();
    ASSERT_TRUE(rig.RunWith(
        {{0x0716, {Imm(1), Imm(0), Imm(c.image), Imm(c.c0), Imm(c.c1), Imm(-1), Imm(-1), Imm(0), Imm(1)}}}));
    EXPECT_EQ(rig.ErrorCode(), c.code) << c.image << "/" << c.c0 << "/" << c.c1;
    EXPECT_EQ(rig.e().controlPanel.Get(1) != nullptr, c.created) << c.image << "/" << c.c0;
  }
}

// Operand order seen here: for 0722 it is slot, part 4, layer, position (5, 6), image, cell and
// mode. For 071D and 0721, an image of -1 accepts cells that do not exist.
TEST(ChoiceCommands, CellImageThumbCellsAndCellPartErrors) {
  struct Case {
    uint16_t op;
    std::initializer_list<Bytes> operands;
    uint32_t code;
  };
  const Case cases[] = {
      {0x071D, {Imm(0), Imm(1), Imm(0), Imm(2), Imm(0)}, 0},
      {0x071D, {Imm(0), Imm(1), Imm(1), Imm(2), Imm(0)}, 0x01071D00},
      {0x071D, {Imm(0), Imm(1), Imm(0), Imm(7), Imm(0)}, 0x01071D01},
      {0x071D, {Imm(0), Imm(1), Imm(-1), Imm(7), Imm(0)}, 0},  // no image
      {0x071E, {Imm(0), Imm(0), Imm(1), Imm(2), Imm(3), Imm(1), Imm(2), Imm(3), Imm(1), Imm(2), Imm(3)}, 0},
      {0x071E,
       {Imm(0), Imm(0), Imm(1), Imm(2), Imm(3), Imm(9), Imm(2), Imm(3), Imm(1), Imm(2), Imm(3)},
       0x01071E04},
      {0x071E,
       {Imm(0), Imm(1), Imm(1), Imm(2), Imm(3), Imm(1), Imm(2), Imm(3), Imm(1), Imm(2), Imm(3)},
       0x01071E00},
      {0x071E, {Imm(0), Imm(-1), Imm(9), Imm(9), Imm(9), Imm(9), Imm(9), Imm(9), Imm(9), Imm(9), Imm(9)}, 0},
      {0x0721, {Imm(0), Imm(0), Imm(1), Imm(-1), Imm(9), Imm(2), Imm(0)}, 0x01072103},
      {0x0721, {Imm(0), Imm(-1), Imm(1), Imm(2), Imm(3), Imm(3), Imm(0)}, 0},
      {0x0722, {Imm(0), Imm(4), Imm(0), Imm(5), Imm(6), Imm(0), Imm(2), Imm(1)}, 0},
      {0x0722, {Imm(0), Imm(4), Imm(0), Imm(5), Imm(6), Imm(1), Imm(2), Imm(1)}, 0x01072200},
      {0x0722, {Imm(0), Imm(4), Imm(0), Imm(5), Imm(6), Imm(0), Imm(8), Imm(1)}, 0x01072201},
      {0x0722, {Imm(0), Imm(4), Imm(0), Imm(5), Imm(6), Imm(0), Imm(-2), Imm(1)}, 0x01072202},
  };
  // Only the error code is checked in this loop. The effects are checked on the two rigs that
  // follow.
  for (const Case& c : cases) {
    ChoiceRig rig;
    rig.Prepare();
    ASSERT_TRUE(rig.RunWith({{c.op, c.operands}}));
    EXPECT_EQ(rig.ErrorCode(), c.code) << std::hex << c.op;
  }
  // The thumb's rectangles before a missing cell are set; a cell part is sized by its cell.
  ChoiceRig rig;
  rig.Prepare();
  // Slot 1 becomes a scroll bar (type 7). Its thumb cells 1, 2, 3 and then 9 should fill
  // rectangles 0 to 2 before the missing cell stops the operation.
  ASSERT_TRUE(rig.RunWith(
      {{0x0701, {Imm(1), Imm(7), Imm(0), Imm(0), Imm(0), Imm(16), Imm(100)}},
       {0x071E, {Imm(1), Imm(0), Imm(1), Imm(2), Imm(3), Imm(9), Imm(2), Imm(3), Imm(1), Imm(2), Imm(3)}}}));
  auto& bar = static_cast<CScrollBar&>(*rig.e().controlPanel.Get(1));
  // Thumb rectangles are source rectangles in the image. Cell 3 comes from (60, 90) and is 30 x
  // 15, giving (60, 90) to (90, 105).
  EXPECT_EQ(bar.thumbRects[2], (Rect{60, 90, 90, 105}));
  EXPECT_EQ(bar.thumbRects[3], Rect{});
  ChoiceRig part;
  part.Prepare();
  ASSERT_TRUE(part.RunWith({{0x0722, {Imm(0), Imm(4), Imm(0), Imm(5), Imm(6), Imm(0), Imm(2), Imm(1)}}}));
  const DecorationPart& d = part.e().controlPanel.Get(0)->parts[4];
  EXPECT_EQ(d.rect, (Rect{5, 6, 25, 16}));
  EXPECT_EQ(d.src, (Point{40, 60}));
  EXPECT_EQ(d.mode, 1);
}

// Going by the cases, the toggle becomes 2 (checked) when the mode it shows is on, and 1 when it
// is off. An `on` operand of 0 leaves it at 0.
TEST(ChoiceCommands, SkipAndAutoTogglesShowTheModeAsChecked) {
  struct Case {
    uint16_t op;
    int32_t on;
    bool skip, autoMode;
    int32_t enabled;
  };
  const Case cases[] = {
      {0x071A, 1, true, false, 2}, {0x071A, 1, false, true, 1}, {0x071A, 0, true, false, 0},
      {0x071B, 1, false, true, 2}, {0x071B, 1, true, false, 1},
  };
  for (const Case& c : cases) {
    ChoiceRig rig;
    rig.e().messageDisplay.skipMode = c.skip;
    rig.e().messageDisplay.autoMode = c.autoMode;
    ASSERT_TRUE(rig.RunWith({{c.op, {Imm(0), Imm(c.on)}}}));
    auto& t = static_cast<CToggleButton&>(*rig.e().controlPanel.Get(0));
    EXPECT_EQ(t.enabled, c.enabled) << std::hex << c.op << c.skip;
    // In every case, checked holds exactly when enabled is not 1. This matches the rule that
    // SetEnabled checks the toggle for any value but 1.
    EXPECT_EQ(t.checked, c.enabled != 1);
  }
}

TEST(ChoiceCommands, ChoiceWaitsInModeOneAndTheActionContinuesAtItsLabel) {
  ScriptRig rig;
  Snr snr;
  uint16_t picked = snr.NewLabel();
  snr.Op(0x0400, {U16(16)});
  snr.Op(0x0700, {Imm(2)});
  snr.Op(0x0701, {Imm(0), Imm(1), Imm(0), Imm(0), Imm(0), Imm(10), Imm(10)});
  // The call flag 0 makes the action a jump to the label, not a call.
  snr.Op(0x0702, {Imm(0), U16(picked), Imm(0)});
  snr.Op(0x0715, {Imm(3000)});
  snr.Set(1, 11);  // after a time-out
  snr.End();
  snr.Place(picked).Set(1, 22).End();
  rig.folder.AddFile("SNR", "TEST.SNR", snr.File());
  ASSERT_EQ(rig.Start("TEST.SNR"), 0);
  // Stepping is bounded at ten, so a script that never reaches the choice fails the assertion
  // instead of hanging.
  for (int i = 0; i < 10 && rig.e().gameMode != GameMode::kChoiceScreen; ++i) rig.s().Step(0);
  ASSERT_EQ(rig.e().gameMode.load(), GameMode::kChoiceScreen);
  // The time limit of 3000 ms is stored as an absolute deadline measured from the host clock.
  EXPECT_EQ(rig.e().controlPanel.deadline(), rig.host.TimeMs() + 3000);
  // The button fires: the script goes on at its label in mode 0.
  rig.e().controlPanel.Forward(0, [](CControl& c) { c.SetEnabled(1); });
  ASSERT_TRUE(rig.e().controlPanel.Get(0)->OnRelease());
  EXPECT_EQ(rig.e().gameMode.load(), GameMode::kScript);
  rig.Run();
  // The time-out path would have set 11, so 22 proves the label ran.
  EXPECT_EQ(rig.s().ints.Get(1), 22);
}

}  // namespace
}  // namespace velka::test

namespace velka::test {
namespace {

TEST(ChoiceCommands, ACallActionReturnsIntoTheWaitingChoiceWithoutItsTimeLimit) {
  ScriptRig rig;
  Snr snr;
  uint16_t called = snr.NewLabel();
  snr.Op(0x0400, {U16(16)});
  snr.Op(0x0700, {Imm(1)});
  snr.Op(0x0701, {Imm(0), Imm(1), Imm(0), Imm(0), Imm(0), Imm(10), Imm(10)});
  // Call flag 1 makes the action a call. The called code sets variable 2 and then runs 0006.
  snr.Op(0x0702, {Imm(0), U16(called), Imm(1)});
  snr.Op(0x0715, {Imm(3000)});
  snr.Set(1, 11);
  snr.End();
  snr.Place(called).Set(2, 5).Op(0x0006, {});
  rig.folder.AddFile("SNR", "TEST.SNR", snr.File());
  ASSERT_EQ(rig.Start("TEST.SNR"), 0);
  CControlPanel& panel = rig.e().controlPanel;
  for (int i = 0; i < 10 && rig.e().gameMode != GameMode::kChoiceScreen; ++i) rig.s().Step(0);
  ASSERT_NE(panel.deadline(), 0u);
  panel.Forward(0, [](CControl& c) { c.SetEnabled(1); });
  ASSERT_TRUE(panel.Get(0)->OnRelease());
  ASSERT_EQ(rig.e().gameMode.load(), GameMode::kScript);
  // Stepping stops as soon as the mode leaves kScript, so the assertions below see the state on
  // re-entry.
  for (int i = 0; i < 10 && rig.e().gameMode == GameMode::kScript; ++i) rig.s().Step(0);
  EXPECT_EQ(rig.s().ints.Get(2), 5);  // the call ran
  EXPECT_EQ(rig.e().gameMode.load(), GameMode::kChoiceScreen);
  EXPECT_EQ(panel.deadline(), 0u);    // entered again, without the limit
  EXPECT_EQ(rig.s().ints.Get(1), 0);  // still waiting before the instruction after 0715
  // The call depth back at 0 shows the call returned instead of leaving a frame under the
  // re-entered choice.
  EXPECT_EQ(rig.s().CallDepth(), 0);
}

}  // namespace
}  // namespace velka::test
