#pragma once
// CTextList: the name list and the item list, plain Shift-JIS text files in
// archive "DATA" with one entry per non-blank line, numbered from 1.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace velka {

class CArchive;

class CTextList {
 public:
  static constexpr int kMaxEntries = 1024;

  // Load results.
  static constexpr int kOk = 0;
  static constexpr int kOpenFailed = 1;  // the member cannot be opened
  static constexpr int kNoMemory = 2;    // no memory for the text
  static constexpr int kShortRead = 3;   // fewer bytes than the member's size
  static constexpr int kNoTableMemory = 4;

  // Loads member `name` of `archive` (opened quietly); earlier contents are
  // freed first. Returns one of the results above.
  int Load(CArchive& archive, std::string_view name);
  // Parses `text` as a list file (the loader's second half; for tests and tools).
  int Parse(std::string_view text);
  // Entry n (1 ≤ n ≤ Count()) as a zero-terminated CP932 string; otherwise "".
  const char* Get(int n) const;
  int Count() const { return count_; }
  // Where entry n (1 ≤ n ≤ Count()) starts in the parsed text, in bytes.
  size_t Offset(int n) const { return size_t(entries_[size_t(n)] - buffer_.get()); }
  void Free();

 private:
  int IndexBuffer();

  std::unique_ptr<char[]> buffer_;
  std::vector<const char*> entries_;  // entries_[0] is unused
  int count_ = 0;
};

}  // namespace velka
