// The command table against the interpreter: every row has its handler (or is
// still to be built), and every handler reads exactly the operands its row
// describes.
#include "engine/script/command_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/script/script.h"
#include "tests/support/scenario.h"

namespace velka::test {
namespace {

// The groups whose commands are still to be built.
const std::set<int> kGroupsStillToBuild = {};

TEST(CommandTable, RowsAreSortedAndEveryRowHasAHandlerOrIsStillToBuild) {
  std::span<const CommandInfo> rows = AllCommands();
  ASSERT_FALSE(rows.empty());
  for (size_t i = 0; i < rows.size(); ++i) {
    const CommandInfo& c = rows[i];
    SCOPED_TRACE(c.mnemonic);
    if (i > 0) {
      EXPECT_LT(rows[i - 1].opcode, c.opcode);
    }
    EXPECT_NE(c.programs & kInBoth, 0);
    bool toBuild = kGroupsStillToBuild.count(c.opcode >> 8) != 0;
    EXPECT_EQ(c.handler == nullptr, toBuild);
    // A file-name operand always has its default extension, and only it.
    EXPECT_EQ(std::string(c.operands).find('f') != std::string::npos, *c.ext != '\0');
  }
  for (const CommandInfo& c : UnbuiltCommands()) EXPECT_EQ(c.handler, nullptr) << c.mnemonic;
}

TEST(CommandTable, HandlerTableRefusesOpcodesOutsideTheGroups) {
  CommandHandlers h;
  EXPECT_TRUE(h.Set(0x0FFF, AllCommands()[0].handler));
  EXPECT_FALSE(h.Set(0x1000, AllCommands()[0].handler));
  EXPECT_EQ(h.Get(0x1000), nullptr);
  EXPECT_NE(h.Get(0x0FFF), nullptr);
}

// Operands in assembler text, as small as each kind allows.
std::string MinimalOperands(const CommandInfo& c) {
  std::string_view sig = c.operands;
  if (sig == "M") return " 1 { \"x\" }";
  if (sig == "C") return " v[0] == 0 goto #0";
  std::string out;
  for (size_t k = 0; k < sig.size(); ++k) {
    if (sig[k] == 'E') {
      out += " = 1";
      continue;
    }
    out += k == 0 ? " " : ", ";
    switch (sig[k]) {
      case 'v':
      case 'b':
      case 'w':
        out += "0";
        break;
      case 'l':
        out += "#0";
        break;
      case 's':
        out += "\"\"";
        break;
      case 'f':
        out += "\"NONE\"";
        break;
      case 'T':
        out += "[#0]";
        break;
    }
  }
  return out;
}

// Wraps the handler under test to see where it left the instruction pointer.
CommandHandler g_handler = nullptr;
uint32_t g_ipAfter = 0;
bool g_wentOn = false;
bool Probe(Engine& e, CScript& s) {
  g_wentOn = g_handler(e, s);
  g_ipAfter = s.ip();
  return g_wentOn;
}

TEST(CommandTable, EveryHandlerReadsTheOperandsOfItsRow) {
  for (const Profile* profile : {&Velka2Profile(), &VelkaSysProfile()}) {
    for (const CommandInfo& c : AllCommands()) {
      if (!c.handler || !HasCommand(c, profile->program)) continue;
      SCOPED_TRACE(std::string(profile->name) + " " + c.mnemonic);
      ScriptRig rig(*profile);
      if (profile->facts.textLists) rig.folder.AddTextLists();
      rig.folder.AddScript("START.SNR",
                           "#0:\n  " + std::string(c.mnemonic) + MinimalOperands(c) + "\n  end\n");
      ASSERT_EQ(rig.Start(), 0);
      g_handler = c.handler;
      rig.script().handlers().Set(c.opcode, Probe);
      // The instruction ends where the following 0000 starts.
      const uint32_t instructionEnd = rig.script().CodeSize() - 4;
      rig.script().Step(0);
      ASSERT_EQ(rig.script().instructionCount(), 1u);
      // A handler that reads more than its row runs past the instruction.
      EXPECT_NE(rig.engine.pendingError.code, 0x010000FFu | (uint32_t{c.opcode} << 8));
      // A handler that went on in the same script read its operands up to the end.
      if (g_wentOn && rig.script().CurrentName() == "START.SNR") {
        EXPECT_EQ(g_ipAfter, instructionEnd);
      } else {
        EXPECT_LE(g_ipAfter, rig.script().CodeSize());
      }
    }
  }
}

TEST(CommandTable, InstructionShorterThanItsOperandsIsAMalformedInstruction) {
  ScriptRig rig;
  // 0401 (set) needs two values; this one carries four bytes of them.
  rig.folder.AddScript("START.SNR", ".inst 0x0401 0 0 0 0\nend\n");
  ASSERT_EQ(rig.Start(), 0);
  rig.script().ints.Resize(1);
  rig.Run();
  EXPECT_EQ(rig.PendingError(), "コマンド実行エラー|010401FF");
}

}  // namespace
}  // namespace velka::test
