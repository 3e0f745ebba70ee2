/*
 * Saves and restores a range of script flags and variables as one block. The block holds four
 * int32 fields (first flag, flag count, first variable, variable count), then the flags packed
 * eight to a byte, then the variables as int32 values. ApplyPersistentBlock reads the fields back
 * in the same order that MakePersistentBlock writes them.
 */
#include <algorithm>

#include "engine/core/byte_io.h"
#include "engine/engine.h"
#include "engine/save/blocks.h"
#include "engine/save/container.h"

namespace velka {

namespace {
// More than any scenario keeps; a larger range is refused rather than allocated.
constexpr int64_t kMaxPersistentBytes = int64_t{64} << 20;
}  // namespace

std::vector<uint8_t> MakePersistentBlock(const Engine& e, int32_t firstFlag, int32_t flagCount,
                                         int32_t firstVariable, int32_t variableCount) {
  // Negative counts become zero, so the size check and the loops below never see them.
  flagCount = std::max(flagCount, 0);
  variableCount = std::max(variableCount, 0);
  // The size is summed in 64 bits, so counts near the int32 limit cannot overflow; a range over 64
  // MiB returns an empty vector.
  if (int64_t{FlagBytes(flagCount)} + 4 * int64_t{variableCount} > kMaxPersistentBytes) return {};
  std::vector<uint8_t> out;
  ByteWriter w(out);
  for (int32_t v : {firstFlag, flagCount, firstVariable, variableCount}) w.I32(v);
  std::vector<uint8_t> bits(FlagBytes(flagCount), 0);
  // Flag i of the range goes to byte i / 8, bit i % 8; for example, flag 10 sets bit 2 of byte 1.
  for (int32_t i = 0; i < flagCount; ++i)
    if (e.script.flags.Get(int64_t{firstFlag} + i))
      bits[size_t(i) / 8] |= static_cast<uint8_t>(1u << (i % 8));
  w.Bytes(bits);
  for (int32_t i = 0; i < variableCount; ++i) w.I32(e.script.ints.Get(int64_t{firstVariable} + i));
  return out;
}

void ApplyPersistentBlock(Engine& e, std::span<const uint8_t> block) {
  ByteReader r(block);
  const int32_t firstFlag = r.I32();
  const int32_t flagCount = r.I32();
  const int32_t firstVariable = r.I32();
  const int32_t variableCount = r.I32();
  const std::span<const uint8_t> bits = r.Bytes(FlagBytes(flagCount));
  // The header and all the flag bytes are read before any flag is assigned, so a block too short
  // for them changes nothing.
  if (!r.ok()) return;
  for (int32_t i = 0; i < flagCount; ++i)
    e.script.flags.Assign(int64_t{firstFlag} + i, (bits[size_t(i) / 8] >> (i % 8)) & 1);
  for (int32_t i = 0; i < variableCount; ++i) {
    const int32_t v = r.I32();
    // A block cut off inside the variables keeps the values already set and stops at the first
    // missing one.
    if (!r.ok()) return;
    e.script.ints.Set(int64_t{firstVariable} + i, v);
  }
}

}  // namespace velka
