// The control panel: slots, the wait's frames (time limit, keys, right
// button, wheel, hover, press, release), saved states and the save block.
#include <fstream>
#include <iterator>
#include <numeric>

#include "engine/core/byte_io.h"
#include "tests/controls/controls_fixture.h"

namespace velka {
namespace {

using testing_controls::ControlTest;

// Values stored into the fixture's keys table: kDown marks a key as held and kPressedBit as newly
// pressed. The tests below use key 1 as the button that presses controls and key 2 as the right
// button.
constexpr uint16_t kDown = 0x8000, kPressedBit = 1;

// Adds two helpers to ControlTest. The tests drive and read ControlTest's Env, cursor, keys,
// clock, wheel, vars, entered and Pixel members.
class PanelTest : public ControlTest {
 protected:
  // Two image buttons side by side in layer 0: slot 0 at (0,0)-(50,50) with
  // action entry 10, slot 1 at (100,0)-(150,50) with entry 11.
  void Build(CControlPanel& p) {
    // Four slots, so slots 2 and 3 stay empty for tests that create their own controls there.
    ASSERT_TRUE(p.Init(4));
    for (int i = 0; i < 2; ++i) {
      // For i = 1 the rectangle is {100, 0, 150, 50}, so the strip between x = 50 and x = 100
      // belongs to no control.
      ASSERT_TRUE(p.CreateControl(i, kImageButton, 0, Rect{100 * i, 0, 100 * i + 50, 50}));
      p.Forward(i, [&](CControl& c) {
        // Each of the four states s gets image s, which the tests read back as kColours[s]: 0
        // normal, 1 hover, 2 pressed, 3 disabled.
        for (int s = 0; s < 4; ++s) c.SetImage(s, s, Point{}, false);
        // Enabled value 1; the tests use 0 for a disabled control and 2 for a checked toggle.
        c.SetEnabled(1);
      });
      // Entries 10 and 11 let a test tell from entered which slot fired.
      p.SetControlAction(i, "A.SNR", 10 + i, 0);
    }
  }
  std::vector<uint8_t> SaveOf(const CControlPanel& p) {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    p.Save(w);
    // Checks that SaveSize predicts exactly what Save writes, so every test that calls SaveOf also
    // checks the size.
    EXPECT_EQ(out.size(), p.SaveSize());
    return out;
  }
};

TEST_F(PanelTest, BadSlotsAreRefusedAndChangeNothing) {
  CControlPanel p(Env());
  // Negative counts and counts above kMaxSlots are refused.
  EXPECT_FALSE(p.Init(-1));
  EXPECT_FALSE(p.Init(CControlPanel::kMaxSlots + 1));
  ASSERT_TRUE(p.Init(2));
  // Slot indices run from 0 to count - 1, so 2 is already out of range.
  EXPECT_FALSE(p.CreateControl(2, kImageButton, 0, Rect{}));
  EXPECT_FALSE(p.CreateControl(-1, kImageButton, 0, Rect{}));
  EXPECT_TRUE(p.CreateControl(0, 5, 0, Rect{}));  // type 5 leaves the slot empty
  EXPECT_EQ(p.Get(0), nullptr);
  // Forward reports false for an empty slot instead of running the callback.
  EXPECT_FALSE(p.Forward(0, [](CControl&) {}));
  EXPECT_FALSE(p.SetControlAction(2, "A.SNR", 1, 0));
  EXPECT_FALSE(p.SetControlAction(-2, "A.SNR", 1, 0));
  // Slot -1 stands for the cancel action; -2 and anything below it are refused.
  EXPECT_TRUE(p.SetControlAction(-1, "A.SNR", 1, 0));
  EXPECT_EQ(p.cancelAction().entry, 1);
  // Key codes outside 0..255 are dropped, so every map entry keeps -2, the value for a key mapped
  // to nothing.
  p.SetKey(256, 0);
  p.SetKey(-1, 0);
  for (int k = 0; k < 256; ++k) EXPECT_EQ(p.keyMap(k), -2);
}

TEST_F(PanelTest, ClickOnAButtonFiresOnRelease) {
  CControlPanel p(Env());
  Build(p);
  cursor = {120, 10};
  // An argument of -1 means no time limit. Enter finds the control under the cursor at once, so
  // slot 1 is hovered before any Update.
  p.Enter(-1);
  EXPECT_EQ(p.hovered(), 1);
  EXPECT_EQ(p.hoverState(), 1);
  EXPECT_EQ(Pixel(120, 10), kColours[1] & 0xFFFFFF);  // hover look
  EXPECT_EQ(Pixel(20, 10), kColours[0] & 0xFFFFFF);
  keys[1] = kDown | kPressedBit;
  // Pressing only changes the look to state 2; Update returns false because no action has run.
  EXPECT_FALSE(p.Update());
  EXPECT_EQ(p.hoverState(), 2);
  EXPECT_EQ(Pixel(120, 10), kColours[2] & 0xFFFFFF);
  keys[1] = 0;
  // Releasing over the control that took the press runs its action, and Update returns true.
  EXPECT_TRUE(p.Update());
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_EQ(entered[0].entry, 11);
}

TEST_F(PanelTest, PressOnOneReleaseOnAnotherFiresNothing) {
  CControlPanel p(Env());
  Build(p);
  cursor = {20, 10};
  p.Enter(-1);
  // kDown alone, without kPressedBit, is enough to start a press here.
  keys[1] = kDown;
  EXPECT_FALSE(p.Update());
  EXPECT_EQ(p.hoverState(), 2);
  cursor = {120, 10};
  EXPECT_FALSE(p.Update());  // held over the other: the first looks normal again
  EXPECT_EQ(p.hoverState(), 0);
  EXPECT_EQ(Pixel(20, 10), kColours[0] & 0xFFFFFF);
  keys[1] = 0;
  // The press started on slot 0, so releasing over slot 1 runs nothing.
  EXPECT_FALSE(p.Update());
  EXPECT_TRUE(entered.empty());
  EXPECT_EQ(p.hovered(), 1);  // the one under the mouse is now hovered
  EXPECT_EQ(Pixel(120, 10), kColours[1] & 0xFFFFFF);
}

TEST_F(PanelTest, TimeLimitEndsTheWaitAcrossTheClocksWrap) {
  for (uint32_t start : {1000u, 0xFFFFF000u}) {
    CControlPanel p(Env());
    Build(p);
    // The fixture is shared by both passes, so the count of ended waits is reset each time.
    endedWaits = 0;
    clock = start;
    // A 3000-tick limit, counted from the clock's value at Enter.
    p.Enter(3000);
    clock = start + 2999;
    EXPECT_FALSE(p.Update()) << start;
    // An elapsed time equal to the limit does not end the wait; only 3001 ticks does, so the
    // comparison is strictly greater.
    clock = start + 3000;
    EXPECT_FALSE(p.Update()) << start;
    clock = start + 3001;
    EXPECT_TRUE(p.Update()) << start;
    EXPECT_EQ(endedWaits, 1);
    EXPECT_TRUE(entered.empty());
  }
  CControlPanel p(Env());
  Build(p);
  p.Enter(-1);
  // With no limit the deadline stays 0, and even a jump of 100000 ticks ends nothing.
  EXPECT_EQ(p.deadline(), 0u);
  clock += 100000;
  EXPECT_FALSE(p.Update());
}

TEST_F(PanelTest, KeysMappedToCancelToNothingAndToAControl) {
  CControlPanel p(Env());
  Build(p);
  // Key 27 goes to the cancel action (-1), key 32 to nothing (-2) and key 13 to slot 1.
  p.SetKey(27, -1);
  p.SetKey(32, -2);
  p.SetKey(13, 1);
  p.Enter(-1);
  keys[32] = kDown | kPressedBit;
  EXPECT_FALSE(p.Update());  // mapped to nothing
  keys[27] = kDown | kPressedBit;
  // The keys stay set in the fixture, so the next Update sees them pressed again.
  EXPECT_FALSE(p.Update());  // no cancel action yet
  p.SetControlAction(-1, "C.SNR", 4, 1);
  // Once the cancel action exists, the same key runs it, and its call flag 1 reaches entered.
  EXPECT_TRUE(p.Update());
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_EQ(entered[0].file, "C.SNR");
  EXPECT_EQ(entered[0].call, 1);
  keys[27] = keys[32] = 0;
  keys[13] = kDown | kPressedBit;
  // A key mapped to a control runs that control's action (entry 11) without any use of the mouse.
  EXPECT_TRUE(p.Update());
  ASSERT_EQ(entered.size(), 2u);
  EXPECT_EQ(entered[1].entry, 11);
  // A disabled control ignores its key.
  p.Forward(1, [](CControl& c) { c.SetEnabled(0); });
  EXPECT_FALSE(p.Update());
  EXPECT_EQ(entered.size(), 2u);
}

TEST_F(PanelTest, RightButtonReleaseRunsTheCancelAction) {
  CControlPanel p(Env());
  Build(p);
  p.SetControlAction(-1, "C.SNR", 4, 0);
  p.Enter(-1);
  keys[2] = kDown;
  // Pressing the right button alone does nothing; the release runs the cancel action.
  EXPECT_FALSE(p.Update());
  keys[2] = 0;
  EXPECT_TRUE(p.Update());
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_EQ(entered[0].entry, 4);
  EXPECT_FALSE(p.Update());  // once
}

TEST_F(PanelTest, WheelSetsItsVariableAboveZeroAndRunsItsAction) {
  CControlPanel p(Env());
  Build(p);
  p.SetWheelAction(5, "W.SNR", 2, 0);
  p.Enter(-1);
  // A wheel movement of -2 waits in the fixture.
  wheel = -2;
  EXPECT_FALSE(p.Update());  // wheel handling off
  p.SetWheelEnabled(true);
  // The wheel value is written unchanged into variable 5, and the wheel action runs.
  EXPECT_TRUE(p.Update());
  EXPECT_EQ(vars[5], -2);
  EXPECT_EQ(entered.size(), 1u);
  p.SetWheelAction(0, "W.SNR", 2, 0);  // variable 0 is not written
  vars.clear();
  EXPECT_TRUE(p.Update());
  EXPECT_EQ(vars.count(0), 0u);
  p.SetWheelAction(5, "W.SNR", 2, 7);  // a bad call flag clears the entry
  EXPECT_FALSE(p.Update());
  // Clearing the entry leaves wheel handling switched on.
  EXPECT_TRUE(p.wheelEnabled());
}

TEST_F(PanelTest, HitsCompareTheLayerStorageSlotAndSkipDisabledControls) {
  CControlPanel p(Env());
  Build(p);
  CWindow& top = *windows.GetWindow(1);
  // Window 1 is made to cover the 400x300 area and shown, so it lies above layer 0 at the cursor.
  ASSERT_EQ(top.Create(0, 0, 400, 300), 0);
  top.SetVisible(true);
  // A control in layer 1 at the same place wins.
  p.CreateControl(2, kImageButton, 1, Rect{0, 0, 50, 50});
  // Enabled so that the hit test does not skip it.
  p.Forward(2, [](CControl& c) { c.SetEnabled(1); });
  cursor = {10, 10};
  p.Enter(-1);
  EXPECT_EQ(p.hovered(), 2);
  // After a swap the top layer is storage slot 0, which the hit compares with
  // the layer ids: the control of layer id 0 answers, though layer id 0 now
  // shows storage slot 1 at the bottom.
  windows.Swap(0, 1, false);
  p.Enter(-1);
  EXPECT_EQ(p.hovered(), 0);
  // With slot 2 disabled and, after swapping back, layer 1 hidden, the hit falls through to slot
  // 0.
  p.Forward(2, [](CControl& c) { c.SetEnabled(0); });
  windows.Swap(0, 1, false);
  top.SetVisible(false);
  p.Enter(-1);
  EXPECT_EQ(p.hovered(), 0);
}

TEST_F(PanelTest, HoveredNeverOutlivesItsControl) {
  CControlPanel p(Env());
  Build(p);
  cursor = {20, 10};
  p.Enter(-1);
  ASSERT_EQ(p.hovered(), 0);
  // Deleting the hovered control clears hovered, so the next Update has nothing to act on.
  p.DeleteControl(0);
  EXPECT_EQ(p.hovered(), -1);
  EXPECT_FALSE(p.Update());
  p.Enter(-1);
  cursor = {120, 10};
  EXPECT_FALSE(p.Update());
  EXPECT_EQ(p.hovered(), 1);
  // The range takes in slot 1, the hovered one, so hovered is cleared again and the press below
  // hits nothing.
  p.DeleteRange(0, 3);
  EXPECT_EQ(p.hovered(), -1);
  keys[1] = kDown;
  EXPECT_FALSE(p.Update());
}

TEST_F(PanelTest, SaveStateAndRestoreStateBringEverythingBack) {
  CControlPanel p(Env());
  Build(p);
  // A toggle button at x 200..250, clear of the two image buttons.
  p.CreateControl(2, kToggleButton, 0, Rect{200, 0, 250, 50});
  p.Forward(2, [](CControl& c) { c.SetEnabled(2); });  // checked
  p.Forward(1, [](CControl& c) { c.SetEnabled(0); });
  p.SetControlAction(-1, "C.SNR", 4, 0);
  p.SetWheelAction(6, "W.SNR", 3, 1);
  p.SetWheelEnabled(true);
  // SaveState keeps the settings in row 0. It then disables every control and clears the cancel
  // action, the wheel action, the wheel variable (to -1) and the wheel switch.
  p.SaveState(0);
  EXPECT_EQ(p.Get(0)->enabled, 0);
  EXPECT_EQ(p.Get(2)->enabled, 0);
  EXPECT_FALSE(p.cancelAction().Exists());
  EXPECT_FALSE(p.wheelAction().Exists());
  EXPECT_EQ(p.wheelVariable(), -1);
  EXPECT_FALSE(p.wheelEnabled());
  p.Enter(-1);
  EXPECT_EQ(Pixel(20, 10), kColours[3] & 0xFFFFFF);  // disabled look
  // Restoring puts back each control's own value, 0 and 2 included, along with the panel's actions
  // and wheel settings, and then repaints.
  p.RestoreState(0);
  EXPECT_EQ(p.Get(0)->enabled, 1);
  EXPECT_EQ(p.Get(1)->enabled, 0);
  EXPECT_EQ(p.Get(2)->enabled, 2);
  EXPECT_TRUE(static_cast<CToggleButton*>(p.Get(2))->checked);
  EXPECT_EQ(p.cancelAction().entry, 4);
  EXPECT_EQ(p.wheelAction().entry, 3);
  EXPECT_EQ(p.wheelVariable(), 6);
  EXPECT_TRUE(p.wheelEnabled());
  EXPECT_EQ(Pixel(20, 10), kColours[0] & 0xFFFFFF);  // repainted
  EXPECT_EQ(Pixel(120, 10), kColours[3] & 0xFFFFFF);
  p.SaveState(4);  // no such row
  // The refused row leaves the controls as they were.
  EXPECT_EQ(p.Get(0)->enabled, 1);
}

// One control of every kind, with everything set.
void Populate(CControlPanel& p) {
  // Seven slots, one for each entry of types.
  ASSERT_TRUE(p.Init(7));
  // Slot 5 gets -1 and is skipped, so the block keeps an empty slot. As the tests below cast them,
  // slot 0 is a text button and slot 6, of type 7, is a scroll bar.
  const int32_t types[] = {0, 1, 2, 3, 4, -1, 7};
  for (int i = 0; i < 7; ++i) {
    if (types[i] < 0) continue;
    // Layer and rectangle both depend on i, so no two records are alike.
    p.CreateControl(i, types[i], i, Rect{i, 2 * i, 10 + i, 20 + i});
    // The call flag i & 1 alternates between 0 and 1 over the slots.
    p.SetControlAction(i, "MENU.SNR", i, i & 1);
    p.Forward(i, [&](CControl& c) {
      c.SetEnabled(1);
      c.SetText("Start");
      c.SetTextStyle(1, 2, 0xFF112233, 0xFF445566, true);
      c.SetImage(1, 3, Point{4, 5}, true);
      c.SetPart(i, DecorationPart{0, Rect{1, 2, 3, 4}, 2, Point{6, 7}, 1});
      c.SetVariable(12);
      c.SetMaximum(100);
      c.SetValue(30);
      c.SetThumbImage(2, true);
      c.SetThumbRect(4, Rect{1, 2, 9, 12});
      c.SetPage(10);
    });
  }
  p.SetControlAction(-1, "CANCEL.SNR", 9, 1);
  p.SetWheelAction(8, "WHEEL.SNR", 3, 0);
  p.SetWheelEnabled(true);
}

TEST_F(PanelTest, SaveBlockSizesOfBothProgramsAndItsHeader) {
  for (bool parts : {true, false}) {
    // Env(parts) picks one of the two programs. Each record's shared part takes base bytes: 920
    // with parts, 80 without.
    CControlPanel p(Env(parts));
    Populate(p);
    const uint32_t base = parts ? 920 : 80;
    // A 48-byte header, then one record per slot: base plus 168 for slots 0 and 6, plus 52 for
    // slots 1 and 2, plus 56 for slot 3 and plus 64 for slot 4, with 4 bytes for empty slot 5.
    // Without parts this is 48 + 248 + 264 + 136 + 144 + 4 + 248 = 1092.
    const uint32_t expected =
        48 + (base + 168) + (base + 52) * 2 + (base + 56) + (base + 64) + 4 + (base + 168);
    EXPECT_EQ(p.SaveSize(), expected) << parts;
    std::vector<uint8_t> b = SaveOf(p);
    // Header layout: count at 0; the cancel file in 12 bytes at 4, its entry at 16 and its call at
    // 20; the wheel file at 24 and its entry at 36; 16-bit call and enable flags at 40 and 42; the
    // wheel variable at 44. The first record's type starts at 48.
    EXPECT_EQ(LoadLe32(&b[0]), 7u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[4])), "CANCEL.SNR");
    EXPECT_EQ(LoadLe32(&b[16]), 9u);
    EXPECT_EQ(LoadLe32(&b[20]), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[24])), "WHEEL.SNR");
    EXPECT_EQ(LoadLe32(&b[36]), 3u);
    EXPECT_EQ(LoadLe16(&b[40]), 0u);
    EXPECT_EQ(LoadLe16(&b[42]), 1u);
    EXPECT_EQ(LoadLe32(&b[44]), 8u);
    EXPECT_EQ(LoadLe32(&b[48]), 0u);  // slot 0: a text button
  }
}

