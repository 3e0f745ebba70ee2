// The command reference made from the table's rows: every row explains its
// operands and codes, its example assembles to it, docs/commands.md is what
// the rows give, and velka commands answers from the same rows.
#include "engine/script/asm/command_reference.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "engine/core/byte_io.h"
#include "engine/script/asm/assembler.h"
#include "tests/support/headless.h"

namespace velka::test {
namespace {

using snrasm::ErrorEntries;

// "0x01GGCCRR" at `at`, whose GGCC is `opcode`.
bool CodeOfCommand(std::string_view text, size_t at, uint16_t opcode) {
  // The wanted prefix is 8 characters: opcode 0x0214 gives "0x010214", and the next two characters
  // must be hex digits, so "0x01021401" matches at 0.
  char want[16];
  std::snprintf(want, sizeof want, "0x01%04X", opcode);
  if (text.substr(at, 8) != want || text.size() < at + 10) return false;
  return std::isxdigit(static_cast<unsigned char>(text[at + 8])) &&
         std::isxdigit(static_cast<unsigned char>(text[at + 9]));
}

// Each row gets one distinct operand name per kind letter of its signature, with no name empty or
// holding a space, and a meaning longer than 8 bytes.
TEST(CommandReference, EveryRowNamesItsOperandsAndItsOwnCodes) {
  for (const CommandInfo& c : AllCommands()) {
    SCOPED_TRACE(c.mnemonic);
    std::vector<std::string_view> names = OperandNames(c);
    ASSERT_EQ(names.size(), std::string_view(c.operands).size());
    std::set<std::string_view> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), names.size());
    for (std::string_view n : names) EXPECT_TRUE(!n.empty() && n.find(' ') == std::string_view::npos) << n;
    EXPECT_GT(std::string_view(c.meaning).size(), 8u);
    // Every code a row lists (also the far end of a range) is one of its own command.
    for (const std::string& e : ErrorEntries(c)) {
      SCOPED_TRACE(e);
      EXPECT_TRUE(CodeOfCommand(e, 0, c.opcode));
      // " to " is 4 characters, so to + 4 lands on the "0x" of the range's far end: in "0x01021401
      // to 0x01021405" that is index 14.
      size_t to = e.find(" to 0x");
      if (to != std::string::npos) {
        EXPECT_TRUE(CodeOfCommand(e, to + 4, c.opcode));
      }
    }
  }
}

TEST(CommandReference, EveryExampleAssemblesToItsCommand) {
  for (const CommandInfo& c : AllCommands()) {
    std::string example = snrasm::Example(c);
    SCOPED_TRACE(example);
    // The labels next, first and second follow the example, so an example that jumps to one of
    // these names resolves, and end closes the code.
    snrasm::AssembleResult r = snrasm::Assemble(example + "\nnext:\nfirst:\nsecond:\n  end\n");
    ASSERT_TRUE(r.ok()) << r.ErrorText("example");
    // Word 0 of the header is the label table's size in bytes. Code starts after the 16-byte
    // header and that table, so its first little-endian word is the example's command.
    uint32_t tableSize = LoadLe32(r.snr.data());
    EXPECT_EQ(LoadLe16(r.snr.data() + 16 + tableSize), c.opcode);
  }
}

