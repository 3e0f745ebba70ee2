#include "engine/script/variables.h"

namespace velka {

void FlagBits::Resize(int64_t bits) {
  size_t n = bits > 0 ? static_cast<size_t>(bits) : 0;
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

}  // namespace velka