TEST_F(PanelTest, SaveBlockRoundTripKeepsEmptySlotsAndEveryField) {
  for (bool parts : {true, false}) {
    CControlPanel p(Env(parts));
    Populate(p);
    std::vector<uint8_t> b = SaveOf(p);
    CControlPanel q(Env(parts));
    ByteReader r(b);
    ASSERT_TRUE(q.Load(r));
    // Load consumes exactly the whole block.
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(q.count(), 7);
    EXPECT_EQ(q.Get(5), nullptr);  // the empty slot stays empty
    // Saving the loaded panel gives the same bytes, which covers every field, not just the ones
    // checked below.
    EXPECT_EQ(SaveOf(q), b);
    auto& t = static_cast<CTextButton&>(*q.Get(0));
    EXPECT_EQ(t.text, "Start");
    EXPECT_EQ(t.invert[2], 1);
    auto& bar = static_cast<CScrollBar&>(*q.Get(6));
    EXPECT_EQ(bar.position, 30);
    // Populate never sets thumbLength, so the loaded bar must work out the same value as the
    // original.
    EXPECT_EQ(bar.thumbLength, static_cast<CScrollBar&>(*p.Get(6)).thumbLength);
    EXPECT_EQ(q.wheelAction().entry, 3);
  }
}

TEST_F(PanelTest, DamagedBlocksFailAndChangeNothing) {
  CControlPanel p(Env());
  Populate(p);
  const std::vector<uint8_t> good = SaveOf(p);
  CControlPanel q(Env());
  // q holds other contents, so a partial load would show up in its save block.
  Build(q);
  const std::vector<uint8_t> before = SaveOf(q);
  auto expectRefused = [&](const std::vector<uint8_t>& b, const char* what) {
    ByteReader r(b);
    EXPECT_FALSE(q.Load(r)) << what;
    // A refused load must leave q's state untouched, which is checked through its save block.
    EXPECT_EQ(SaveOf(q), before) << what;
  };
  // Every 37th prefix length from 0 up, each one shorter than the whole block.
  for (size_t n = 0; n < good.size(); n += 37) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    expectRefused(cut, "cut short");
  }
  auto patched = [&](size_t off, uint32_t v) {
    std::vector<uint8_t> b = good;
    StoreLe32(&b[off], v);
    return b;
  };
  // Offset 48 is slot 0's type word. Type 5 is accepted by CreateControl, which then creates
  // nothing, yet it is refused in a record.
  expectRefused(patched(48, 5), "type 5 in a record");
  expectRefused(patched(48, 99), "unknown type");
  expectRefused(patched(0, 0x7FFFFFFF), "count beyond the block");
  expectRefused(patched(0, 0xFFFFFFFF), "negative count");
  // Offsets 48 + 4k are the 32-bit words of slot 0's record: word 6 holds enabled, word 12 the
  // first part and word 2 a rectangle value.
  expectRefused(patched(48 + 6 * 4, 7), "enabled out of range");
  expectRefused(patched(48 + 12 * 4, 24), "first part beyond 23");
  expectRefused(patched(48 + 2 * 4, 0x7FFFFFFF), "a rectangle wider than any layer");
  expectRefused(patched(48 + 2 * 4, 20), "a reversed rectangle");
  std::vector<uint8_t> wheelOn = good;
  // The wheel enable flag is 16 bits wide at offset 42, and only the values 0 and 1 load.
  StoreLe16(&wheelOn[42], 2);
  expectRefused(wheelOn, "wheel flag out of range");
}

}  // namespace
}  // namespace velka

namespace velka {
namespace {

// The fuzz seeds are blocks written by hand from the layout: both load whole.
TEST_F(PanelTest, HandWrittenBlocksOfBothProgramsLoad) {
  // Each seed's first byte picks the program, with 0 meaning the program with parts; the rest of
  // the file is the block.
  for (const char* seed : {"parts", "hover"}) {
    std::ifstream in(std::string(VELKA_SOURCE_DIR) + "/fuzz/corpus/control_panel_block/" + seed,
                     std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(b.size(), 1u) << seed;
    CControlPanel p(Env(b[0] == 0));
    ByteReader r(std::span<const uint8_t>(b).subspan(1));
    ASSERT_TRUE(p.Load(r)) << seed;
    EXPECT_TRUE(r.AtEnd()) << seed;
    EXPECT_EQ(p.count(), 3);
    // Both seeds give three slots, MENU.SNR as the cancel file, and a scroll bar in slot 2 with
    // page 10.
    EXPECT_EQ(p.cancelAction().file, "MENU.SNR");
    ASSERT_NE(p.Get(2), nullptr);
    EXPECT_EQ(static_cast<CScrollBar*>(p.Get(2))->page, 10);
  }
}

}  // namespace
}  // namespace velka