TEST(CommandReference, CheckedInReferenceIsWhatTheRowsGive) {
  // Binary mode keeps line endings as stored, so the comparison is byte for byte.
  std::ifstream f(std::string(VELKA_SOURCE_DIR) + "/docs/commands.md", std::ios::binary);
  ASSERT_TRUE(f) << "docs/commands.md is missing";
  std::string checkedIn((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(checkedIn == snrasm::Markdown())
      << "docs/commands.md is out of date: run velka commands --markdown > docs/commands.md";
}

TEST(CommandReference, NamesAndOpcodesFindTheirCommandAndNearMissesAreSuggested) {
  // The lookup ignores case: "Layer.Setup" finds layer.setup.
  ASSERT_NE(snrasm::FindByNameOrOpcode("Layer.Setup"), nullptr);
  // Four hex digits name the same row as the mnemonic does.
  EXPECT_EQ(snrasm::FindByNameOrOpcode("0214"), snrasm::FindByNameOrOpcode("layer.setup"));
  // No row has the opcode 0C07, so there is no result.
  EXPECT_EQ(snrasm::FindByNameOrOpcode("0c07"), nullptr);
  struct Case {
    const char* typed;
    const char* expected;
  };
  // Only the first suggestion is checked, and a bare suffix like "setup" still leads to
  // layer.setup.
  for (Case k : {Case{"layer.setpu", "layer.setup"}, Case{"jumfile", "jumpfile"},
                 Case{"setup", "layer.setup"}, Case{"msg.txt", "msg.text"}}) {
    std::vector<std::string_view> near = snrasm::NearestMnemonics(k.typed);
    ASSERT_FALSE(near.empty()) << k.typed;
    EXPECT_EQ(near[0], k.expected) << k.typed;
  }
  // Input that is close to nothing gives no suggestion at all.
  EXPECT_TRUE(snrasm::NearestMnemonics("xyzzyplugh").empty());
}

// Runs "velka commands" with the given arguments in a fresh temporary directory.
RunResult Commands(const std::vector<std::string>& args) {
  TempDir dir;
  std::vector<std::string> all = {"commands"};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram(ProgramPath("velka"), dir.path(), all);
}

TEST(VelkaCommands, OneCommandNamesEveryOperandWithItsKind) {
  // Asking by mnemonic and asking by opcode must give the same details.
  for (const char* asked : {"layer.setup", "0214"}) {
    RunResult r = Commands({asked});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("layer.setup (0214)"), std::string::npos) << r.out;
    for (const char* operand : {"layer (value)", "x (value)", "y (value)", "width (value)", "height (value)",
                                "image (value)", "imagex (value)", "imagey (value)", "visible (value)"})
      EXPECT_NE(r.out.find(operand), std::string::npos) << operand << "\n" << r.out;
    EXPECT_NE(r.out.find("programs:  velka2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("0x01021401"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("example:   layer.setup "), std::string::npos) << r.out;
  }
  // A file operand shows its default extension both in the operand line and on its own line.
  RunResult file = Commands({"img.load"});
  EXPECT_NE(file.out.find("file (file name, default .GGP)"), std::string::npos) << file.out;
  EXPECT_NE(file.out.find("extension: .GGP"), std::string::npos) << file.out;
}

// Each listed line starts with the opcode as four hex digits: a line starting "090C" yields
// 0x090C.
std::set<uint16_t> ListedOpcodes(const std::string& out) {
  std::set<uint16_t> ops;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    ops.insert(static_cast<uint16_t>(std::stoul(line.substr(0, 4), nullptr, 16)));
  return ops;
}

TEST(VelkaCommands, ProgramFilterListsExactlyThatProgramsCommands) {
  for (Program p : {Program::VelkaSys, Program::Velka2}) {
    RunResult r = Commands({"--program", p == Program::VelkaSys ? "velkasys" : "velka2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::set<uint16_t> expected;
    // The expected set holds exactly the rows that HasCommand allows for p, so equality fails on a
    // missing or an extra listing.
    for (const CommandInfo& c : AllCommands())
      if (HasCommand(c, p)) expected.insert(c.opcode);
    EXPECT_EQ(ListedOpcodes(r.out), expected);
  }
}

TEST(VelkaCommands, GroupAndWordFiltersAndRefusals) {
  RunResult group = Commands({"--group", "0E"});
  EXPECT_EQ(ListedOpcodes(group.out), std::set<uint16_t>{0x0E00});
  // A word matches the meaning as well as the name.
  RunResult word = Commands({"--program", "velkasys", "backlog"});
  // The six velkasys commands that the word matches.
  EXPECT_EQ(ListedOpcodes(word.out), (std::set<uint16_t>{0x090C, 0x090D, 0x090E, 0x0911, 0x0914, 0x0915}));
  RunResult none = Commands({"layer.setpu"});
  // An unknown command exits with 1 and still suggests the nearest name.
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.err.find("did you mean layer.setup"), std::string::npos) << none.err;
  // An unknown program and a group with no rows are refused as bad usage with 64, not 1.
  EXPECT_EQ(Commands({"--program", "velka3"}).exitCode, 64);
  EXPECT_EQ(Commands({"--group", "10"}).exitCode, 64);
}

}  // namespace
}  // namespace velka::test
