#include "engine/script/decoded_code.h"

#include <algorithm>
#include <vector>

#include "engine/core/byte_io.h"

namespace velka {

DecodedInstruction* DecodedCode::At(uint32_t offset, std::span<const uint8_t> code,
                                    std::span<const uint32_t> labels) {
  if (offset > code.size() || code.size() - offset < 4) return nullptr;
  const uint8_t* p = code.data() + offset;
  const uint16_t op = LoadLe16(p);
  if (op != 0x0402 && op != 0x0404 && op != 0x0407) return nullptr;
  auto [it, fresh] = byOffset_.try_emplace(offset, nullptr);
  if (!fresh) return it->second;
  const uint16_t len = LoadLe16(p + 2);
  if (len < 4 || len > code.size() - offset) return nullptr;
  DecodedInstruction in;
  in.opcode = op;
  in.start = offset;
  in.next = offset + len;
  if (!DecodeOperands(in, std::span<const uint8_t>(p + 4, len - 4u))) return nullptr;
  // A jump to a label outside the table or the code is left to the handler,
  // which reports it.
  if (in.action == DecodedInstruction::kJump) {
    if (in.number < labels.size() && labels[in.number] <= code.size())
      in.jumpTarget = labels[in.number];
    else
      in.action = DecodedInstruction::kHandler;
  }
  it->second = &records_.emplace_back(std::move(in));
  return it->second;
}

bool DecodedCode::DecodeOperands(DecodedInstruction& in, std::span<const uint8_t> operands) {
  switch (in.opcode) {
    case 0x0402:
      if (operands.size() < 4) return false;
      in.kind = DecodedInstruction::kIncrement;
      in.value = DecodedValue::From(LoadLe32(operands.data()));
      return true;
    case 0x0404:
      return DecodeExpression(in, operands);
    default:
      DecodeCondition(in, operands);
      return true;
  }
}

// 0404 u16 target, { byte op, value v }..., end byte > 4: the terms run up to
// a byte above 4 or the end of the operands; a term closes the product when
// the byte after it has 0 or 1 in its low four bits. Malformed when the target
// or a term's value runs past the operands.
bool DecodedCode::DecodeExpression(DecodedInstruction& in, std::span<const uint8_t> p) {
  const size_t size = p.size();
  if (size < 2) return false;
  std::vector<DecodedTerm> terms;
  size_t at = 2;
  while (at < size && p[at] <= 4) {
    const uint8_t op = p[at];
    if (size - at - 1 < 4) return false;
    const DecodedValue v = DecodedValue::From(LoadLe32(p.data() + at + 1));
    at += 5;
    const bool closes = at < size && (p[at] & 0x0F) <= 1;
    terms.push_back({v, op, closes});
    in.divides |= op >= 3;
  }
  in.kind = DecodedInstruction::kExpression;
  in.number = LoadLe16(p.data());
  in.count = static_cast<uint32_t>(terms.size());
  in.terms = std::make_unique<DecodedTerm[]>(terms.size());
  std::copy(terms.begin(), terms.end(), in.terms.get());
  return true;
}

// 0407 { value a, byte comparison, value b, byte action }...: tests joined by
// AND; the action after a test: 0 = jump to a u16 label, 1 = var[u16 index] =
// value, 0xFF = nothing, anything else = another test follows. A test is only
// reached when the ones before it hold, so whatever is malformed after a test
// becomes the action kHandler: it is reported when the tests before it hold,
// and otherwise the instruction just goes on.
void DecodedCode::DecodeCondition(DecodedInstruction& in, std::span<const uint8_t> p) {
  const size_t size = p.size();
  std::vector<DecodedTest> tests;
  in.kind = DecodedInstruction::kCondition;
  in.action = DecodedInstruction::kHandler;
  size_t at = 0;
  for (;;) {
    if (size - at < 9) break;
    DecodedTest t;
    t.a = DecodedValue::From(LoadLe32(p.data() + at));
    t.holds = DecodedTest::HoldsMask(p[at + 4]);
    t.b = DecodedValue::From(LoadLe32(p.data() + at + 5));
    tests.push_back(t);
    if (size - at < 10) break;
    const uint8_t action = p[at + 9];
    at += 10;
    if (action == 0 || action == 1) {
      if (size - at < (action == 0 ? 2u : 6u)) break;
      const uint16_t number = LoadLe16(p.data() + at);
      in.action = action == 0 ? DecodedInstruction::kJump : DecodedInstruction::kAssign;
      in.number = number;
      if (action == 1) in.value = DecodedValue::From(LoadLe32(p.data() + at + 2));
      break;
    }
    if (action == 0xFF) {
      in.action = DecodedInstruction::kNothing;
      break;
    }
  }
  in.count = static_cast<uint32_t>(tests.size());
  in.tests = std::make_unique<DecodedTest[]>(tests.size());
  std::copy(tests.begin(), tests.end(), in.tests.get());
}

}  // namespace velka
