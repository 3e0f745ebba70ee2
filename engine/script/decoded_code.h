#pragma once
// The integer instructions of a tight scenario loop (0402 increment, 0404
// expression, 0407 condition), decoded once per loaded script so that the
// interpreter runs them record to record: each record holds its next offset,
// its jump target already looked up in the label table, and its value
// operands already split into immediates and variable reads, with links to
// the records that follow it.
//
// Scripts mix code and data and are entered at labels, so nothing is decoded
// ahead of the instruction pointer: an instruction is decoded the first time
// the interpreter reaches its offset, and a link is resolved the first time it
// is followed. Only a well-formed instruction gets a record; a malformed one
// (and a condition whose tests reach a malformed tail or a bad label) is left
// to the command's handler, which reports it. The records depend only on the
// slot's code and label table, so the slot drops them whenever those change.
//
// Memory: the offsets that reached an integer instruction are kept in a hash
// map, so the cost follows the integer instructions a script has run (about
// 120 bytes each with the map's node, plus 12 per expression term and 20 per
// test), never the size of the script.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/script/variables.h"

namespace velka {

// The arithmetic of the integer commands' values, quotients and remainders
// (the comparisons are DecodedTest's masks).
namespace int_math {

inline int32_t Wrap(int64_t x) { return IntVars::Wrap32(x); }
// Bits 0 to 30 of a value word, sign-extended from bit 30.
inline int32_t SignExtend31(uint32_t word) { return static_cast<int32_t>(word << 1) >> 1; }
// Quotient and remainder with a zero divisor giving 0; INT_MIN / -1 wraps to
// INT_MIN as 32-bit hardware arithmetic would.
inline int32_t Quotient(int32_t a, int32_t b) { return b == 0 ? 0 : Wrap(int64_t{a} / b); }
inline int32_t Remainder(int32_t a, int32_t b) { return b == 0 ? 0 : Wrap(int64_t{a} % b); }

}  // namespace int_math

// The integer variables while decoded instructions run: none of them resizes
// the array, so its data and size are read once.
struct IntVarView {
  int32_t* data = nullptr;
  uint32_t count = 0;  // at most 2^31: no 32-bit index reaches further

  static IntVarView Of(IntVars& v) {
    return {v.values().data(), static_cast<uint32_t>(std::min<size_t>(v.values().size(), 0x80000000u))};
  }
  // A negative index is outside too: as an unsigned number it is 2^31 or more.
  bool InRange(int32_t i) const { return static_cast<uint32_t>(i) < count; }
  int32_t Get(int32_t i) const { return InRange(i) ? data[i] : 0; }
  void Set(int32_t i, int32_t value) {
    if (InRange(i)) data[i] = value;
  }
};

// A value operand: the integer variable `var`, plus the immediate `imm`. An
// immediate has var = -1, which is outside any array and reads 0; a variable
// has imm = 0; a negative variable index always reads 0, so it decodes as
// the immediate 0.
struct DecodedValue {
  int32_t var = -1;
  int32_t imm = 0;

  static DecodedValue From(uint32_t word) {
    const int32_t n = int_math::SignExtend31(word);
    if (!(word & 0x80000000u)) return {-1, n};
    return n >= 0 ? DecodedValue{n, 0} : DecodedValue{-1, 0};
  }
  int32_t Get(const IntVarView& v) const { return v.Get(var) + imm; }
};

// One term of an expression: its operator and whether the byte after it
// closes the running product (its low four bits are 0 or 1).
struct DecodedTerm {
  DecodedValue value;
  uint8_t op = 0;  // 0 +, 1 -, 2 x, 3 /, 4 rem
  bool closes = false;
};

// One test of a condition: a compared with b. `holds` has bit 0 set when the
// test holds for a < b, bit 1 for a = b, bit 2 for a > b (0 for an unknown
// comparison, which is always false).
struct DecodedTest {
  DecodedValue a;
  DecodedValue b;
  uint8_t holds = 0;

  static uint8_t HoldsMask(uint8_t comparison) {
    constexpr uint8_t kMasks[6] = {0b010, 0b001, 0b011, 0b100, 0b110, 0b101};  // =, <, <=, >, >=, !=
    return comparison < 6 ? kMasks[comparison] : 0;
  }
  bool Holds(int32_t x, int32_t y) const { return (holds >> ((x > y) - (x < y) + 1)) & 1; }
};

struct DecodedInstruction {
  enum Kind : uint8_t { kIncrement, kExpression, kCondition };
  // What a condition does when all its tests hold.
  enum Action : uint8_t {
    kNothing,
    kJump,
    kAssign,
    kHandler,  // malformed operands (in a record, also a bad label) after the tests: the handler reports it
  };

