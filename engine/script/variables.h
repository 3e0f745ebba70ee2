#pragma once
// The scenario's variables: integer variables, flags and string variables.
// All three are growable arrays addressed by signed indices; an index outside
// the array reads as zero (or empty) and a write to it is ignored, so a script
// can never reach memory outside them.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/byte_io.h"

namespace velka {

// Signed 32-bit integer variables, initially none.
class IntVars {
 public:
  // 0 outside [0, count).
  int32_t Get(int64_t i) const { return InRange(i) ? v_[static_cast<size_t>(i)] : 0; }
  // Ignored outside [0, count).
  void Set(int64_t i, int32_t value) {
    if (InRange(i)) v_[static_cast<size_t>(i)] = value;
  }
  // Adds `delta` with 32-bit wrap-around; ignored outside the array.
  void Add(int64_t i, int32_t delta) {
    if (InRange(i)) v_[static_cast<size_t>(i)] = Wrap32(int64_t{v_[static_cast<size_t>(i)]} + delta);
  }
  // Keeps the first min(old, new) values and zero-fills the rest. A negative
  // count empties the array.
  void Resize(int64_t n) { v_.resize(n > 0 ? static_cast<size_t>(n) : 0, 0); }
  size_t count() const { return v_.size(); }
  bool InRange(int64_t i) const { return i >= 0 && static_cast<uint64_t>(i) < v_.size(); }
  const std::vector<int32_t>& values() const { return v_; }
  std::vector<int32_t>& values() { return v_; }

  // The save record: the count N, then N signed 32-bit values. Restore
  // resizes to N and copies them; a count the record cannot hold is damage.
  uint32_t SerializedSize() const { return 4 + 4 * static_cast<uint32_t>(v_.size()); }
  void Serialize(ByteWriter& w) const;
  bool Restore(ByteReader& r);

  // Wraps a 64-bit result to 32 bits the way two's-complement hardware does.
  static int32_t Wrap32(int64_t x) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x)));
  }

 private:
  std::vector<int32_t> v_;
};

// A bit array, initially empty. Bit i lives in byte i / 8 at bit i % 8 (bit 0
// least significant), the layout the save file stores.
class FlagBits {
 public:
  // 0 outside [0, count).
  bool Get(int64_t i) const { return InRange(i) && ((bytes_[static_cast<size_t>(i) >> 3] >> (i & 7)) & 1); }
  // Set, clear or toggle one bit; false (nothing changed) outside the array.
  bool Set(int64_t i) { return Apply(i, 1); }
  bool Clear(int64_t i) { return Apply(i, 0); }
  bool Toggle(int64_t i) { return Apply(i, 2); }
  bool Assign(int64_t i, bool on) { return Apply(i, on ? 1 : 0); }
  // first..last inclusive; nothing when first > last; stops with false at the
  // first index outside the array, leaving the bits before it changed.
  bool SetRange(int64_t first, int64_t last) { return ApplyRange(first, last, 1); }
  bool ClearRange(int64_t first, int64_t last) { return ApplyRange(first, last, 0); }
  bool ToggleRange(int64_t first, int64_t last) { return ApplyRange(first, last, 2); }
  // Keeps the first min(old, new) bits and clears the rest.
  void Resize(int64_t bits);
  size_t count() const { return bits_; }
  bool InRange(int64_t i) const { return i >= 0 && static_cast<uint64_t>(i) < bits_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // Replaces the whole array (loading a saved game): `bytes` is resized to
  // (bits + 7) / 8 and bits beyond `bits` are cleared.
  void Assign(size_t bits, std::vector<uint8_t> bytes);

  // The save record: the bit count N, then the (N + 7) / 8 bytes as held.
  uint32_t SerializedSize() const { return 4 + static_cast<uint32_t>(bytes_.size()); }
  void Serialize(ByteWriter& w) const;
  bool Restore(ByteReader& r);

 private:
  bool Apply(int64_t i, int op);
  bool ApplyRange(int64_t first, int64_t last, int op);
  size_t bits_ = 0;
  std::vector<uint8_t> bytes_;
};

// String variables (CP932 byte strings), initially none.
class StringVars {
 public:
  // Empty outside [0, count).
  const std::string& Get(int64_t i) const { return InRange(i) ? s_[static_cast<size_t>(i)] : empty_; }
  // Ignored outside [0, count).
  void Set(int64_t i, std::string value) {
    if (InRange(i)) s_[static_cast<size_t>(i)] = std::move(value);
  }
  // Resizing discards every value: all slots become empty.
  void Resize(int64_t n) {
    s_.clear();
    s_.resize(n > 0 ? static_cast<size_t>(n) : 0);
  }
  size_t count() const { return s_.size(); }
  bool InRange(int64_t i) const { return i >= 0 && static_cast<uint64_t>(i) < s_.size(); }
  const std::vector<std::string>& values() const { return s_; }
  std::vector<std::string>& values() { return s_; }

 private:
  std::vector<std::string> s_;
  static inline const std::string empty_{};
};

}  // namespace velka
