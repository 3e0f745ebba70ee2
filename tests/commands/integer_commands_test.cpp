// Integer-variable commands (group 0x04).
#include <gtest/gtest.h>

#include <climits>

#include "engine/script/group04_integers.h"
#include "tests/support/scenario.h"

namespace velka::test {
namespace {

enum Op : uint8_t { kAdd = 0, kSub = 1, kMul = 2, kDiv = 3, kRem = 4 };

struct Term {
  uint8_t op;
  Bytes value;
};

// 0404 var[target] = terms, closed by the end byte 0xFF.
Snr& Expr(Snr& snr, uint16_t target, std::initializer_list<Term> terms) {
  Bytes ops = U16(target);
  for (const Term& t : terms) {
    ops.push_back(t.op);
    ops.insert(ops.end(), t.value.begin(), t.value.end());
  }
  ops.push_back(0xFF);
  return snr.Op(0x0404, {ops});
}

// The interpreter runs well-formed 0402, 0404 and 0407 from decoded records,
// and through their handlers while any of the three has another handler. A
// wrapper installed for 0402 sends every instance to the handlers, so a test
// can check both paths.
bool ForwardIncrement(Engine& e, CScript& s) { return IntIncrement(e, s); }

bool RunVia(ScriptRig& run, const Snr& snr, bool handlers) {
  if (!handlers) return run.Run(snr);
  run.folder.AddFile("SNR", "TEST.SNR", snr.File());
  run.s().InstallHandlers();
  run.s().handlers().Set(0x0402, ForwardIncrement);
  if (run.Start("TEST.SNR") != 0) return false;
  for (int i = 0; i < 10000; ++i)
    if (run.s().Step(0)) return true;
  return false;
}

TEST(IntegerCommands, ExpressionsBindProductsTighterAndWrapAt32Bits) {
  struct Case {
    const char* name;
    std::initializer_list<Term> terms;
    int32_t expected;
  };
  const Case cases[] = {
      {"2 + 3 * 4 - 5", {{kAdd, Imm(2)}, {kAdd, Imm(3)}, {kMul, Imm(4)}, {kSub, Imm(5)}}, 9},
      {"7 / 0", {{kAdd, Imm(7)}, {kDiv, Imm(0)}}, 0},
      {"7 / 2 + 1", {{kAdd, Imm(7)}, {kDiv, Imm(2)}, {kAdd, Imm(1)}}, 4},
      {"2 * 3 + 4 * 5", {{kAdd, Imm(2)}, {kMul, Imm(3)}, {kAdd, Imm(4)}, {kMul, Imm(5)}}, 26},
      {"1 + 7 rem 0", {{kAdd, Imm(1)}, {kAdd, Imm(7)}, {kRem, Imm(0)}}, 1},
      {"-7 rem 3", {{kAdd, Imm(-7)}, {kRem, Imm(3)}}, -1},
      {"-7 / 2", {{kAdd, Imm(-7)}, {kDiv, Imm(2)}}, -3},
      {"(2^30 - 1) * 4 wraps", {{kAdd, Imm(0x3FFFFFFF)}, {kMul, Imm(4)}}, -4},
      {"INT_MIN / -1 wraps", {{kAdd, Var(1)}, {kDiv, Imm(-1)}}, INT_MIN},
      {"INT_MIN - 1 wraps", {{kAdd, Var(1)}, {kSub, Imm(1)}}, INT_MAX},
      {"INT_MIN rem -1", {{kAdd, Var(1)}, {kRem, Imm(-1)}}, 0},
  };
  for (bool handlers : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(handlers ? "through the handlers" : "through decoded records");
      ScriptRig run;
      Snr snr;
      snr.Op(0x0400, {U16(8)});
      // var 1 = -2^30 * 2 = INT_MIN (immediates stop at -2^30).
      Expr(snr, 1, {{kAdd, Imm(-0x40000000)}, {kMul, Imm(2)}});
      Expr(snr, 2, c.terms).End();
      ASSERT_TRUE(RunVia(run, snr, handlers)) << c.name;
      EXPECT_EQ(run.ErrorCode(), 0u) << c.name;
      EXPECT_EQ(run.s().ints.Get(1), INT_MIN);
      EXPECT_EQ(run.s().ints.Get(2), c.expected) << c.name;
    }
}

TEST(IntegerCommands, ConditionsJoinTestsWithAndAndSkipTheRestWhenFalse) {
  Snr snr;
  uint16_t target = snr.NewLabel();
  snr.Op(0x0400, {U16(10)}).Set(0, 3);
  // var0 < 5 AND var0 != 0 then assign var1 = 11.
  snr.Op(0x0407, {Var(0), Byte(1), Imm(5), Byte(2), Var(0), Byte(5), Imm(0), Byte(1), U16(1), Imm(11)});
  // var0 > 5 (false) AND ... then assign var2 = 22: skipped whole.
  snr.Op(0x0407, {Var(0), Byte(3), Imm(5), Byte(2), Var(0), Byte(0), Imm(3), Byte(1), U16(2), Imm(22)});
  // A true test followed by a false one: no assignment.
  snr.Op(0x0407, {Var(0), Byte(0), Imm(3), Byte(7), Var(0), Byte(4), Imm(4), Byte(1), U16(3), Imm(33)});
  // An unknown comparison is false.
  snr.Op(0x0407, {Var(0), Byte(6), Imm(3), Byte(1), U16(4), Imm(44)});
  // Action 0xFF does nothing.
  snr.Op(0x0407, {Var(0), Byte(2), Imm(3), Byte(0xFF)});
  snr.Set(5, 55);
  // var0 < 5 AND var0 != 0 then jump: var6 is never set.
  snr.Op(0x0407, {Var(0), Byte(1), Imm(5), Byte(2), Var(0), Byte(5), Imm(0), Byte(0), U16(target)});
  snr.Set(6, 66).End();
  snr.Place(target).Set(7, 77).End();
  for (bool handlers : {false, true}) {
    SCOPED_TRACE(handlers ? "through the handlers" : "through decoded records");
    ScriptRig run;
    ASSERT_TRUE(RunVia(run, snr, handlers));
    EXPECT_EQ(run.ErrorCode(), 0u);
    const IntVars& v = run.s().ints;
    EXPECT_EQ(v.Get(1), 11);
    EXPECT_EQ(v.Get(2), 0);
    EXPECT_EQ(v.Get(3), 0);
    EXPECT_EQ(v.Get(4), 0);
    EXPECT_EQ(v.Get(5), 55);
    EXPECT_EQ(v.Get(6), 0);
    EXPECT_EQ(v.Get(7), 77);
  }
}

// A malformed 0404 or 0407 stops the scenario with the command's own error
// (FF: operands past the instruction, FE: a label not in the table) and
// assigns nothing, also inside a run-on loop.
TEST(IntegerCommands, MalformedExpressionsAndConditionsStopAndAssignNothing) {
  struct Case {
    const char* name;
    uint16_t opcode;
    std::initializer_list<Bytes> operands;
    uint32_t error;
  };
  const Case cases[] = {
      {"calc: a term's value cut short", 0x0404, {U16(1), Byte(0), Imm(5), Byte(2), U16(3)}, 0x010404FFu},
      {"calc: the target cut short", 0x0404, {Byte(1)}, 0x010404FFu},
      {"if: no action byte", 0x0407, {Imm(0), Byte(0), Imm(0)}, 0x010407FFu},
      {"if: the assigned value cut short",
       0x0407,
       {Imm(0), Byte(0), Imm(0), Byte(1), U16(1), U16(9)},
       0x010407FFu},
      {"if: the second test cut short", 0x0407, {Imm(0), Byte(0), Imm(0), Byte(2), Imm(0)}, 0x010407FFu},
      {"if: a label beyond the table", 0x0407, {Imm(0), Byte(0), Imm(0), Byte(0), U16(99)}, 0x010407FEu},
  };
  for (const Case& c : cases) {
    ScriptRig run;
    Snr snr;
    snr.Op(0x0400, {U16(4)}).Op(0x0010, {Imm(1)}).Set(1, 7);
    snr.Op(c.opcode, c.operands).Set(2, 9).End();
    ASSERT_TRUE(run.Run(snr)) << c.name;
    EXPECT_EQ(run.ErrorCode(), c.error) << c.name;
    EXPECT_EQ(run.s().ints.Get(1), 7) << c.name;
    EXPECT_EQ(run.s().ints.Get(2), 0) << c.name;
  }
}

// A condition whose second test is cut short goes on while its first test
// fails, and stops the scenario on the first pass where that test holds.
TEST(IntegerCommands, AMalformedTailIsReportedOnlyWhenReached) {
  ScriptRig run;
  Snr snr;
  snr.Op(0x0400, {U16(4)}).Op(0x0010, {Imm(1)});
  const uint16_t loop = snr.NewLabel();
  snr.Place(loop).Op(0x0402, {Imm(0)});                        // offset 14
  snr.Op(0x0407, {Var(0), Byte(0), Imm(3), Byte(2), Imm(0)});  // offset 22
  snr.Op(0x0407, {Var(0), Byte(1), Imm(5), Byte(0), U16(loop)}).End();
  ASSERT_TRUE(run.Run(snr));
  EXPECT_EQ(run.ErrorCode(), 0x010407FFu);
  EXPECT_EQ(run.s().ints.Get(0), 3);
  EXPECT_EQ(run.s().instructionStart(), 22u);
}

// A loop of integer commands keeps the interpreter's bookkeeping: without
// run-on one instruction per step (the current instruction and the pointer
// follow it), with run-on the yield hook is asked after every instruction and
// a true answer ends the step there.
TEST(IntegerCommands, LoopsStepAndYieldInstructionByInstruction) {
  ScriptRig run;
  Snr snr;
  snr.Op(0x0400, {U16(4)});                                                // 0
  const uint16_t first = snr.NewLabel(), second = snr.NewLabel();          //
  snr.Place(first).Op(0x0402, {Imm(0)});                                   // 6
  snr.Op(0x0407, {Var(0), Byte(1), Imm(3), Byte(0), U16(first)});          // 14
  snr.Op(0x0010, {Imm(1)});                                                // 30
  snr.Place(second).Op(0x0402, {Imm(1)});                                  // 38
  snr.Op(0x0407, {Var(1), Byte(1), Imm(20), Byte(0), U16(second)}).End();  // 46, 62
  run.folder.AddFile("SNR", "TEST.SNR", snr.File());
  ASSERT_EQ(run.Start("TEST.SNR"), 0);
  CScript& s = run.s();
  struct Expected {
    uint16_t opcode;
    uint32_t start, next;
  };
  const Expected steps[] = {{0x0400, 0, 6},  {0x0402, 6, 14}, {0x0407, 14, 6}, {0x0402, 6, 14},
                            {0x0407, 14, 6}, {0x0402, 6, 14}, {0x0407, 14, 30}};
  uint64_t count = s.instructionCount();
  for (const Expected& e : steps) {
    ASSERT_FALSE(s.Step(0)) << run.PendingError();
    EXPECT_EQ(s.instructionCount(), ++count);
    EXPECT_EQ(s.opcode(), e.opcode);
    EXPECT_EQ(s.instructionStart(), e.start);
    EXPECT_EQ(s.ip(), e.next);
  }
  int asked = 0;
  s.hooks.yieldRequested = [&] { return ++asked % 4 == 0; };
  // Run-on, 20 passes of two instructions and the end: ten steps of four,
  // the last one stops after the 20th increment; then the test and the end.
  for (int i = 0; i < 10; ++i) {
    ASSERT_FALSE(s.Step(0)) << i;
    EXPECT_EQ(s.instructionCount(), count += 4) << i;
  }
  EXPECT_EQ(s.ints.Get(1), 20);
  EXPECT_EQ(s.opcode(), 0x0402);
  EXPECT_EQ(s.ip(), 46u);
  EXPECT_TRUE(s.Step(0));
  EXPECT_EQ(s.instructionCount(), count + 2);
  EXPECT_EQ(run.ErrorCode(), 0u);
}

// A handler installed in place of 0402, 0404 or 0407 runs for every instance,
// also once the command has already run in the same loaded script.
CommandHandler g_original = nullptr;
int g_calls = 0;
bool CountingHandler(Engine& e, CScript& s) {
  ++g_calls;
  return g_original(e, s);
}

TEST(IntegerCommands, AnInstalledHandlerRunsInPlaceOfTheCommand) {
  const std::pair<uint16_t, CommandHandler> commands[] = {
      {0x0402, IntIncrement}, {0x0404, IntExpression}, {0x0407, IntCondition}};
  for (const auto& [opcode, original] : commands) {
    ScriptRig run;
    Snr snr;
    snr.Op(0x0400, {U16(4)}).Op(0x0010, {Imm(1)}).Set(0, 0).Set(2, 0);
    const uint16_t loop = snr.NewLabel();
    snr.Place(loop).Op(0x0402, {Imm(0)});
    Expr(snr, 2, {{kAdd, Var(2)}, {kAdd, Imm(5)}});
    snr.Op(0x0407, {Var(0), Byte(1), Imm(3), Byte(0), U16(loop)}).End();
    ASSERT_TRUE(run.Run(snr));
    CScript& s = run.s();
    s.handlers().Set(opcode, CountingHandler);
    g_original = original;
    g_calls = 0;
    s.Init();
    ASSERT_EQ(s.Load("TEST.SNR"), 0);
    run.Run(100);
    EXPECT_EQ(g_calls, 3) << std::hex << opcode;
    EXPECT_EQ(s.ints.Get(0), 3);
    EXPECT_EQ(s.ints.Get(2), 15);
  }
}

TEST(IntegerCommands, BlockCopiesActAsIfTheSourceWasCopiedOutFirst) {
  struct Case {
    int32_t dst, src, count;
    std::vector<int32_t> expected;  // vars 8 to 15
  };
  const Case cases[] = {
      {11, 10, 3, {0, 0, 100, 100, 101, 102, 104, 0}},         // overlapping upward
      {10, 11, 3, {0, 0, 101, 102, 103, 103, 104, 0}},         // overlapping downward
      {10, 10, 3, {0, 0, 100, 101, 102, 103, 104, 0}},         // same block: nothing
      {13, 10, 0, {0, 0, 100, 101, 102, 103, 104, 0}},         // count 0: nothing
      {14, 10, -2, {0, 0, 100, 101, 102, 103, 104, 0}},        // negative count: nothing
      {14, 10, 100000, {0, 0, 100, 101, 102, 103, 100, 101}},  // clipped to the array
      {-2, 8, 14, {0, 0, 0, 0, 102, 103, 104, 0}},             // outside reads 0, writes nothing
  };
  for (const Case& c : cases) {
    ScriptRig run;
    Snr snr;
    snr.Op(0x0400, {U16(16)});
    for (int i = 0; i < 5; ++i) snr.Set(10 + i, 100 + i);
    snr.Op(0x040D, {Imm(c.dst), Imm(c.src), Imm(c.count)}).End();
    ASSERT_TRUE(run.Run(snr));
    std::vector<int32_t> got(run.s().ints.values().begin() + 8, run.s().ints.values().end());
    EXPECT_EQ(got, c.expected) << c.dst << " <- " << c.src << " x " << c.count;
  }
}

TEST(IntegerCommands, FillIndirectExchangeAndIncrement) {
  ScriptRig run;
  Snr snr;
  snr.Op(0x0400, {U16(8)});
  snr.Op(0x0405, {Imm(5), Imm(3), Imm(9)});        // first > last: nothing
  snr.Op(0x0405, {Imm(-4), Imm(1), Imm(7)});       // vars 0 and 1 (the rest is outside)
  snr.Op(0x0405, {Imm(6), Imm(1000000), Imm(8)});  // vars 6 and 7
  snr.Set(2, 6).Op(0x040B, {Imm(3), Var(2)});      // var3 = var[var2] = var6
  snr.Op(0x040C, {Imm(0), Imm(7)});                // exchange var0 and var7 (7 and 8)
  snr.Op(0x0402, {Imm(4)}).Op(0x0402, {Imm(4)}).Op(0x0403, {Imm(5)});
  snr.Op(0x0402, {Imm(99)}).Op(0x0401, {Imm(-1), Imm(5)});  // outside: ignored
  snr.End();
  ASSERT_TRUE(run.Run(snr));
  EXPECT_EQ(run.s().ints.values(), (std::vector<int32_t>{8, 7, 6, 8, 2, -1, 8, 7}));
}

TEST(IntegerCommands, RandomNumbersAreInRangeAndANonPositiveRangeGivesZero) {
  ScriptRig run;
  SeedRandom(run.e(), 1234);
  Snr snr;
  snr.Op(0x0400, {U16(40)});
  for (int i = 0; i < 30; ++i) snr.Op(0x0408, {Imm(i), Imm(6)});
  snr.Set(30, 5).Op(0x0408, {Imm(30), Imm(0)});
  snr.Set(31, 5).Op(0x0408, {Imm(31), Imm(-3)});
  snr.Op(0x0408, {Imm(32), Imm(0x3FFFFFFF)}).End();
  ASSERT_TRUE(run.Run(snr));
  const IntVars& v = run.s().ints;
  bool varied = false;
  for (int i = 0; i < 30; ++i) {
    EXPECT_GE(v.Get(i), 0);
    EXPECT_LT(v.Get(i), 6);
    varied |= v.Get(i) != v.Get(0);
  }
  EXPECT_TRUE(varied);
  EXPECT_EQ(v.Get(30), 0);
  EXPECT_EQ(v.Get(31), 0);
  EXPECT_GE(v.Get(32), 0);
  EXPECT_LE(v.Get(32), 32767);

  // The same seed gives the same numbers.
  ScriptRig again;
  SeedRandom(again.e(), 1234);
  ASSERT_TRUE(again.Run(snr));
  EXPECT_EQ(again.s().ints.values(), v.values());
}

TEST(IntegerCommands, VelkaSysEndsTheGroupAt040A) {
  ScriptRig run(VelkaSysProfile());
  Snr snr;
  snr.Op(0x0400, {U16(4)}).Op(0x040B, {Imm(0), Imm(1)}).Set(1, 1).End();
  ASSERT_TRUE(run.Run(snr));
  EXPECT_EQ(run.ErrorCode(), 0u);
  EXPECT_FALSE(run.ErrorText().empty());  // the unsupported-command text
  EXPECT_EQ(run.s().ints.Get(1), 0);      // the scenario stopped there
}

}  // namespace
}  // namespace velka::test
