// The scenario assembler and disassembler: every command of the table round
// trips through source text, odd files disassemble to source that rebuilds
// them byte for byte, and errors name their line and column.
#include "engine/script/asm/assembler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <random>

#include "engine/core/sjis.h"
#include "engine/script/asm/disassembler.h"
#include "engine/script/command_table.h"
#include "tests/support/headless.h"
#include "tests/support/scenario.h"

namespace velka::test {
namespace {

using snrasm::Assemble;
using snrasm::Disassemble;

// Operand text in the disassembler's own canonical form, for each kind.
std::string SampleOperands(const CommandInfo& c) {
  std::string_view sig = c.operands;
  if (sig == "M") return " 12 { \"文字$nB\" wait clear face 3 nl num 5 voice \"V001\" code 0x01 \"$C12x\" }";
  if (sig == "C") return " v[1] < 5 && v[2] != -3 goto #1";
  std::string out;
  const char* values[] = {"7", "v[3]", "-2", "v[-1]", "1073741823", "-1073741824"};
  int nv = 0;
  for (size_t k = 0; k < sig.size(); ++k) {
    char kind = sig[k];
    if (kind == 'E') {
      out += " = v[1] + 3 * v[2] - -4 / 2 % v[0]";
      continue;
    }
    out += k == 0 ? " " : ", ";
    switch (kind) {
      case 'v':
        out += values[nv++ % 6];
        break;
      case 'b':
        out += "200";
        break;
      case 'w':
        out += "40000";
        break;
      case 'l':
        out += "#1";
        break;
      case 's':
        out += "\"ＭＳ ゴシック\"";
        break;
      case 'f':
        out += "\"FILE%02X\"";
        break;
      case 'T':
        out += "[#0, #1, #0]";
        break;
    }
  }
  return out;
}

TEST(ScenarioAsm, EveryCommandRoundTrips) {
  for (const CommandInfo& c : AllCommands()) {
    SCOPED_TRACE(c.mnemonic);
    std::string line = std::string(c.mnemonic) + SampleOperands(c);
    std::string src = "#0:\n  " + line + "\n#1:\n  end\n";
    snrasm::AssembleResult r = Assemble(src);
    ASSERT_TRUE(r.ok()) << r.ErrorText("src");
    // The instruction's length word covers exactly what was written.
    uint32_t t = r.snr[0] | (r.snr[1] << 8);
    size_t at = 16 + t;
    EXPECT_EQ(r.snr[at] | (r.snr[at + 1] << 8), c.opcode);
    std::string text, error;
    ASSERT_TRUE(Disassemble(r.snr, text, error)) << error;
    EXPECT_EQ(text, src);
  }
}

TEST(ScenarioAsm, OperandEncodings) {
  snrasm::AssembleResult r = Assemble(
      "start:\n"
      "  set v[5], -1\n"  // 0401: two value words
      "  calc 300 = [-] 2 * v[-2]\n"
      "  img.load 9, \"BG\"\n"
      "  jump start\n");
  ASSERT_TRUE(r.ok()) << r.ErrorText("src");
  std::vector<uint8_t> code(r.snr.begin() + 20, r.snr.end());
  std::vector<uint8_t> expected = {
      0x01, 0x04, 12, 0, 0x05, 0,    0,   0x80, 0xFF, 0xFF, 0xFF, 0x7F,                                // set
      0x04, 0x04, 17, 0, 0x2C, 0x01, 1,   2,    0,    0,    0,    2,    0xFE, 0xFF, 0xFF, 0xFF, 0xFF,  // calc
      0x01, 0x01, 18, 0, 9,    0,    'B', 'G',  0,    0,    0,    0,    0,    0,    0,    0,    0,
      0,                           // img.load
      0x04, 0x00, 6,  0, 0,    0,  // jump
  };
  EXPECT_EQ(code, expected);
  // Header: one label, code size.
  EXPECT_EQ(r.snr[0], 4);
  EXPECT_EQ(r.snr[4], expected.size());
}

TEST(ScenarioAsm, StringsAreStoredAsShiftJis) {
  snrasm::AssembleResult r = Assemble("str.set 0, \"あ\\x00\\\"b\"\n");
  ASSERT_TRUE(r.ok()) << r.ErrorText("src");
  std::vector<uint8_t> tail(r.snr.begin() + 16 + 4 + 4, r.snr.end());
  EXPECT_EQ(tail, (std::vector<uint8_t>{5, 0, 0x82, 0xA0, 0x00, '"', 'b'}));
}

TEST(ScenarioAsm, LabelsByNameAndNumber) {
  snrasm::AssembleResult r = Assemble(
      "  jump later\n"
      "first:\n"  // auto: 0
      "#1:\n"     // explicit 1
      "  end\n"
      "later:\n"    // auto: 2 (1 is taken)
      "named#5:\n"  // explicit 5
      "  jump named\n");
  ASSERT_TRUE(r.ok()) << r.ErrorText("src");
  std::vector<uint32_t> table;
  for (size_t i = 0; i < r.snr[0] / 4u; ++i) table.push_back(r.snr[16 + 4 * i] | (r.snr[17 + 4 * i] << 8));
  EXPECT_EQ(table, (std::vector<uint32_t>{6, 6, 10, 0, 0, 10}));
  EXPECT_EQ(r.snr[16 + 24 + 4], 2);  // jump later -> label 2
}

TEST(ScenarioAsm, ErrorsNameLineAndColumn) {
  struct Case {
    const char* src;
    const char* expected;
  } cases[] = {
      {"end\n  bogus 1\n", "x:2:3: unknown command \"bogus\""},
      {"settimer 1073741824\n", "x:1:10: immediate value 1073741824 is outside -1073741824 to 1073741823"},
      {"jump nowhere\n", "x:1:6: undefined label \"nowhere\""},
      {"a:\na:\n", "x:2:1: label \"a\" is already defined on line 1"},
      {"set 1 2\n", "x:1:1: set takes 2 operands (variable, value); 1 given"},
      {"img.load 1, \"TOOLONGNAME.GGP\"\n", "x:1:13: a file name has at most 12 bytes (this one has 15)"},
      {"str.set 0, \"ab\\q\"\n", "x:1:15: unknown escape \\q"},
      {"str.set 0, \"\xF0\x9F\x98\x80\"\n",
       "x:1:13: text that has no Shift-JIS form (write such bytes as \\xHH)"},
      {"calc 1 = 2 | 3\n", "x:1:14: the first byte after an expression ends it and must be above 4"},
      {"if 1 < 2\n", "x:1:9: expected \"&&\", \"goto LABEL\", \"then INDEX = VALUE\" or \"nop\""},
      {"msg 1 { \"a\" wait\n", "x:2:1: message without closing \"}\""},
      {"end extra\n", "x:1:1: end takes no operands; 1 given"},
      {"calc 1 = 2 extra\n", "x:1:12: expected an operator + - * / %"},
      {"end\n.inst 0x10000\n", "x:2:7: command word 65536 is outside 0 to 65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    snrasm::AssembleResult r = Assemble(c.src);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.snr.empty());
    EXPECT_EQ(r.ErrorText("x").substr(0, r.ErrorText("x").find('\n') + 1), std::string(c.expected) + "\n");
  }
}

// The assembler explains what a command takes, what was meant, and what the
// program the source is for lacks.
TEST(ScenarioAsm, ErrorsExplainTheCommand) {
  struct Case {
    const char* src;
    std::optional<Program> program;
    const char* expected;
  } cases[] = {
      {"layer.setup 1, 2, 3, 4, 5, 6, 7\n", std::nullopt,
       "x:1:1: layer.setup takes 9 operands (layer, x, y, width, height, image, imagex, imagey, visible); 7 "
       "given"},
      {"jumpfile\n", std::nullopt, "x:1:1: jumpfile takes 1 operand (script); 0 given"},
      // Commas inside a label list and inside strings do not count; a trailer ends the operands.
      {"a:\n  jumptable 0, [a, a], 3\n", std::nullopt,
       "x:2:3: jumptable takes 2 operands (index, labels); 3 given"},
      {"layer.setpu 1\n", std::nullopt, "x:1:1: unknown command \"layer.setpu\"; did you mean layer.setup"},
      {"  JUMFILE \"A\"\n", std::nullopt, "x:1:3: unknown command \"JUMFILE\"; did you mean jumpfile?"},
      {".program velkasys\n  set 1, 2\n  runon 1\n", std::nullopt,
       "x:3:3: runon is a command of velka2 only; velkasys does not have it"},
      {"  layer.setup 1, 0, 0, 8, 8, 0, 0, 0, 1\n", Program::VelkaSys,
       "x:1:3: layer.setup is a command of velka2 only; velkasys does not have it"},
      {".program velka2\n", Program::VelkaSys, "x:1:10: the source is for velka2 but velkasys was asked for"},
      {"end\n.program velkasys\n", std::nullopt, "x:2:1: .program must come before the first command"},
      {".program velka3\n", std::nullopt, "x:1:10: expected velka2 or velkasys after .program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    snrasm::AssembleResult r = Assemble(c.src, {c.program});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.ErrorText("x").substr(0, std::string_view(c.expected).size()), c.expected);
  }
  // The same sources assemble when they fit.
  EXPECT_TRUE(Assemble("a:\n  jumptable 0, [a, a] | 0x01\n  str.set 1, \"a, b\"\n").ok());
  EXPECT_TRUE(Assemble(".program velkasys\n  set 1, 2\n  end\n", {Program::VelkaSys}).ok());
  EXPECT_TRUE(Assemble("  layer.setup 1, 0, 0, 8, 8, 0, 0, 0, 1\n", {Program::Velka2}).ok());
}

TEST(ScenarioAsm, SeveralErrorsAreAllReported) {
  snrasm::AssembleResult r = Assemble("bogus\nend\nset 1\njump x\n");
  ASSERT_EQ(r.errors.size(), 3u);
  EXPECT_EQ(r.errors[0].line, 1);
  EXPECT_EQ(r.errors[1].line, 3);
  EXPECT_EQ(r.errors[2].line, 4);
}

// Files that no assembler wrote: odd label tables, broken instructions,
// header words, bytes beyond the code. Each disassembles to source that
// assembles to the same bytes.
TEST(ScenarioDisasm, OddFilesRoundTrip) {
  auto u32 = [](std::vector<uint8_t>& b, uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  std::vector<std::vector<uint8_t>> files;
  {
    // Unsorted labels, one inside an instruction, one past the code, a
    // 2-byte table tail, header words, an instruction running off the code.
    std::vector<uint8_t> f;
    u32(f, 18), u32(f, 14), u32(f, 0xDEADBEEF), u32(f, 7);
    u32(f, 8), u32(f, 2), u32(f, 500), u32(f, 0);
    f.push_back(0xAB), f.push_back(0xCD);
    std::vector<uint8_t> code = {0x04, 0x00, 6, 0, 1, 0, 0x00, 0x00, 4, 0, 0x01, 0x00, 0x30, 0x00};
    f.insert(f.end(), code.begin(), code.end());
    f.push_back(0x99);  // beyond the code
    files.push_back(f);
  }
  {
    // Length words below 4, commands nobody has, trailing operand bytes,
    // an unterminated message, an expression without end byte, half an
    // instruction at the end.
    std::vector<uint8_t> code = {0x03, 0x00, 2,  0,                    // length 2
                                 0x07, 0x0C, 5,  0, 0x11,              // 0C07
                                 0x02, 0x04, 7,  0, 0x00, 0x00, 0x00,  // 0402 + 3 bytes
                                 0x08, 0x09, 11, 0, 1,    0,    0,    0,    0xFF, 1, 0, 'A',  // msg, no end
                                 0x04, 0x04, 11, 0, 1,    0,    0,    5,    0,    0, 0,  // calc, no end byte
                                 0x07, 0x04, 14, 0, 1,    0,    0,    0,    0x09, 2, 0, 0,
                                 0,    0x05,                                 // if, cut short
                                 0x07, 0x00, 8,  0, 0,    0,    0,    0x80,  // jumptable, no count
                                 0x00};
    std::vector<uint8_t> f;
    u32(f, 0), u32(f, static_cast<uint32_t>(code.size())), u32(f, 0), u32(f, 0);
    f.insert(f.end(), code.begin(), code.end());
    files.push_back(f);
  }
  {
    // Random bytes after a valid header.
    std::mt19937 rng(12345);
    for (int n = 0; n < 200; ++n) {
      std::vector<uint8_t> f;
      uint32_t labels = rng() % 4, size = rng() % 120;
      u32(f, labels * 4), u32(f, size), u32(f, rng()), u32(f, rng());
      for (uint32_t i = 0; i < labels; ++i) u32(f, rng() % (size + 8));
      for (uint32_t i = 0; i < size; ++i) {
        // Mostly plausible command words and lengths, to reach the decoders.
        uint32_t r = rng();
        f.push_back(static_cast<uint8_t>(i % 4 == 1 ? r % 16 : i % 4 == 2 ? 4 + r % 24 : r));
      }
      files.push_back(f);
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    std::string text, error;
    ASSERT_TRUE(Disassemble(files[i], text, error)) << error;
    snrasm::AssembleResult r = Assemble(text);
    ASSERT_TRUE(r.ok()) << r.ErrorText("disasm") << text;
    EXPECT_EQ(r.snr, files[i]) << text;
  }
}

TEST(ScenarioDisasm, RejectsFilesShorterThanTheirHeader) {
  std::string text, error;
  std::vector<uint8_t> f(10, 0);
  EXPECT_FALSE(Disassemble(f, text, error));
  EXPECT_EQ(error, "file of 10 bytes is shorter than the 16-byte header");
  f.assign(16, 0);
  f[4] = 9;
  EXPECT_FALSE(Disassemble(f, text, error));
  EXPECT_EQ(error, "code of 9 bytes runs past the end of the file (offset 16)");
}

TEST(ScenarioTool, AsmAndDisasmSubcommands) {
  std::filesystem::path velka = ProgramPath("velka");
  if (!std::filesystem::exists(velka)) GTEST_SKIP() << "velka not built";
  TempDir dir;
  {
    std::ofstream(dir.path() / "a.src") << "start:\n  msg 3 { \"こんにちは\" wait }\n  jump start\n";
    std::ofstream(dir.path() / "bad.src") << "end\n  jump nowhere\n";
  }
  RunResult r = RunProgram(velka, dir.path(), {"asm", "a.src", "-o", "A.SNR"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunProgram(velka, dir.path(), {"disasm", "A.SNR"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "#0:\n  msg 3 { \"こんにちは\" wait }\n  jump #0\n");
  r = RunProgram(velka, dir.path(), {"asm", "bad.src", "-o", "B.SNR"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "bad.src:2:8: undefined label \"nowhere\"\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "B.SNR"));
}

}  // namespace
}  // namespace velka::test

namespace velka::test {
namespace {

// Every scenario example of the language documentation assembles and round trips.
TEST(ScenarioDocs, ExamplesAssemble) {
  std::ifstream in(std::string(VELKA_SOURCE_DIR) + "/docs/scenario-language.md");
  ASSERT_TRUE(in.good());
  std::string line, block;
  bool inBlock = false;
  int blocks = 0, startLine = 0, n = 0;
  while (std::getline(in, line)) {
    ++n;
    if (!inBlock && line == "```scenario") {
      inBlock = true;
      block.clear();
      startLine = n;
    } else if (inBlock && line == "```") {
      inBlock = false;
      ++blocks;
      SCOPED_TRACE("example at line " + std::to_string(startLine));
      AssembleScenario(block);  // fails the test on errors and checks the round trip
    } else if (inBlock) {
      block += line + "\n";
    }
  }
  EXPECT_GE(blocks, 10);
}

}  // namespace
}  // namespace velka::test
