#pragma once
// The operands of the integer commands a tight scenario loop runs on every
// pass: 0404 (an expression) and 0407 (tests and an action) are evaluated
// here straight from the instruction's bytes, without changing anything, and
// the handlers (group04_integers.cpp) apply the result. The interpreter runs
// well-formed instances from their decoded form instead (decoded_code.h),
// which must give the same results; these evaluators are the reference, and
// the path that reports malformed operands.
#include <cstddef>
#include <cstdint>

#include "engine/core/byte_io.h"
#include "engine/script/decoded_code.h"
#include "engine/script/script.h"
#include "engine/script/variables.h"

namespace velka {

// 0402 value index: var[index] + 1.
bool IntIncrement(Engine&, CScript& s);
// 0404 u16 target, { byte op, value v }..., end byte > 4: var[target] = the expression.
bool IntExpression(Engine&, CScript& s);
// 0407 { value a, byte comparison, value b, byte action }...: tests and an action.
bool IntCondition(Engine&, CScript& s);

// 0404: var[target] = value, from `used` operand bytes.
struct IntExpressionResult {
  uint16_t target = 0;
  int32_t value = 0;
  uint32_t used = 0;
};

// The expression of 0404 over its `size` operand bytes at `p`, with x, / and
// remainder binding tighter than + and -: a running sum S and a running
// product P, both wrapping as 32-bit integers. A term closes the product when
// the byte after it has 0 or 1 (+ or -) in its low four bits; the terms end at
// a byte above 4 or at the end of the operands. False when the target or a
// term's value runs past the operands.
inline bool EvaluateIntExpression(const CScript& s, const uint8_t* p, size_t size, IntExpressionResult& out) {
  using namespace int_math;
  if (size < 2) return false;
  size_t at = 2;
  int32_t sum = 0;
  int32_t product = 0;
  while (at < size && p[at] <= 4) {
    const uint8_t op = p[at];
    if (size - at - 1 < 4) return false;
    const int32_t v = s.DecodeValue(LoadLe32(p + at + 1));
    at += 5;
    const bool closes = at < size && (p[at] & 0x0F) <= 1;
    int32_t term;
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
  out.target = LoadLe16(p);
  out.value = Wrap(int64_t{sum} + product);
  out.used = static_cast<uint32_t>(at);
  return true;
}

// 0407: what the tests decided.
struct IntConditionResult {
  enum Kind : uint8_t {
    kMalformed,  // operands run past the instruction
    kGoOn,       // a false test, or the action 0xFF: nothing to do
    kJump,       // jump to label `number`
    kAssign,     // var[number] = value
  };
  Kind kind = kMalformed;
  uint16_t number = 0;
  int32_t value = 0;
  uint32_t used = 0;  // operand bytes up to the action's end (kJump, kAssign, action 0xFF)
};

// The tests of 0407 over its `size` operand bytes at `p`, joined by AND; the
// action after a test: 0 = jump to a u16 label, 1 = var[u16 index] = value,
// 0xFF = nothing, anything else = another test follows. A false test skips
// the rest (what follows it is not read).
inline IntConditionResult EvaluateIntCondition(const CScript& s, const uint8_t* p, size_t size) {
  IntConditionResult r;
  size_t at = 0;
  for (;;) {
    // value a, comparison byte, value b; then the action byte when the test holds.
    if (size - at < 9) return r;
    const int32_t a = s.DecodeValue(LoadLe32(p + at));
    const int32_t b = s.DecodeValue(LoadLe32(p + at + 5));
    if (!int_math::Compare(p[at + 4], a, b)) {
      r.kind = IntConditionResult::kGoOn;
      return r;
    }
    if (size - at < 10) return r;
    const uint8_t action = p[at + 9];
    at += 10;
    if (action == 0 || action == 1) {
      const size_t need = action == 0 ? 2 : 6;
      if (size - at < need) return r;
      r.kind = action == 0 ? IntConditionResult::kJump : IntConditionResult::kAssign;
      r.number = LoadLe16(p + at);
      if (action == 1) r.value = s.DecodeValue(LoadLe32(p + at + 2));
      r.used = static_cast<uint32_t>(at + need);
      return r;
    }
    if (action == 0xFF) {
      r.kind = IntConditionResult::kGoOn;
      r.used = static_cast<uint32_t>(at);
      return r;
    }
  }
}

}  // namespace velka
