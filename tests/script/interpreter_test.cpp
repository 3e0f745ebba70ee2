// The interpreter core run on assembled scenarios: operands, file-name
// templates, the script cache, jumps and calls, waits, run-on, the save point,
// and the errors of broken scripts.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/script/script.h"
#include "engine/shell/services.h"
#include "tests/support/scenario.h"

namespace velka::test {
namespace {

TEST(ScriptOperands, ValueWordsDecodeAsImmediatesOrVariables) {
  ScriptRig rig;
  CScript& s = rig.script();
  s.ints.Resize(10);
  s.ints.Set(5, 1234);
  EXPECT_EQ(s.DecodeValue(0x7FFFFFFFu), -1);
  EXPECT_EQ(s.DecodeValue(0x3FFFFFFFu), (1 << 30) - 1);
  EXPECT_EQ(s.DecodeValue(0x40000000u), -(1 << 30));
  EXPECT_EQ(s.DecodeValue(0x80000005u), 1234);
  EXPECT_EQ(s.DecodeValue(0xC0000005u), 0);  // index -(2^30) + 5: outside
  EXPECT_EQ(s.DecodeValue(0xFFFFFFFFu), 0);  // index -1
}

TEST(ScriptOperands, VariableOperandReadsThroughTheScript) {
  ScriptRig rig;
  rig.folder.AddScript("START.SNR", "settimer v[5]\nend\n");
  ASSERT_EQ(rig.Start(), 0);
  rig.script().ints.Resize(6);
  rig.script().ints.Set(5, 777);
  rig.Run(1);
  EXPECT_EQ(rig.script().waitTimer, 777);
}

TEST(ScriptFileNames, PercentTemplateUsesDecimalDigitsAsHex) {
  struct Case {
    const char* field;
    int32_t var0, var1;
    const char* expected;
  } cases[] = {
      {"AB%02X", 37, 0, "AB37.SNR"},
      {"AB%02X", 7, 0, "AB07.SNR"},
      {"AB%02X", 123, 0, "AB123.SNR"},
      {"AB%02X", -5, 0, "AB00.SNR"},
      {"%X_%X", 12, 34, "12_34.SNR"},
      {"A%s", 1, 0, "A%s.SNR"},  // only integer conversions are formatted
      {"A%n", 1, 0, "A%n.SNR"},
      {"%d%d%d%d%d", 1, 2, "%d%d%d%d%d.SNR"},  // more than four "%": unchanged
      {"NAME.TXT", 1, 2, "NAME.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ScriptRig rig;
    rig.folder.AddScript("START.SNR", std::string("jumpfile \"") + c.field + "\"\n");
    ASSERT_EQ(rig.Start(), 0);
    rig.script().ints.Resize(4);
    rig.script().ints.Set(0, c.var0);
    rig.script().ints.Set(1, c.var1);
    rig.Run(1);
    // The target does not exist: the failed load names the file in the log,
    // and the error code carries the loader's result 1.
    EXPECT_EQ(rig.engine.pendingError.code, 0x01000101u);
    ScriptRig probe;
    probe.folder.AddScript("START.SNR", "end\n");
    probe.folder.AddScript(c.expected, "end\n");
    ASSERT_EQ(probe.Start(), 0);
    EXPECT_EQ(probe.script().Load(c.expected), 0);
  }
}

TEST(ScriptFileNames, TemplateLoadsTheFormattedScript) {
  ScriptRig rig;
  rig.folder.AddScript("START.SNR", "jumpfile \"AB%02X\"\n");
  rig.folder.AddScript("AB37.SNR", "end\n");
  ASSERT_EQ(rig.Start(), 0);
  rig.script().ints.Resize(1);
  rig.script().ints.Set(0, 37);
  rig.Run(10);
  EXPECT_TRUE(rig.script().stop());
  EXPECT_EQ(rig.script().CurrentName(), "AB37.SNR");
  EXPECT_EQ(rig.engine.pendingError.code, 0u);
}

TEST(ScriptLoader, ResultsOfBrokenFiles) {
  auto u32 = [](std::vector<uint8_t>& b, uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  std::vector<uint8_t> shortHeader(10, 0);
  std::vector<uint8_t> bigTable, bigCode, hugeTable;
  u32(bigTable, 64), u32(bigTable, 0), u32(bigTable, 0), u32(bigTable, 0), u32(bigTable, 0);
  u32(bigCode, 0), u32(bigCode, 100), u32(bigCode, 0), u32(bigCode, 0), u32(bigCode, 0);
  u32(hugeTable, 0xFFFFFFF0u), u32(hugeTable, 0xFFFFFFF0u), u32(hugeTable, 0), u32(hugeTable, 0);
  ScriptRig rig;
  rig.folder.AddScript("START.SNR", "end\n");
  rig.folder.AddFile("SNR", "SHORT.SNR", shortHeader);
  rig.folder.AddFile("SNR", "TABLE.SNR", bigTable);
  rig.folder.AddFile("SNR", "CODE.SNR", bigCode);
  rig.folder.AddFile("SNR", "HUGE.SNR", hugeTable);
  ASSERT_EQ(rig.Start(), 0);
  CScript& s = rig.script();
  EXPECT_EQ(s.Load("MISSING.SNR"), 1);
  EXPECT_EQ(s.Load(""), 1);  // an empty name never names a script
  EXPECT_EQ(s.Load("SHORT.SNR"), 2);
  EXPECT_EQ(s.Load("TABLE.SNR"), 4);
  EXPECT_EQ(s.Load("CODE.SNR"), 6);
  EXPECT_EQ(s.Load("HUGE.SNR"), 4);
  // A failed load leaves an empty current slot, which no later name matches.
  EXPECT_EQ(s.CurrentName(), "");
  EXPECT_EQ(s.Load("START.SNR"), 0);
}

// Runs a one-script scenario and returns "TEXT|CODE" of the error it stopped with.
std::string StopReason(std::string_view source, const Profile& profile = Velka2Profile(), int steps = 1000) {
  ScriptRig rig(profile);
  rig.folder.AddScript("START.SNR", source);
  EXPECT_EQ(rig.Start(), 0);
  rig.Run(steps);
  EXPECT_TRUE(rig.script().stop());
  return rig.PendingError();
}

TEST(ScriptErrors, UnsupportedCommandTexts) {
  EXPECT_EQ(StopReason(".inst 0x0C07\n"), "未サポートコマンド 0C07|00000000");
  EXPECT_EQ(StopReason(".inst 0x1100\n"), "未サポートコマンド 1100|00000000");
  EXPECT_EQ(StopReason(".inst 0x0406\n"), "未サポートコマンド 0406|00000000");
  EXPECT_EQ(StopReason(".inst 0xFFFF\n"), "未サポートコマンド FFFF|00000000");
  // Commands the first title does not have.
  EXPECT_EQ(StopReason("runon 1\n", VelkaSysProfile()), "未サポートコマンド 0010|00000000");
  // Groups 0x0C to 0x0F do not exist in the first title: the whole word is named.
  EXPECT_EQ(StopReason("anim.wait\n", VelkaSysProfile()), "未サポートコマンド D05|00000000");
  EXPECT_EQ(StopReason(".inst 0x0C07\n", VelkaSysProfile()), "未サポートコマンド C07|00000000");
  EXPECT_EQ(StopReason(".inst 0x0B07\n", VelkaSysProfile()), "未サポートコマンド 0B07|00000000");
}

// A jump or call into a script that cannot be loaded leaves an empty slot
// current; the log still names the script whose command failed.
TEST(ScriptErrors, LogNamesTheScriptWhoseJumpFailed) {
  struct Case {
    const char* source;
    const char* logged;
  } cases[] = {
      {"clearstack\njumpfile \"MISSING\"\n", "command error: command 0001 at offset 4 of \"START.SNR\""},
      {"clearstack\ncallfile \"MISSING\"\n", "command error: command 0002 at offset 4 of \"START.SNR\""},
      {"str.count 1\nstr.set 0, \"MISSING\"\njumpfilevar 0\n",
       "command error: command 0011 at offset 25 of \"START.SNR\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    testing::internal::CaptureStderr();
    std::string stopped = StopReason(c.source);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(stopped.substr(0, stopped.find('|')), "コマンド実行エラー");
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
}

TEST(ScriptErrors, ReturnAtDepthZero) { EXPECT_EQ(StopReason("return\n"), "コマンド実行エラー|01000600"); }

TEST(ScriptErrors, SeventeenthFrameFails) {
  EXPECT_EQ(StopReason("again:\n call again\n"), "コマンド実行エラー|01000500");
  EXPECT_EQ(StopReason("callfile \"START\"\n"), "コマンド実行エラー|01000200");
  EXPECT_EQ(StopReason("again:\n calltable 0, [again]\n"), "コマンド実行エラー|01000800");
}

TEST(ScriptErrors, SixteenFramesFitAndUnwind) {
  ScriptRig rig;
  // 16 nested calls, then 16 returns back to the end.
  rig.folder.AddScript("START.SNR",
                       "  settimer 16\n"
                       "  call down\n"
                       "  end\n"
                       "down:\n"
                       "  if v[0] >= 15 goto bottom\n"
                       "  inc 0\n"
                       "  call down\n"
                       "  return\n"
                       "bottom:\n"
                       "  return\n");
  ASSERT_EQ(rig.Start(), 0);
  rig.script().ints.Resize(1);
  rig.Run();
  EXPECT_TRUE(rig.script().stop());
  EXPECT_EQ(rig.engine.pendingError.code, 0u) << rig.PendingError();
  EXPECT_EQ(rig.script().ints.Get(0), 15);
  EXPECT_EQ(rig.script().CallDepth(), 0);
}

TEST(ScriptErrors, MalformedScriptsStopWithACommandError) {
  struct Case {
    const char* name;
    const char* source;
    const char* expected;
  } cases[] = {
      {"no end command", "clearstack\n", "コマンド実行エラー|010000FF"},
      {"operands past the length", ".inst 0x0004 len=4\n", "コマンド実行エラー|010004FF"},
      {"length below 4", ".inst 0x0003 len=2\n.bytes 0 0\n", "コマンド実行エラー|010003FF"},
      {"length past the code", ".inst 0x0000 len=10\n", "コマンド実行エラー|010000FF"},
      {"half an instruction at the end", "clearstack\n.bytes 0x00 0x00\n", "コマンド実行エラー|010000FF"},
      {"label beyond the table", "jump #99\n", "コマンド実行エラー|010004FE"},
      {"label outside the code", ".labelat #0 9999\njump #0\n", "コマンド実行エラー|010004FE"},
      {"string longer than the instruction", ".inst 0x000D 0x10 0x00 0x41\n", "コマンド実行エラー|01000DFF"},
      {"label table shorter than its count", ".inst 0x0007 2 0 0 0 5 0 0 0 0 0\n",
       "コマンド実行エラー|010007FF"},
      {"file name cut short", ".inst 0x0001 0x41 0x42\n", "コマンド実行エラー|010001FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StopReason(c.source), c.expected);
  }
}

TEST(ScriptFlow, ComputedJumpOutOfRangeContinuesAfterTheTable) {
  struct Case {
    int32_t index;
    int expectTimer;
  } cases[] = {{-1, 9}, {0, 10}, {2, 12}, {3, 9}, {1 << 29, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    ScriptRig rig;
    rig.folder.AddScript("START.SNR",
                         "  jumptable v[0], [a, b, c]\n"
                         "  settimer 9\n  end\n"
                         "a: settimer 10\n  end\n"
                         "b: settimer 11\n  end\n"
                         "c: settimer 12\n  end\n");
    ASSERT_EQ(rig.Start(), 0);
    rig.script().ints.Resize(1);
    rig.script().ints.Set(0, c.index);
    rig.Run();
    EXPECT_EQ(rig.engine.pendingError.code, 0u);
    EXPECT_EQ(rig.script().waitTimer, c.expectTimer);
  }
}

TEST(ScriptFlow, CallTableReturnsAfterTheTable) {
  ScriptRig rig;
  rig.folder.AddScript("START.SNR",
                       "  calltable 1, [a, b]\n"
                       "  settimer 50\n  end\n"
                       "a: return\n"
                       "b: settimer 20\n  return\n");
  ASSERT_EQ(rig.Start(), 0);
  EXPECT_EQ(rig.Run(), 5);
  EXPECT_EQ(rig.engine.pendingError.code, 0u);
  EXPECT_EQ(rig.script().waitTimer, 50);
}

TEST(ScriptFlow, JumpKindAndClearStack) {
  ScriptRig rig;
  rig.folder.AddScript("START.SNR",
                       "  jumpkind 1, bad\n"
                       "  jumpkind 4, good\n"
                       "bad: end\n"
                       "good: call sub\n"
                       "  end\n"
                       "sub: clearstack\n"
                       "  return\n");
  ASSERT_EQ(rig.Start(), 0);
  rig.Run();
  // The return after clearstack finds an empty stack.
  EXPECT_EQ(rig.PendingError(), "コマンド実行エラー|01000600");
}

TEST(ScriptFlow, JumpFileVarAppendsTheExtension) {
  ScriptRig rig;
  rig.folder.AddScript("START.SNR", "jumpfilevar 1\n");
  rig.folder.AddScript("NEXT.SNR", "settimer 3\nend\n");
  rig.folder.AddScript(".SNR", "settimer 4\nend\n");
  for (auto [value, timer] : {std::pair<const char*, int>{"NEXT", 3}, {"", 4}}) {
    ASSERT_EQ(rig.Start(), 0);
    rig.script().strs.Resize(2);
    rig.script().strs.Set(1, value);
    rig.Run();
    EXPECT_EQ(rig.engine.pendingError.code, 0u);
    EXPECT_EQ(rig.script().waitTimer, timer);
  }
}

TEST(ScriptFlow, HelpFileIsInTheBaseDirectory) {
  ScriptRig rig;
  rig.folder.AddScript("START.SNR", "helpfile \"GAME.HLP\"\nend\n");
  ASSERT_EQ(rig.Start(), 0);
  rig.Run();
  EXPECT_EQ(rig.engine.helpFile, rig.folder.BaseDir() + "GAME.HLP");
}

// --- the script cache ---

std::string ChainSource(int i, int last) {
  if (i == last) return "return\n";
  return "jumpfile \"S" + std::to_string(i + 1) + "\"\n";
}

// START calls S1, which jumps along S2 ... S<last>; the last returns. Between
// the steps, `atLast` may change START.SNR on disk.
template <class F>
ScriptRig* RunChain(ScriptRig& rig, int last, const char* start, F atLast) {
  rig.folder.AddScript("START.SNR", start);
  for (int i = 1; i <= last; ++i)
    rig.folder.AddScript("S" + std::to_string(i) + ".SNR", ChainSource(i, last));
  EXPECT_EQ(rig.Start(), 0);
  for (int n = 0; n < 100 && !rig.script().stop(); ++n) {
    if (rig.script().CurrentName() == "S" + std::to_string(last) + ".SNR") {
      atLast();
      rig.Run(100);
      break;
    }
    rig.script().Step(0);
  }
  return &rig;
}

constexpr const char* kStartV1 = "callfile \"S1\"\nend\n";
constexpr const char* kStartV2 = "callfile \"S1\"\n.inst 0x0C07\n";

TEST(ScriptCache, EightScriptsStayLoaded) {
  ScriptRig rig;
  RunChain(rig, 7, kStartV1, [&] { rig.folder.AddScript("START.SNR", kStartV2); });
  EXPECT_TRUE(rig.script().stop());
  EXPECT_EQ(rig.engine.pendingError.code, 0u) << rig.PendingError();  // the cached START ran
}

TEST(ScriptCache, NinthScriptEvictsTheLeastRecentlyUsed) {
  ScriptRig rig;
  RunChain(rig, 8, kStartV1, [&] { rig.folder.AddScript("START.SNR", kStartV2); });
  // START was evicted by S8; the return reloaded the new START from the archive.
  EXPECT_EQ(rig.PendingError(), "未サポートコマンド 0C07|00000000");
}

TEST(ScriptCache, ReturnIntoAScriptThatCannotBeLoadedStops) {
  ScriptRig rig;
  RunChain(rig, 8, kStartV1, [&] { std::filesystem::remove(rig.folder.path() / "SNR" / "START.SNR"); });
  EXPECT_EQ(rig.PendingError(), "コマンド実行エラー|01000601");
}

TEST(ScriptCache, ReturnOffsetOutsideTheReloadedScriptStops) {
  ScriptRig rig;
  RunChain(rig, 8, "clearstack\nclearstack\ncallfile \"S1\"\nend\n",
           [&] { rig.folder.AddScript("START.SNR", "end\n"); });
  EXPECT_EQ(rig.PendingError(), "コマンド実行エラー|010006FD");
}

// Every script made here has its integer instructions at the same offsets;
// only their constants differ, so anything kept from another script's code
// would change the result, var 1 = add * passes.
std::string CountingSource(int add, int passes) {
  return "var.count 4\nset 0, 0\nset 1, 0\nrunon 1\nloop:\ncalc 1 = v[1] + " + std::to_string(add) +
         "\ninc 0\nif v[0] < " + std::to_string(passes) + " goto loop\nend\n";
}

TEST(ScriptCache, ScriptsLoadedIntoUsedSlotsRunTheirOwnCode) {
  ScriptRig rig;
  auto name = [](int i) { return "A" + std::to_string(i) + ".SNR"; };
  for (int i = 0; i <= 8; ++i) rig.folder.AddScript(name(i), CountingSource(i + 1, i + 2));
  ASSERT_EQ(rig.Start(name(0)), 0);
  CScript& s = rig.script();
  auto run = [&](int i) {
    s.Init();
    EXPECT_EQ(s.Load(name(i)), 0);
    rig.Run(100);
    EXPECT_TRUE(s.stop());
    EXPECT_EQ(rig.ErrorCode(), 0u);
    return s.ints.Get(1);
  };
  // A0 to A7 fill the eight slots; A8 takes A0's slot.
  for (int i = 0; i <= 8; ++i) EXPECT_EQ(run(i), (i + 1) * (i + 2)) << name(i);
  // A0 changed on disk comes back into A1's slot.
  rig.folder.AddScript(name(0), CountingSource(50, 3));
  EXPECT_EQ(run(0), 150);
  // After a release nothing of the freed slots runs again.
  s.Release();
  rig.folder.AddScript(name(8), CountingSource(7, 4));
  EXPECT_EQ(run(8), 28);
}

// --- waits ---

TEST(ScriptWaits, TimedWaitLastsAtLeastItsTime) {
  for (const Profile* p : {&Velka2Profile(), &VelkaSysProfile()}) {
    SCOPED_TRACE(p->name);
    ScriptRig rig(*p);
    rig.folder.AddScript("START.SNR", "settimer 500\nwaittimer\nsettimer 77\nend\n");
    ASSERT_EQ(rig.Start(), 0);
    rig.script().Step(30);  // 000B: the timer starts now
    uint32_t waited = 0;
    while (rig.script().waitTimer != 77 && waited < 10000) {
      rig.script().Step(30);
      waited += 30;
    }
    EXPECT_GE(waited, 500u);
    EXPECT_LT(waited, 530u);
  }
}

TEST(ScriptWaits, WorkBetweenTimerAndWaitCounts) {
  ScriptRig rig;
  rig.folder.AddScript("START.SNR",
                       "settimer 500\nclearstack\nclearstack\nclearstack\nwaittimer\nsettimer 77\nend\n");
  ASSERT_EQ(rig.Start(), 0);
  rig.script().Step(30);  // 000B
  uint32_t waited = 0;
  int blocked = 0;
  while (rig.script().waitTimer != 77 && waited < 10000) {
    uint64_t before = rig.script().instructionCount();
    rig.script().Step(30);
    waited += 30;
    if (rig.script().instructionCount() == before) ++blocked;
  }
  // Three commands and 000C take 120 ms of the 500: the wait holds only for
  // what remains, and the next command runs once 500 ms have passed.
  EXPECT_EQ(waited, 510u);
  EXPECT_EQ(blocked, 12);
  EXPECT_EQ(rig.script().waitTimer, 77);
}

TEST(ScriptWaits, TransitionWaitAsksTheLayersAndEscapeSkips) {
  ScriptRig rig;
  rig.folder.AddScript("START.SNR",
                       "layer.count 1\nlayer.create 0, 10, 10\nlayer.fadeto 0, 1000, 0, 0, 0, 0\n"
                       "startall\nwaitall\nsettimer 1\nend\n");
  ASSERT_EQ(CreateDisplayObject(rig.engine), 0u);
  ASSERT_EQ(CreateDisplayDevice(rig.engine, true, true), 0u);
  ASSERT_EQ(rig.Start(), 0);
  for (int i = 0; i < 5; ++i) rig.script().Step(0);  // up to 000A
  rig.script().Step(0);
  rig.engine.windows.UpdateAll(100);
  rig.script().Step(0);
  EXPECT_TRUE(rig.engine.windows.IsBusy());
  EXPECT_EQ(rig.script().waitState(), WaitState::kTransitions);
  // Escape finishes the transitions at once; the wait is tested again on the next step.
  rig.host.Keys().KeyDown(platform::vk::kEscape);
  rig.engine.input.Sample();
  rig.script().Step(0);
  EXPECT_EQ(rig.script().waitState(), WaitState::kTransitions);
  rig.host.Keys().KeyUp(platform::vk::kEscape);
  rig.engine.windows.UpdateAll(0);
  EXPECT_FALSE(rig.engine.windows.IsBusy());
  rig.script().Step(0);
  EXPECT_EQ(rig.script().waitState(), WaitState::kNone);
  EXPECT_EQ(rig.script().waitTimer, 1);
}

TEST(ScriptWaits, DungeonWaitWritesThePosition) {
  ScriptRig rig;
  rig.folder.AddScript("START.SNR", "waittimer\nend\n");
  ASSERT_EQ(rig.Start(), 0);
  CScript& s = rig.script();
  s.ints.Resize(10);
  CDungeon& d = rig.engine.dungeon;
  d.SetActive(true);
  d.SetPosition(5, 8, 2);
  d.StartMove(kStepBackward);  // south-facing, so the step goes north to (5, 7)
  s.SetWait(WaitState::kDungeonMove, 3, 4, 9);
  s.Step(0);
  EXPECT_EQ(s.ints.Get(3), 0);
  d.Update(CDungeon::kMoveTime);
  s.Step(0);
  EXPECT_EQ(s.ints.Get(3), 2);
  EXPECT_EQ(s.ints.Get(4), 5);
  EXPECT_EQ(s.ints.Get(9), 7);
}

// --- run-on ---

bool TestPresent(Engine&, CScript& s) {
  s.presentRequest = true;
  return true;
}
bool TestMessage(Engine& e, CScript&) {
  e.gameMode = GameMode::kMessage;
  return true;
}

TEST(ScriptRunOn, OneStepRunsUntilTheEnd) {
  ScriptRig rig;
  rig.folder.AddScript("START.SNR", "runon 1\nclearstack\nclearstack\nsettimer 5\nend\n");
  ASSERT_EQ(rig.Start(), 0);
  EXPECT_TRUE(rig.script().Step(0));
  EXPECT_EQ(rig.script().instructionCount(), 5u);
}

TEST(ScriptRunOn, OffMeansOneInstructionPerStep) {
  ScriptRig rig;
  rig.folder.AddScript("START.SNR", "runon 1\nclearstack\nrunon 0\nclearstack\nclearstack\nend\n");
  ASSERT_EQ(rig.Start(), 0);
  EXPECT_FALSE(rig.script().Step(0));  // runon 1, clearstack, runon 0
  EXPECT_EQ(rig.script().instructionCount(), 3u);
  EXPECT_FALSE(rig.script().Step(0));
  EXPECT_EQ(rig.script().instructionCount(), 4u);
}

TEST(ScriptRunOn, StepReturnsForTheFrameLoop) {
  ScriptRig rig;
  rig.folder.AddScript(
      "START.SNR",
      "runon 1\nclearstack\npresent\nclearstack\nmsg 1 { \"x\" }\nclearstack\nclearstack\nend\n");
  ASSERT_EQ(rig.Start(), 0);
  CScript& s = rig.script();
  s.handlers().Set(0x0201, TestPresent);
  s.handlers().Set(0x0908, TestMessage);
  EXPECT_FALSE(s.Step(0));  // up to the present request
  EXPECT_EQ(s.instructionCount(), 3u);
  s.presentRequest = false;
  EXPECT_FALSE(s.Step(0));  // up to the mode switch
  EXPECT_EQ(s.instructionCount(), 5u);
  rig.engine.gameMode = GameMode::kScript;
  int asked = 0;
  s.hooks.yieldRequested = [&] { return ++asked == 1; };  // a pause is pending once
  EXPECT_FALSE(s.Step(0));
  EXPECT_EQ(s.instructionCount(), 6u);
  EXPECT_TRUE(s.Step(0));
  EXPECT_EQ(s.instructionCount(), 8u);
}

TEST(ScriptRunOn, WaitInsideRunOnReturns) {
  ScriptRig rig;
  rig.folder.AddScript("START.SNR", "runon 1\nsettimer 100\nwaittimer\nsettimer 5\nend\n");
  ASSERT_EQ(rig.Start(), 0);
  EXPECT_FALSE(rig.script().Step(0));
  EXPECT_EQ(rig.script().waitState(), WaitState::kTimer);
  EXPECT_FALSE(rig.script().Step(60));
  EXPECT_TRUE(rig.script().Step(60));
  EXPECT_EQ(rig.script().waitTimer, 5);
}

// --- the window thread's call of CLOSE.SNR ---

TEST(ScriptClose, CallCloseScriptPushesAFrameOnce) {
  ScriptRig rig;
  rig.folder.AddScript("START.SNR", "settimer 100\nwaittimer\nend\n");
  rig.folder.AddScript("CLOSE.SNR", "return\n");
  ASSERT_EQ(rig.Start(), 0);
  CScript& s = rig.script();
  s.Step(0), s.Step(0);
  ASSERT_EQ(s.waitState(), WaitState::kTimer);
  // The frame was waiting for the player's choice with a time limit.
  rig.engine.gameMode = GameMode::kChoiceScreen;
  rig.engine.controlPanel.Enter(5000);
  ASSERT_NE(rig.engine.controlPanel.deadline(), 0u);
  CallCloseScript(rig.engine);
  EXPECT_EQ(s.CurrentName(), "CLOSE.SNR");
  EXPECT_EQ(s.CallDepth(), 1);
  EXPECT_EQ(s.waitState(), WaitState::kNone);
  EXPECT_EQ(rig.engine.gameMode.load(), GameMode::kScript);
  CallCloseScript(rig.engine);  // already current: nothing
  EXPECT_EQ(s.CallDepth(), 1);
  // Returning restores the caller's mode and wait, and enters the panel
  // again without a time limit.
  s.Step(0);
  EXPECT_EQ(s.CurrentName(), "START.SNR");
  EXPECT_EQ(rig.engine.gameMode.load(), GameMode::kChoiceScreen);
  EXPECT_EQ(s.waitState(), WaitState::kTimer);
  EXPECT_EQ(rig.engine.controlPanel.deadline(), 0u);
}

// --- the save point ---

bool TestMark(Engine&, CScript& s) {
  s.MarkResumePoint();
  return true;
}

TEST(ScriptResumePoint, LastLabelAtOrBeforeTheCommand) {
  ScriptRig rig;
  rig.folder.AddScript("START.SNR",
                       "  choice\n"       // before any label but label 0 at offset 0
                       "a: clearstack\n"  // label 0
                       "b: clearstack\n"  // label 1
                       "  choice\n"
                       "c: choice\n"  // label 2, at the command itself
                       "d: end\n");   // label 3
  ASSERT_EQ(rig.Start(), 0);
  CScript& s = rig.script();
  s.handlers().Set(0x0706, TestMark);
  s.Step(0);
  EXPECT_EQ(s.resumeLabel, -1);
  EXPECT_EQ(s.resumeScript, "START.SNR");
  s.Step(0), s.Step(0), s.Step(0);
  EXPECT_EQ(s.resumeLabel, 1);
  s.Step(0);
  EXPECT_EQ(s.resumeLabel, 2);
}

}  // namespace
}  // namespace velka::test
