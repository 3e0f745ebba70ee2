#pragma once
// Scenario scripts built byte by byte: operand encoders and an SNR file of
// instructions and labels, for tests that need exact or malformed bytes (the
// assembler builds the rest).
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace velka::test {

using Bytes = std::vector<uint8_t>;

// Operand encoders.
inline Bytes U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// An immediate value (-2^30 to 2^30 - 1).
inline Bytes Imm(int32_t v) { return U32(static_cast<uint32_t>(v) & 0x7FFFFFFFu); }
// A reference to integer variable `i`.
inline Bytes Var(int32_t i) { return U32(0x80000000u | (static_cast<uint32_t>(i) & 0x7FFFFFFFu)); }
inline Bytes Byte(uint8_t b) { return {b}; }
inline Bytes U16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
inline Bytes Str(const std::string& s) {
  Bytes b(2 + s.size());
  b[0] = uint8_t(s.size());
  b[1] = uint8_t(s.size() >> 8);
  std::copy(s.begin(), s.end(), b.begin() + 2);
  return b;
}

// A script under construction: instructions, labels placed at code offsets.
class Snr {
 public:
  Snr& Op(uint16_t command, std::initializer_list<Bytes> operands) {
    Bytes ops;
    for (const Bytes& o : operands) ops.insert(ops.end(), o.begin(), o.end());
    uint16_t length = static_cast<uint16_t>(4 + ops.size());
    Bytes head = U16(command);
    Bytes len = U16(length);
    code_.insert(code_.end(), head.begin(), head.end());
    code_.insert(code_.end(), len.begin(), len.end());
    code_.insert(code_.end(), ops.begin(), ops.end());
    return *this;
  }
  // 0401 var[index] = v.
  Snr& Set(int32_t index, int32_t v) { return Op(0x0401, {Imm(index), Imm(v)}); }
  Snr& End() { return Op(0x0000, {}); }
  // A label number whose place is given later by Place.
  uint16_t NewLabel() {
    labels_.push_back(0);
    return static_cast<uint16_t>(labels_.size() - 1);
  }
  Snr& Place(uint16_t label) {
    labels_[label] = static_cast<uint32_t>(code_.size());
    return *this;
  }
  Bytes File() const {
    Bytes f = U32(static_cast<uint32_t>(labels_.size() * 4));
    Bytes c = U32(static_cast<uint32_t>(code_.size()));
    f.insert(f.end(), c.begin(), c.end());
    f.resize(16, 0);
    for (uint32_t l : labels_) {
      Bytes b = U32(l);
      f.insert(f.end(), b.begin(), b.end());
    }
    f.insert(f.end(), code_.begin(), code_.end());
    return f;
  }

 private:
  Bytes code_;
  std::vector<uint32_t> labels_;
};

}  // namespace velka::test
