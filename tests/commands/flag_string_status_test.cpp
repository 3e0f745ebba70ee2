// Flag (0x03), string (0x0B), status (0x0F) and font (020A) commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include "engine/core/sjis.h"
#include "engine/graphics/font.h"
#include "engine/script/group0B_strings.h"
#include "tests/support/scenario.h"

namespace velka::test {
namespace {

// Renders the flags as a string of '0'/'1' with index 0 first, so "0000000000001111" means flags
// 12 to 15 are set.
std::string Bits(const FlagBits& f) {
  std::string s;
  for (size_t i = 0; i < f.count(); ++i) s += f.Get(static_cast<int64_t>(i)) ? '1' : '0';
  return s;
}

TEST(FlagCommands, RangesFailAtTheFirstIndexOutsideWithEarlierBitsChanged) {
  struct Case {
    uint16_t command;
    int32_t first, last;
    uint32_t code;
    const char* bits;
  };
  // Each case runs on 16 flags, so index 16 is the first outside the array; a failing range stops
  // with the code 0x01, the command and 00, after the in-range part has already changed.
  const Case cases[] = {
      {0x0304, 12, 20, 0x01030400, "0000000000001111"},
      {0x0305, 12, 20, 0x01030500, "1111111111110000"},
      {0x0306, 14, 20, 0x01030600, "1111111111111100"},
      {0x0304, 5, 3, 0, "0000000000000000"},  // first > last: nothing
      {0x0304, -1, 3, 0x01030400, "0000000000000000"},
  };
  for (const Case& c : cases) {
    ScriptRig run;
    Snr snr;
    snr.Op(0x0300, {U16(16)});
    // The other two commands change set bits, so all 16 flags are set first with 0304 0..15 to
    // make their effect visible.
    if (c.command != 0x0304) snr.Op(0x0304, {Imm(0), Imm(15)});
    snr.Op(c.command, {Imm(c.first), Imm(c.last)}).Op(0x0301, {Imm(0)}).End();
    ASSERT_TRUE(run.Run(snr));
    EXPECT_EQ(run.ErrorCode(), c.code) << std::hex << c.command;
    std::string expected = c.bits;
    if (c.code == 0) expected[0] = '1';  // the scenario went on to set flag 0
    EXPECT_EQ(Bits(run.s().flags), expected) << std::hex << c.command;
  }
}

// 0303 applied twice to flag 5 leaves it clear and once to flag 4 leaves it set, giving "00011000"
// with flag 3. Each label sets one variable, so the ints show how far the chain of jumps got.
TEST(FlagCommands, SingleBitsTestsAndTheirErrors) {
  ScriptRig run;
  Snr snr;
  uint16_t set = snr.NewLabel(), clear = snr.NewLabel(), outside = snr.NewLabel();
  snr.Op(0x0300, {U16(8)}).Op(0x0400, {U16(4)});
  snr.Op(0x0301, {Imm(3)}).Op(0x0303, {Imm(4)}).Op(0x0303, {Imm(5)}).Op(0x0303, {Imm(5)});
  snr.Op(0x0307, {Imm(3), U16(set)}).End();
  snr.Place(set).Set(0, 1).Op(0x0308, {Imm(5), U16(clear)}).End();
  snr.Place(clear).Set(1, 1).Op(0x0308, {Imm(100), U16(outside)}).End();
  // 0308 on index 100 still reached this label (var2 is 1), while 0302 on index 8, just past the 8
  // flags, stops the scenario before var3 is set.
  snr.Place(outside).Set(2, 1).Op(0x0302, {Imm(8)}).Set(3, 1).End();
  ASSERT_TRUE(run.Run(snr));
  EXPECT_EQ(run.ErrorCode(), 0x01030200u);
  EXPECT_EQ(Bits(run.s().flags), "00011000");
  EXPECT_EQ(run.s().ints.values(), (std::vector<int32_t>{1, 1, 1, 0}));
}

TEST(FlagCommands, CopiesHandleOverlapAndTheArrayEdges) {
  struct Case {
    int32_t src, dst, count;
    const char* bits;
  };
  // Start: 1101 0000 0000 0000
  const Case cases[] = {
      {0, 1, 4, "1110100000000000"},   // upward overlap
      {1, 0, 4, "1010000000000000"},   // downward overlap
      {0, 14, 4, "1101000000000011"},  // the destination runs off the end
      {-2, 0, 3, "0011000000000000"},  // the source starts outside: reads 0
      {0, 4, 0, "1101000000000000"},
  };
  for (const Case& c : cases) {
    ScriptRig run;
    Snr snr;
    // Sets flags 0, 1 and 3, giving the start pattern 1101 shown above.
    snr.Op(0x0300, {U16(16)}).Op(0x0301, {Imm(0)}).Op(0x0301, {Imm(1)}).Op(0x0301, {Imm(3)});
    // Worked upward case: source bits 0..3 are 1,1,0,1 and land on 1..4 with bit 0 kept, giving
    // 1,1,1,0,1. That matches a copy taken out before writing, not a bit-by-bit forward walk.
    snr.Op(0x0309, {Imm(c.src), Imm(c.dst), Imm(c.count)}).End();
    ASSERT_TRUE(run.Run(snr));
    EXPECT_EQ(run.ErrorCode(), 0u);
    EXPECT_EQ(Bits(run.s().flags), c.bits) << c.src << " -> " << c.dst << " x " << c.count;
  }
}

TEST(StringCommands, AssignResizeAndNamesFromTheNameList) {
  ScriptRig run;
  // The expected values show names counted from 1: entry 2 gives "Bob".
  ASSERT_EQ(run.e().nameList.Parse("Alice\nBob\n"), 0);
  Snr snr;
  snr.Op(0x0B00, {Imm(4)});
  snr.Op(0x0B03, {Imm(0), Str("hello")}).Op(0x0B03, {Imm(9), Str("lost")});
  snr.Op(0x0B04, {Imm(1), Str("[%s] %d%%"), Imm(2)});
  // A missing entry empties the whole string, not only the %s.
  snr.Op(0x0B04, {Imm(2), Str("x%sx"), Imm(7)});  // no such entry: ""
  snr.Op(0x0B03, {Imm(3), Str("before")}).End();
  ASSERT_TRUE(run.Run(snr));
  EXPECT_EQ(run.ErrorCode(), 0u);
  // "%d" stays literal and "%%" becomes one "%"; the assignment to index 9, past the four strings,
  // is dropped without an error.
  EXPECT_EQ(run.s().strs.values(), (std::vector<std::string>{"hello", "[Bob] %d%", "", "before"}));

  Snr resize;
  resize.Op(0x0B00, {Imm(2)}).End();
  ASSERT_TRUE(run.Run(resize));
  // Resizing to two leaves two empty strings rather than keeping "hello" and the formatted name.
  EXPECT_EQ(run.s().strs.values(), (std::vector<std::string>{"", ""}));

  Snr huge;
  huge.Op(0x0B00, {Imm(0x3FFFFFFF)}).End();
  ASSERT_TRUE(run.Run(huge));
  // A count of 0x3FFFFFFF is refused with the group's error code 0x010B0000.
  EXPECT_EQ(run.ErrorCode(), 0x010B0000u);
}

TEST(StringCommands, FormatWithStringTakesOnlyItsOneArgument) {
  struct Case {
    const char* format;
    const char* expected;
  };
  const Case cases[] = {
      {"%s", "Bob"},
      {"<%5s>", "<  Bob>"},
      {"<%-5s>", "<Bob  >"},
      {"<%.2s>", "<Bo>"},
      {"%s and %s", "Bob and "},
      {"100%%", "100%"},
      {"%d %x %n %p", "%d %x %n %p"},
      {"tail %", "tail %"},
      {"%99999s", "%99999s"},
  };
  // Only the first %s gets the argument, with width, '-' and precision honoured. Every other
  // conversion, a trailing lone '%' and the 99999 width come out unchanged.
  for (const Case& c : cases) EXPECT_EQ(FormatWithString(c.format, "Bob"), c.expected) << c.format;
}

TEST(StringCommands, VelkaSysHasNoNameCommand) {
  ScriptRig run(VelkaSysProfile());
  Snr snr;
  // Under this profile the scenario stops at 0B04, so the 0B03 after it never assigns string 1.
  snr.Op(0x0B00, {Imm(2)}).Op(0x0B04, {Imm(0), Str("%s"), Imm(1)}).Op(0x0B03, {Imm(1), Str("x")});
  snr.End();
  ASSERT_TRUE(run.Run(snr));
  EXPECT_EQ(run.s().strs.Get(1), "");
}

// 0B02 operands after the string-variable index and the image number.
Snr& DrawString(Snr& snr, uint16_t command, int32_t var, int32_t target, int32_t fontSlot) {
  // Every operand but the string variable, the image and the font slot is fixed, so the cases
  // differ only in those three.
  return snr.Op(command, {Imm(var), Imm(target), Imm(0), Imm(0), Imm(64), Imm(24), Imm(16), Imm(fontSlot),
                          Imm(255), Imm(255), Imm(255), Imm(0x3FFFFFFF), Imm(0), Imm(0), Imm(0), Imm(0)});
}

TEST(StringCommands, DrawStringVariablesAsTextAndRefuseMissingTargets) {
  ScriptRig run;
  run.e().images.SetCount(2);
  // Returns one past the rightmost column of image 1 whose first byte is nonzero, or 0 when
  // nothing was drawn.
  auto litColumns = [&]() {
    CImage* image = run.e().images.Get(1);
    int right = -1;
    for (int y = 0; y < image->height; ++y)
      for (int x = 0; x < image->width; ++x)
        if (image->pixels[y * image->pitch + x * 3] != 0) right = std::max(right, x);
    return right + 1;
  };
  std::string gothic = Utf8ToCp932("ＭＳ ゴシック");
  struct Case {
    int32_t fontSlot;
    int columns;  // lit columns end before this
  };
  // The font is in slot 3 only: slot 9 is clamped to 3, slot -2 to 0 (empty).
  for (Case c : {Case{3, 16}, Case{9, 16}, Case{-2, 0}}) {
    // The image is recreated blank for each case so pixels drawn by an earlier case cannot count.
    run.e().images.CreateBlank(1, 64, 24, GT_RGB);
    Snr snr;
    // The font goes only to slot 3, at size 16.
    snr.Op(0x020A, {Byte(3), Str(gothic), Imm(16), Imm(0), Imm(0), Imm(0), Imm(0)});
    snr.Op(0x0B00, {Imm(1)}).Op(0x0B03, {Imm(0), Str("AB")});
    DrawString(snr, 0x0B02, 0, 1, c.fontSlot).End();
    ASSERT_TRUE(run.Run(snr));
    EXPECT_EQ(run.ErrorCode(), 0u);
    int columns = litColumns();
    // For slot -2 the bound of 0 demands an untouched image; for the others "AB" must end within
    // 16 columns.
    EXPECT_LE(columns, c.columns) << c.fontSlot;
    EXPECT_GT(columns, c.columns - 6) << c.fontSlot;  // "B" is drawn up to near its advance
  }
  for (auto [command, target, code] :
       {std::tuple{0x0B02, 2, 0x010B0200u}, {0x0B02, -1, 0x010B0200u}, {0x0B01, 0, 0x010B0100u}}) {
    Snr snr;
    DrawString(snr, static_cast<uint16_t>(command), 0, target, 0).End();
    ASSERT_TRUE(run.Run(snr));
    EXPECT_EQ(run.ErrorCode(), code);
  }
}

// --- status rules ---

// Runs `body` on 240 integer variables prepared by `setup`.
IntVars RunStatus(const std::vector<std::pair<int, int>>& setup, const std::function<void(Snr&)>& body) {
  // Every variable in `setup` is assigned before `body`. EXPECT is used so the variables are still
  // returned, and checked, when the run fails.
  ScriptRig run;
  Snr snr;
  snr.Op(0x0400, {U16(240)});
  for (auto [i, v] : setup) snr.Set(i, v);
  body(snr);
  snr.End();
  EXPECT_TRUE(run.Run(snr));
  EXPECT_EQ(run.ErrorCode(), 0u);
  return run.s().ints;
}

// `check` set to 1 makes the command require ownership; the tests below treat var 184 as ownership
// of item 4, var 183 of item 3 and var 205 of item 5 in slot 2.
void Equip(Snr& snr, int slot, int item, int check) { snr.Op(0x0F04, {Imm(slot), Imm(item), Imm(check)}); }

TEST(StatusCommands, TwoHandedItemsFillBothHands) {
  // Hands 0 and 1 are vars 162 and 163; item 10 occupies both.
  IntVars v = RunStatus({}, [](Snr& s) { Equip(s, 0, 10, 0); });
  EXPECT_EQ(v.Get(162), 10);
  EXPECT_EQ(v.Get(163), 10);
  // Equipping a one-handed item in the other hand frees the two-handed one.
  v = RunStatus({}, [](Snr& s) {
    Equip(s, 0, 10, 0);
    Equip(s, 1, 5, 0);
  });
  EXPECT_EQ(v.Get(162), 0);
  EXPECT_EQ(v.Get(163), 5);
  // With the check the item must be owned.
  v = RunStatus({{184, 1}}, [](Snr& s) {
    Equip(s, 1, 4, 1);
    Equip(s, 0, 7, 1);
  });
  EXPECT_EQ(v.Get(162), 0);  // item 7 is not owned; item 4 (two-handed) was let go
  EXPECT_EQ(v.Get(163), 0);
  v = RunStatus({{184, 1}}, [](Snr& s) { Equip(s, 1, 4, 1); });
  EXPECT_EQ(v.Get(162), 4);
  EXPECT_EQ(v.Get(163), 4);
}

TEST(StatusCommands, ASingleOwnedItemCannotBeInBothHands) {
  // With one item 3 owned the second hand wins and the first is emptied; with two owned, both
  // hands keep it.
  IntVars v = RunStatus({{183, 1}}, [](Snr& s) {
    Equip(s, 0, 3, 1);
    Equip(s, 1, 3, 1);
  });
  EXPECT_EQ(v.Get(162), 0);
  EXPECT_EQ(v.Get(163), 3);
  v = RunStatus({{183, 2}}, [](Snr& s) {
    Equip(s, 0, 3, 1);
    Equip(s, 1, 3, 1);
  });
  EXPECT_EQ(v.Get(162), 3);
  EXPECT_EQ(v.Get(163), 3);
  // Without the check nothing is counted.
  v = RunStatus({}, [](Snr& s) {
    Equip(s, 0, 3, 0);
    Equip(s, 1, 3, 0);
  });
  EXPECT_EQ(v.Get(162), 3);
  EXPECT_EQ(v.Get(163), 3);
}

TEST(StatusCommands, OtherSlotsCheckRangeAndOwnership) {
  // Slots 2 and 3 are vars 164 and 165; slot 7 is ignored without an error.
  IntVars v = RunStatus({{205, 1}, {116, 0}}, [](Snr& s) {
    Equip(s, 2, 5, 1);
    Equip(s, 3, 6, 1);  // not owned
    Equip(s, 7, 1, 0);  // no such slot
  });
  EXPECT_EQ(v.Get(164), 5);
  EXPECT_EQ(v.Get(165), 0);
  // Items 11 in slot 2 and 21 in slot 0 are refused even without the check, while 6 in slot 3 is
  // accepted.
  v = RunStatus({}, [](Snr& s) {
    Equip(s, 2, 11, 0);
    Equip(s, 3, 6, 0);
    Equip(s, 0, 21, 0);
  });
  EXPECT_EQ(v.Get(164), 0);
  EXPECT_EQ(v.Get(165), 6);
  EXPECT_EQ(v.Get(162), 0);
}

TEST(StatusCommands, ReloadAndRecomputeTheDerivedValues) {
  IntVars v = RunStatus(
      {{162, 12}, {163, 14}, {164, 4}, {165, 6}, {150, 10}, {151, 20}, {154, 3}, {224, 99}, {225, 99}},
      [](Snr& s) { s.Op(0x0F03, {}); });
  // Bonuses: A[12] = 14, 0, -7, 0; A[14] = 0, 4, 0, -1; B[4] = 6, -7; C[6] = -4, 8.
  EXPECT_EQ(v.Get(171), 14);
  EXPECT_EQ(v.Get(173), -7);
  EXPECT_EQ(v.Get(176), 4);
  EXPECT_EQ(v.Get(178), -1);
  EXPECT_EQ(v.Get(179), 6);
  EXPECT_EQ(v.Get(180), -7);
  // Var 224 was 99 in the setup and is recomputed to 0.
  EXPECT_EQ(v.Get(224), 0);
  EXPECT_EQ(v.Get(232), -4);
  EXPECT_EQ(v.Get(233), 8);
  // The sums are written as their terms; 10, 20 and 3 are the setup values of vars 150, 151 and
  // 154.
  EXPECT_EQ(v.Get(166), -7 + 0 + 10 + 3);          // D1
  EXPECT_EQ(v.Get(167), 12 + 70 + 0);              // D2
  EXPECT_EQ(v.Get(168), 0 + 0 + 10 + 3 - 4);       // D3
  EXPECT_EQ(v.Get(169), 12 + 0 + 0);               // D4
  EXPECT_EQ(v.Get(153), -7 - 4 - 1 + 0 + 20 + 3);  // D5
  EXPECT_EQ(v.Get(170), 9 + 8 + 30 + 4 + 0);       // D6
}

TEST(StatusCommands, StoreAndLoadTheStatusBlock) {
  // 0F00 10 stores these 22 variables, in this order, to vars 10 to 31, and 0F01 10 loads them
  // back after they are zeroed.
  std::vector<int> block{162, 163, 164, 165, 166, 167, 168, 169, 153, 170, 171,
                         172, 173, 174, 175, 176, 177, 178, 179, 180, 232, 233};
  std::vector<std::pair<int, int>> setup;
  // Distinct values 500 + k make any misplaced slot show; for example var 171 at k = 10 must come
  // back as 510, also in var 20.
  for (size_t k = 0; k < block.size(); ++k) setup.push_back({block[k], 500 + static_cast<int>(k)});
  setup[0].second = 12;  // hand 0 holds a weapon: D1 and D2 are stored
  setup[1].second = 13;  // hand 1 does not: D3 and D4 are stored as 0
  IntVars v = RunStatus(setup, [&](Snr& s) {
    s.Op(0x0F00, {Imm(10)});
    for (int var : block) s.Set(var, 0);
    s.Op(0x0F01, {Imm(10)});
  });
  for (size_t k = 0; k < block.size(); ++k) {
    int32_t expected = setup[k].second;
    // k 6 and 7 are vars 168 and 169, stored as 0 because hand 1 holds item 13.
    if (k == 6 || k == 7) expected = 0;
    EXPECT_EQ(v.Get(10 + static_cast<int64_t>(k)), expected) << k;
    EXPECT_EQ(v.Get(block[k]), expected) << block[k];
  }
}

TEST(StatusCommands, VelkaSysHasNoStatusGroup) {
  ScriptRig run(VelkaSysProfile());
  Snr snr;
  // The scenario stops at 0F02 under this profile, so var 1 keeps 0.
  snr.Op(0x0400, {U16(240)}).Op(0x0F02, {}).Set(1, 1).End();
  ASSERT_TRUE(run.Run(snr));
  EXPECT_EQ(run.s().ints.Get(1), 0);
}

// --- the font command ---

TEST(FontCommand, ReplacesASlotAndReportsFailures) {
  ScriptRig run;
  std::string gothic = Utf8ToCp932("ＭＳ ゴシック");
  Snr snr;
  snr.Op(0x020A, {Byte(0), Str(gothic), Imm(16), Imm(2), Imm(0), Imm(0), Imm(0)});
  // The three trailing 1 operands give a CSmoothTextFont, as the check on slot 3 below shows; slot
  // 0, with them 0, is plain.
  snr.Op(0x020A, {Byte(3), Str(gothic), Imm(20), Imm(0), Imm(1), Imm(1), Imm(1)});
  snr.Op(0x020A, {Byte(1), Str(gothic), Imm(700), Imm(0), Imm(0), Imm(0), Imm(0)}).End();
  ASSERT_TRUE(run.Run(snr));
  EXPECT_EQ(run.ErrorCode(), 0u);
  CTextFont* plain = run.e().fonts.Get(0);
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->IsCreated());
  EXPECT_EQ(plain->size(), 16);
  EXPECT_EQ(plain->shadowOffset(), 2);
  EXPECT_EQ(dynamic_cast<CSmoothTextFont*>(plain), nullptr);
  ASSERT_NE(dynamic_cast<CSmoothTextFont*>(run.e().fonts.Get(3)), nullptr);
  // A size taller than the screen is a font like any other.
  ASSERT_NE(run.e().fonts.Get(1), nullptr);
  EXPECT_TRUE(run.e().fonts.Get(1)->IsCreated());
  EXPECT_EQ(run.e().fonts.Get(1)->size(), 700);
  // Slot 2 was never given a font and stays null.
  EXPECT_EQ(run.e().fonts.Get(2), nullptr);

  struct Case {
    uint8_t slot;
    int32_t size;
    uint32_t code;
  };
  // Slots 4 and 255 fail with the slot error 0x01020A04, size 0 with 0x01020A01. The engine, and
  // so its fonts, persist across these runs on the same rig.
  for (Case c : {Case{4, 16, 0x01020A04}, Case{255, 16, 0x01020A04}, Case{0, 0, 0x01020A01}}) {
    Snr bad;
    bad.Op(0x020A, {Byte(c.slot), Str(gothic), Imm(c.size), Imm(0), Imm(0), Imm(0), Imm(0)});
    bad.Op(0x0400, {U16(1)}).End();
    ASSERT_TRUE(run.Run(bad));
    EXPECT_EQ(run.ErrorCode(), c.code);
    EXPECT_EQ(run.s().ints.count(), 0u);  // the scenario stopped at the font command
  }
  // The failed font replaced the old one and stays released.
  ASSERT_NE(run.e().fonts.Get(0), nullptr);
  EXPECT_FALSE(run.e().fonts.Get(0)->IsCreated());
}

}  // namespace
}  // namespace velka::test