  Kind kind = kIncrement;
  Action action = kNothing;
  bool divides = false;  // an expression with / or rem
  uint16_t opcode = 0;
  uint16_t number = 0;      // the target (kExpression), the assigned index (kAssign) or the label (kJump)
  uint32_t count = 0;       // terms (kExpression) or tests (kCondition)
  uint32_t start = 0;       // code offset of the instruction
  uint32_t next = 0;        // start + length
  uint32_t jumpTarget = 0;  // code offset of the label (kJump)
  DecodedValue value;       // the index operand (kIncrement) or the assigned value (kAssign)
  // The records at `next` and at `jumpTarget`: null until followed, and
  // while there is none (the instruction there goes through its handler).
  DecodedInstruction* nextRecord = nullptr;
  DecodedInstruction* jumpRecord = nullptr;
  std::unique_ptr<DecodedTerm[]> terms;
  std::unique_ptr<DecodedTest[]> tests;
};

// The records of one loaded script. A record never moves once made, so
// records link to each other directly.
class DecodedCode {
 public:
  // The record of the instruction at `offset` of `code`, decoding it on first
  // sight; null when it is not a well-formed 0402, 0404 or 0407.
  DecodedInstruction* At(uint32_t offset, std::span<const uint8_t> code, std::span<const uint32_t> labels);
  // The record at `in`'s next offset (or jump target), kept in `in` once found.
  DecodedInstruction* Follow(DecodedInstruction& in, bool jumped, std::span<const uint8_t> code,
                             std::span<const uint32_t> labels) {
    DecodedInstruction*& link = jumped ? in.jumpRecord : in.nextRecord;
    if (!link) link = At(jumped ? in.jumpTarget : in.next, code, labels);
    return link;
  }
  // Decodes the operands of `in.opcode` (0402, 0404 or 0407) into `in`;
  // false when a 0402 or 0404 is malformed. A condition always decodes: a
  // malformed tail becomes the action kHandler, and a jump keeps its label
  // number in `number`, unchecked. The handlers run instructions from here
  // too, so both paths read operands the same way.
  static bool DecodeOperands(DecodedInstruction& in, std::span<const uint8_t> operands);
  // Drops every record (the slot's code changed or was freed).
  void Clear() { *this = DecodedCode{}; }
  size_t RecordCount() const { return records_.size(); }

  // 0404: the expression's value, wrapping as 32-bit integers: a running sum
  // S and a running product P. + and - set P (or add to S when they close
  // it); x, / and rem work on P (and add it to S, clearing it, when they
  // close it).
  static int32_t Evaluate(const DecodedInstruction& in, const IntVarView& vars) {
    const DecodedTerm* t = in.terms.get();
    const DecodedTerm* end = t + in.count;
    uint32_t sum = 0;
    uint32_t product = 0;
    if (!in.divides) {
      for (; t != end; ++t) {
        const uint32_t v = static_cast<uint32_t>(t->value.Get(vars));
        const bool multiplies = t->op == 2;
        const uint32_t term = multiplies ? product * v : (t->op == 1 ? 0u - v : v);
        sum += t->closes ? term : 0u;
        product = t->closes ? (multiplies ? 0u : product) : term;
      }
      return static_cast<int32_t>(sum + product);
    }
    for (; t != end; ++t) {
      const int32_t v = t->value.Get(vars);
      const int32_t p = static_cast<int32_t>(product);
      uint32_t term;
      switch (t->op) {
        case 0:
          term = static_cast<uint32_t>(v);
          break;
        case 1:
          term = 0u - static_cast<uint32_t>(v);
          break;
        case 2:
          term = product * static_cast<uint32_t>(v);
          break;
        case 3:
          term = static_cast<uint32_t>(int_math::Quotient(p, v));
          break;
        default:
          term = static_cast<uint32_t>(int_math::Remainder(p, v));
          break;
      }
      if (t->closes) {
        sum += term;
        if (t->op > 1) product = 0;
      } else {
        product = term;
      }
    }
    return static_cast<int32_t>(sum + product);
  }

  // 0407: true when every test holds (they are asked in order; the first
  // false one decides).
  static bool TestsHold(const DecodedInstruction& in, const IntVarView& vars) {
    const DecodedTest* t = in.tests.get();
    for (const DecodedTest* end = t + in.count; t != end; ++t)
      if (!t->Holds(t->a.Get(vars), t->b.Get(vars))) return false;
    return true;
  }

 private:
  static bool DecodeExpression(DecodedInstruction& in, std::span<const uint8_t> p);
  static void DecodeCondition(DecodedInstruction& in, std::span<const uint8_t> p);

  std::deque<DecodedInstruction> records_;                      // never moved: records point at each other
  std::unordered_map<uint32_t, DecodedInstruction*> byOffset_;  // null: no record there
};

}  // namespace velka
