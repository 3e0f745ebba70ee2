// Command group 0x04: the integer variables (assignment, expressions,
// conditions, random numbers and block operations). 0409 and 040A, the system
// settings, live with the sound commands.
#include "engine/script/group04_integers.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/byte_io.h"
#include "engine/core/profile.h"
#include "engine/engine.h"
#include "engine/script/command_table.h"
#include "engine/script/decoded_code.h"
#include "engine/script/script.h"

namespace velka {

void SeedRandom(Engine& e, uint32_t seed) { e.random.Seed(seed); }

namespace {

// 0400 u16 n: resize the integer variables.
bool IntsResize(Engine&, CScript& s) {
  s.ints.Resize(s.ReadU16());
  return true;
}

// 0401 value index, value v: var[index] = v.
bool IntAssign(Engine&, CScript& s) {
  int32_t index = s.ReadValue();
  int32_t v = s.ReadValue();
  s.ints.Set(index, v);
  return true;
}

// Reports the current instruction as malformed: its operands run past its end.
bool OperandsRunPast(CScript& s) {
  s.SkipOperands(s.RemainingOperands().size() + 1);
  return true;
}

// The decoded operands of the current instruction, all of them read.
bool DecodeCurrent(CScript& s, uint16_t opcode, DecodedInstruction& in) {
  const std::span<const uint8_t> operands = s.RemainingOperands();
  in.opcode = opcode;
  if (!DecodedCode::DecodeOperands(in, operands)) return false;
  s.SkipOperands(operands.size());
  return true;
}

}  // namespace

// 0402, 0404 and 0407 read their operands as the interpreter's decoded
// records do (decoded_code.h); the interpreter runs well-formed instances from
// those records, so these handlers see the malformed ones, and every instance
// while another handler is installed for one of the three.
bool IntIncrement(Engine&, CScript& s) {
  s.ints.Add(s.ReadValue(), 1);
  return true;
}

bool IntExpression(Engine&, CScript& s) {
  DecodedInstruction in;
  if (!DecodeCurrent(s, 0x0404, in)) return OperandsRunPast(s);
  IntVarView vars = IntVarView::Of(s.ints);
  vars.Set(in.number, DecodedCode::Evaluate(in, vars));
  return true;
}

bool IntCondition(Engine&, CScript& s) {
  DecodedInstruction in;
  DecodeCurrent(s, 0x0407, in);  // a malformed tail is the action kHandler
  IntVarView vars = IntVarView::Of(s.ints);
  if (!DecodedCode::TestsHold(in, vars)) return true;
  switch (in.action) {
    case DecodedInstruction::kHandler:
      return OperandsRunPast(s);
    case DecodedInstruction::kJump:
      return s.JumpToLabel(in.number);
    case DecodedInstruction::kAssign:
      vars.Set(in.number, in.value.Get(vars));
      break;
    case DecodedInstruction::kNothing:
      break;
  }
  return true;
}

namespace {

// 0403 value index: var[index] - 1.
bool IntDecrement(Engine&, CScript& s) {
  s.ints.Add(s.ReadValue(), -1);
  return true;
}

// 0405 value first, value last, value v: var[first..last] = v.
bool IntFill(Engine&, CScript& s) {
  int64_t first = s.ReadValue();
  int64_t last = s.ReadValue();
  int32_t v = s.ReadValue();
  // Indices outside the array are skipped, so only the part inside is walked.
  first = std::max<int64_t>(first, 0);
  last = std::min<int64_t>(last, static_cast<int64_t>(s.ints.count()) - 1);
  for (int64_t i = first; i <= last; ++i) s.ints.Set(i, v);
  return true;
}

// 0408 value index, value n: var[index] = a random number mod n; 0 when n <= 0.
bool IntRandom(Engine& e, CScript& s) {
  int32_t index = s.ReadValue();
  int32_t n = s.ReadValue();
  int32_t r = e.random.Next();
  s.ints.Set(index, n > 0 ? r % n : 0);
  return true;
}

// 040B value index, value source: var[index] = var[source].
bool IntCopyIndirect(Engine&, CScript& s) {
  int32_t index = s.ReadValue();
  int32_t source = s.ReadValue();
  s.ints.Set(index, s.ints.Get(source));
  return true;
}

// 040C value a, value b: exchange var[a] and var[b].
bool IntExchange(Engine&, CScript& s) {
  int32_t a = s.ReadValue();
  int32_t b = s.ReadValue();
  int32_t va = s.ints.Get(a);
  int32_t vb = s.ints.Get(b);
  s.ints.Set(a, vb);
  s.ints.Set(b, va);
  return true;
}

// 040D value destination, value source, value count: copy a block of
// variables as if the source block were copied out first.
bool IntCopyBlock(Engine&, CScript& s) {
  int64_t dst = s.ReadValue();
  int64_t src = s.ReadValue();
  int64_t count = s.ReadValue();
  if (dst == src || count <= 0 || s.stop()) return true;
  // Only destinations inside the array are written.
  int64_t from = std::max<int64_t>(0, -dst);
  int64_t to = std::min<int64_t>(count, static_cast<int64_t>(s.ints.count()) - dst);
  if (from >= to) return true;
  std::vector<int32_t> block;
  block.reserve(static_cast<size_t>(to - from));
  for (int64_t k = from; k < to; ++k) block.push_back(s.ints.Get(src + k));
  for (int64_t k = from; k < to; ++k) s.ints.Set(dst + k, block[static_cast<size_t>(k - from)]);
  return true;
}

}  // namespace

std::span<const CommandInfo> Group04Commands() {
  // clang-format off
  static constexpr CommandInfo kRows[] = {
      // opcode mnemonic operands ext programs handler, then names meaning errors
      {0x0400, "var.count", "w", "", kInBoth, IntsResize,
       "count", "Size the integer variables (values kept stay, new ones are 0).",
       "0x01040000 out of memory"},
      {0x0401, "set", "vv", "", kInBoth, IntAssign,
       "variable, value", "Set a variable.",
       ""},
      {0x0402, "inc", "v", "", kInBoth, IntIncrement,
       "variable", "Add 1 to a variable.",
       ""},
      {0x0403, "dec", "v", "", kInBoth, IntDecrement,
       "variable", "Subtract 1 from a variable.",
       ""},
      {0x0404, "calc", "wE", "", kInBoth, IntExpression,
       "target, expression", "Compute an expression of + - * / % and store it in a variable.",
       ""},
      {0x0405, "var.fill", "vvv", "", kInBoth, IntFill,
       "first, last, value", "Set variables first to last to one value.",
       ""},
      {0x0407, "if", "C", "", kInBoth, IntCondition,
       "condition", "Test comparisons joined by &&; when all hold, jump, assign or do nothing.",
       ""},
      {0x0408, "random", "vv", "", kInBoth, IntRandom,
       "variable, n", "Set a variable to a random number from 0 to n - 1.",
       ""},
      {0x040B, "var.getind", "vv", "", kInVelka2, IntCopyIndirect,
       "variable, source", "Set a variable to the variable whose number source gives.",
       ""},
      {0x040C, "var.swap", "vv", "", kInVelka2, IntExchange,
       "a, b", "Exchange two variables.",
       ""},
      {0x040D, "var.copy", "vvv", "", kInVelka2, IntCopyBlock,
       "dest, source, count", "Copy count variables from source on to dest on (the blocks may overlap).",
       ""},
  };
  // clang-format on
  return kRows;
}

}  // namespace velka
