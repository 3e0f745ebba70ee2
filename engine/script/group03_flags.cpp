// Command group 0x03: the flags (a growable bit array of the interpreter).
#include <algorithm>
#include <cstdint>

#include "engine/core/profile.h"
#include "engine/engine.h"
#include "engine/script/command_table.h"
#include "engine/script/script.h"

namespace velka {
namespace {

// 0300 u16 n: resize the flags to n bits.
bool FlagsResize(Engine&, CScript& s) {
  s.flags.Resize(s.ReadU16());
  return true;
}

// 0301 value i: set flag i.
bool FlagSet(Engine&, CScript& s) {
  int32_t i = s.ReadValue();
  if (!s.flags.Set(i)) return s.CommandErrorHere(0);
  return true;
}

// 0302 value i: clear flag i.
bool FlagClear(Engine&, CScript& s) {
  int32_t i = s.ReadValue();
  if (!s.flags.Clear(i)) return s.CommandErrorHere(0);
  return true;
}

// 0303 value i: toggle flag i.
bool FlagToggle(Engine&, CScript& s) {
  int32_t i = s.ReadValue();
  if (!s.flags.Toggle(i)) return s.CommandErrorHere(0);
  return true;
}

// 0304 value first, value last: set flags first..last.
bool FlagSetRange(Engine&, CScript& s) {
  int32_t first = s.ReadValue();
  int32_t last = s.ReadValue();
  if (!s.flags.SetRange(first, last)) return s.CommandErrorHere(0);
  return true;
}

// 0305 value first, value last: clear flags first..last.
bool FlagClearRange(Engine&, CScript& s) {
  int32_t first = s.ReadValue();
  int32_t last = s.ReadValue();
  if (!s.flags.ClearRange(first, last)) return s.CommandErrorHere(0);
  return true;
}

// 0306 value first, value last: toggle flags first..last.
bool FlagToggleRange(Engine&, CScript& s) {
  int32_t first = s.ReadValue();
  int32_t last = s.ReadValue();
  if (!s.flags.ToggleRange(first, last)) return s.CommandErrorHere(0);
  return true;
}

// 0307 value i, label: jump when flag i is set.
bool FlagJumpIfSet(Engine&, CScript& s) {
  int32_t i = s.ReadValue();
  uint16_t label = s.ReadU16();
  if (s.stop() || !s.flags.Get(i)) return true;
  return s.JumpToLabel(label);
}

// 0308 value i, label: jump when flag i is clear (or outside the array).
bool FlagJumpIfClear(Engine&, CScript& s) {
  int32_t i = s.ReadValue();
  uint16_t label = s.ReadU16();
  if (s.stop() || s.flags.Get(i)) return true;
  return s.JumpToLabel(label);
}

// 0309 value source, value destination, value count: copy a block of flags.
// Flags outside the array read as 0 and are not written; overlapping blocks
// copy correctly.
bool FlagCopy(Engine&, CScript& s) {
  int64_t src = s.ReadValue();
  int64_t dst = s.ReadValue();
  int64_t count = s.ReadValue();
  if (count <= 0 || s.stop()) return true;
  // Only the offsets whose destination lies in the array write anything, and
  // skipping the others changes no flag a later offset reads.
  int64_t bits = static_cast<int64_t>(s.flags.count());
  int64_t from = std::max<int64_t>(0, -dst);
  int64_t to = std::min<int64_t>(count, bits - dst);
  if (from >= to) return true;
  if (src > dst) {
    for (int64_t k = from; k < to; ++k) s.flags.Assign(dst + k, s.flags.Get(src + k));
  } else {
    for (int64_t k = to - 1; k >= from; --k) s.flags.Assign(dst + k, s.flags.Get(src + k));
  }
  return true;
}

}  // namespace

std::span<const CommandInfo> Group03Commands() {
  // clang-format off
  static constexpr CommandInfo kRows[] = {
      // opcode mnemonic operands ext programs handler, then names meaning errors
      {0x0300, "flag.count", "w", "", kInBoth, FlagsResize,
       "count", "Size the flags to this many bits (the bits kept stay as they are).",
       "0x01030000 out of memory"},
      {0x0301, "flag.set", "v", "", kInBoth, FlagSet,
       "flag", "Set a flag.",
       "0x01030100 flag outside the array"},
      {0x0302, "flag.clear", "v", "", kInBoth, FlagClear,
       "flag", "Clear a flag.",
       "0x01030200 flag outside the array"},
      {0x0303, "flag.toggle", "v", "", kInBoth, FlagToggle,
       "flag", "Flip a flag.",
       "0x01030300 flag outside the array"},
      {0x0304, "flag.setrange", "vv", "", kInBoth, FlagSetRange,
       "first, last", "Set flags first to last.",
       "0x01030400 a flag outside the array (the earlier ones are changed)"},
      {0x0305, "flag.clearrange", "vv", "", kInBoth, FlagClearRange,
       "first, last", "Clear flags first to last.",
       "0x01030500 a flag outside the array (the earlier ones are changed)"},
      {0x0306, "flag.togglerange", "vv", "", kInBoth, FlagToggleRange,
       "first, last", "Flip flags first to last.",
       "0x01030600 a flag outside the array (the earlier ones are changed)"},
      {0x0307, "flag.ifset", "vl", "", kInBoth, FlagJumpIfSet,
       "flag, target", "Jump to the label when the flag is set.",
       ""},
      {0x0308, "flag.ifclear", "vl", "", kInBoth, FlagJumpIfClear,
       "flag, target", "Jump to the label when the flag is clear (or outside the array).",
       ""},
      {0x0309, "flag.copy", "vvv", "", kInBoth, FlagCopy,
       "source, dest, count", "Copy count flags from source on to dest on (the blocks may overlap).",
       ""},
  };
  // clang-format on
  return kRows;
}

}  // namespace velka
