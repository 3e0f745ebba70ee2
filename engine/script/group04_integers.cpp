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
#include "engine/script/script.h"

namespace velka {

void SeedRandom(Engine& e, uint32_t seed) { e.random.Seed(seed); }

namespace {

int32_t Wrap(int64_t x) { return IntVars::Wrap32(x); }

// Quotient and remainder with a zero divisor giving 0; INT_MIN / -1 wraps to
// INT_MIN as 32-bit hardware arithmetic would.
int32_t Quotient(int32_t a, int32_t b) { return b == 0 ? 0 : Wrap(int64_t{a} / b); }
int32_t Remainder(int32_t a, int32_t b) { return b == 0 ? 0 : Wrap(int64_t{a} % b); }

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

// 0402 value index: var[index] + 1.
bool IntIncrement(Engine&, CScript& s) {
  s.ints.Add(s.ReadValue(), 1);
  return true;
}

// 0403 value index: var[index] - 1.
bool IntDecrement(Engine&, CScript& s) {
  s.ints.Add(s.ReadValue(), -1);
  return true;
}

// 0404 u16 target, { byte op, value v }..., end byte > 4:
// var[target] = the expression, with x, / and remainder binding tighter than
// + and -. A running sum S and a running product P, both wrapping as 32-bit
// integers. A term closes the product when the byte after it has 0 or 1 (+ or
// -) in its low four bits. The terms are read straight from the operand bytes.
bool IntExpression(Engine&, CScript& s) {
  const uint16_t target = s.ReadU16();
  if (s.stop()) return true;
  const std::span<const uint8_t> code = s.RemainingOperands();
  const size_t size = code.size();
  size_t at = 0;
  int32_t sum = 0;
  int32_t product = 0;
  while (at < size && code[at] <= 4) {
    const uint8_t op = code[at];
    if (size - at - 1 < 4) {
      // The value runs past the instruction: the reader reports it.
      s.SkipOperands(at + 1);
      s.ReadWord();
      return true;
    }
    const int32_t v = s.DecodeValue(LoadLe32(code.data() + at + 1));
    at += 5;
    const bool closes = at < size && (code[at] & 0x0F) <= 1;
    int32_t term = 0;
    switch (op) {
      case 0:
        term = v;
        break;
      case 1:
        term = Wrap(-int64_t{v});
        break;
      case 2:
        term = Wrap(int64_t{product} * v);
        break;
      case 3:
        term = Quotient(product, v);
        break;
      default:
        term = Remainder(product, v);
        break;
    }
    if (closes) {
      sum = Wrap(int64_t{sum} + term);
      if (op > 1) product = 0;
    } else {
      product = term;
    }
  }
  if (at < size) ++at;  // the end byte
  s.SkipOperands(at);
  s.ints.Set(target, Wrap(int64_t{sum} + product));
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

bool Compare(uint8_t how, int32_t a, int32_t b) {
  switch (how) {
    case 0:
      return a == b;
    case 1:
      return a < b;
    case 2:
      return a <= b;
    case 3:
      return a > b;
    case 4:
      return a >= b;
    case 5:
      return a != b;
    default:
      return false;
  }
}

// 0407 { value a, byte comparison, value b, byte action }...: tests joined by
// AND; action 0 = jump to a u16 label, 1 = var[u16 index] = value, 0xFF =
// nothing, anything else = another test follows. A false test skips the rest.
// The operands are read straight from the instruction's bytes; one running
// past the end is handed to the reader, which reports it.
bool IntCondition(Engine&, CScript& s) {
  const std::span<const uint8_t> code = s.RemainingOperands();
  const uint8_t* p = code.data();
  const size_t size = code.size();
  size_t at = 0;
  auto missing = [&](size_t need) {
    if (size - at >= need) return false;
    s.SkipOperands(at);
    s.SkipOperands(need);  // reports the instruction as malformed
    return true;
  };
  for (;;) {
    if (missing(4)) return true;
    const int32_t a = s.DecodeValue(LoadLe32(p + at));
    at += 4;
    if (missing(1)) return true;
    const uint8_t how = p[at++];
    if (missing(4)) return true;
    const int32_t b = s.DecodeValue(LoadLe32(p + at));
    at += 4;
    if (!Compare(how, a, b)) return true;
    if (missing(1)) return true;
    const uint8_t action = p[at++];
    if (action == 0) {
      if (missing(2)) return true;
      const uint16_t label = LoadLe16(p + at);
      s.SkipOperands(at + 2);
      return s.JumpToLabel(label);
    }
    if (action == 1) {
      if (missing(6)) return true;
      const uint16_t index = LoadLe16(p + at);
      s.ints.Set(index, s.DecodeValue(LoadLe32(p + at + 2)));
      s.SkipOperands(at + 6);
      return true;
    }
    if (action == 0xFF) {
      s.SkipOperands(at);
      return true;
    }
  }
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
      // opcode mnemonic operands ext programs handler
      {0x0400, "var.count", "w", "", kInBoth, IntsResize},
      {0x0401, "set", "vv", "", kInBoth, IntAssign},
      {0x0402, "inc", "v", "", kInBoth, IntIncrement},
      {0x0403, "dec", "v", "", kInBoth, IntDecrement},
      {0x0404, "calc", "wE", "", kInBoth, IntExpression},
      {0x0405, "var.fill", "vvv", "", kInBoth, IntFill},
      {0x0407, "if", "C", "", kInBoth, IntCondition},
      {0x0408, "random", "vv", "", kInBoth, IntRandom},
      {0x040B, "var.getind", "vv", "", kInVelka2, IntCopyIndirect},
      {0x040C, "var.swap", "vv", "", kInVelka2, IntExchange},
      {0x040D, "var.copy", "vvv", "", kInVelka2, IntCopyBlock},
  };
  // clang-format on
  return kRows;
}

}  // namespace velka
