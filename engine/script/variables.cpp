/*
 * Implements the flag bit operations and the save records of the flag and integer arrays. Each
 * Restore checks the stored count against the bytes the reader still holds before it allocates,
 * and leaves the array untouched when that check fails.
 */
#include "engine/script/variables.h"

namespace velka {

void FlagBits::Resize(int64_t bits) {
  size_t n = bits > 0 ? static_cast<size_t>(bits) : 0;
  // Shrinking from 16 to 10 bits gives keep = 10 and two bytes, and the loop below clears bits 10
  // to 15; growing from 3 to 12 bits clears bits 3 to 15.
  size_t keep = n < bits_ ? n : bits_;
  bytes_.resize((n + 7) / 8, 0);
  // Clear every bit from `keep` on: the tail of a shrunk array and any bits a
  // previous larger size left in the last kept byte.
  for (size_t i = keep; i < bytes_.size() * 8; ++i) bytes_[i >> 3] &= static_cast<uint8_t>(~(1u << (i & 7)));
  bits_ = n;
}

void FlagBits::Assign(size_t bits, std::vector<uint8_t> bytes) {
  bytes.resize((bits + 7) / 8, 0);
  bytes_ = std::move(bytes);
  bits_ = bits;
  for (size_t i = bits; i < bytes_.size() * 8; ++i) bytes_[i >> 3] &= static_cast<uint8_t>(~(1u << (i & 7)));
}

bool FlagBits::Apply(int64_t i, int op) {
  if (!InRange(i)) return false;
  uint8_t& b = bytes_[static_cast<size_t>(i) >> 3];
  uint8_t m = static_cast<uint8_t>(1u << (i & 7));
  // Op 1 sets, op 0 clears and any other value toggles.
  if (op == 1)
    b |= m;
  else if (op == 0)
    b &= static_cast<uint8_t>(~m);
  else
    b ^= m;
  return true;
}

bool FlagBits::ApplyRange(int64_t first, int64_t last, int op) {
  for (int64_t i = first; i <= last; ++i)
    if (!Apply(i, op)) return false;
  return true;
}

void FlagBits::Serialize(ByteWriter& w) const {
  w.U32(static_cast<uint32_t>(bits_));
  w.Bytes(bytes_);
}

bool FlagBits::Restore(ByteReader& r) {
  const uint32_t n = r.U32();
  const size_t byteCount = (size_t{n} + 7) / 8;
  // A count of 0xFFFFFFFF would need 536870912 bytes, so it fails unless the reader really holds
  // them.
  if (!r.ok() || byteCount > r.remaining()) {
    r.Fail();
    return false;
  }
  const std::span<const uint8_t> b = r.Bytes(byteCount);
  Assign(n, std::vector<uint8_t>(b.begin(), b.end()));
  return true;
}

void IntVars::Serialize(ByteWriter& w) const {
  w.U32(static_cast<uint32_t>(v_.size()));
  for (int32_t v : v_) w.I32(v);
}

bool IntVars::Restore(ByteReader& r) {
  const uint32_t n = r.U32();
  // Comparing with remaining / 4 checks that N four-byte values fit without forming the product 4
  // * N.
  if (!r.ok() || n > r.remaining() / 4) {
    r.Fail();
    return false;
  }
  std::vector<int32_t> values(n);
  for (int32_t& v : values) v = r.I32();
  v_ = std::move(values);
  return true;
}

}  // namespace velka
