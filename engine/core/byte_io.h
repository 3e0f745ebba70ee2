#pragma once
// Bounded little-endian byte records: every save record and every parser of
// little-endian data reads and writes through these.
//
// ByteReader never reads outside its span. A read past the end sets a sticky
// error and returns zero (or an empty value); every later read does the same,
// so a parser reads all its fields and checks `ok()` once at the end.
// ByteWriter appends to a vector.
//
// A subsystem's save record is a pair over these types:
//   uint32_t SerializedSize() const;      // bytes Serialize writes
//   void Serialize(ByteWriter& w) const;  // appends exactly that many bytes
//   bool Restore(ByteReader& r);          // reads the record at r's position
// Restore reads into temporaries and commits only when the whole record read
// well and every field is in range: on a short or damaged record it returns
// false and the subsystem is unchanged. Each pair has a round-trip test.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velka {

// Little-endian loads and stores at a pointer the caller has bounded.
inline uint16_t LoadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void StoreLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}
  ByteReader(const uint8_t* data, size_t size) : data_(data, size) {}

  uint8_t U8() {
    const uint8_t* p = Take(1);
    return p ? p[0] : 0;
  }
  uint16_t U16() {
    const uint8_t* p = Take(2);
    return p ? LoadLe16(p) : 0;
  }
  uint32_t U32() {
    const uint8_t* p = Take(4);
    return p ? LoadLe32(p) : 0;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  // `n` bytes; empty (and failed) when fewer remain.
  std::span<const uint8_t> Bytes(size_t n) {
    const uint8_t* p = Take(n);
    return p ? std::span<const uint8_t>(p, n) : std::span<const uint8_t>();
  }
  // Copies `n` bytes into `out`; zero-fills `out` when fewer remain.
  void CopyTo(uint8_t* out, size_t n) {
    const uint8_t* p = Take(n);
    if (p)
      std::memcpy(out, p, n);
    else
      std::memset(out, 0, n);
  }
  // A fixed field of `n` bytes holding text up to its first zero byte.
  std::string FixedString(size_t n) {
    const uint8_t* p = Take(n);
    if (!p) return {};
    const char* c = reinterpret_cast<const char*>(p);
    return std::string(c, strnlen(c, n));
  }
  void Skip(size_t n) { Take(n); }

  // Marks the record damaged (a field read whole but out of its range).
  void Fail() { ok_ = false; }
  bool ok() const { return ok_; }
  size_t offset() const { return pos_; }
  size_t remaining() const { return ok_ ? data_.size() - pos_ : 0; }
  bool AtEnd() const { return ok_ && pos_ == data_.size(); }

 private:
  const uint8_t* Take(size_t n) {
    if (!ok_ || n > data_.size() - pos_) {
      ok_ = false;
      return nullptr;
    }
    const uint8_t* p = data_.data() + pos_;
    pos_ += n;
    return p;
  }

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  bool ok_ = true;
};

class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}

  // Numbers and bytes are stored into room made by resize: GCC 12 at -O3
  // misreads a range insert into a vector that was empty as a write past
  // its end (-Wstringop-overflow).
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) { StoreLe16(Grow(2), v); }
  void U32(uint32_t v) { StoreLe32(Grow(4), v); }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void Bytes(std::span<const uint8_t> b) {
    if (!b.empty()) std::memcpy(Grow(b.size()), b.data(), b.size());
  }
  // A fixed field of `n` bytes: the text cut to `n`, zero-padded.
  void FixedString(std::string_view s, size_t n) {
    size_t k = s.size() < n ? s.size() : n;
    out_.insert(out_.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(k));
    out_.insert(out_.end(), n - k, 0);
  }
  void Zeros(size_t n) { out_.insert(out_.end(), n, 0); }
  size_t size() const { return out_.size(); }

 private:
  // Makes `n` more bytes at the end and returns where they start.
  uint8_t* Grow(size_t n) {
    const size_t at = out_.size();
    out_.resize(at + n);
    return out_.data() + at;
  }

  std::vector<uint8_t>& out_;
};

}  // namespace velka
