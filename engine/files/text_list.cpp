#include "engine/files/text_list.h"

#include <cstring>
#include <new>

#include "engine/core/sjis.h"
#include "engine/files/archive.h"

namespace velka {
namespace {

bool IsSpace(uint8_t c) { return c == ' ' || (c >= 9 && c <= 13); }
bool EndsLine(uint8_t c) { return c >= 9 && c <= 13; }  // tab, LF, VT, FF, CR
bool IsTrailByte(uint8_t c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// Collects the entries of the zero-terminated text in `buf`, writing a zero
// byte at each entry's end. Returns the number found, at most `max`.
int Scan(char* buf, const char** out, int max) {
  uint8_t* p = reinterpret_cast<uint8_t*>(buf);
  int count = 0;
  while (count < max) {
    while (*p != 0 && IsSpace(*p)) ++p;
    if (*p == 0) break;
    uint8_t close = 0;  // 0: the entry ends at a space
    if (*p == '"' || *p == '\'')
      close = *p++;
    else if (*p == '[')
      close = ']', ++p;
    uint8_t* start = p;
    while (*p != 0 && !EndsLine(*p) && *p != (close ? close : uint8_t(' '))) {
      // A double-byte character is never a space, quote, bracket or control
      // byte, whatever its trail byte is.
      p += IsSjisLeadByte(*p) && IsTrailByte(p[1]) ? 2 : 1;
    }
    uint8_t* end = p;
    // The rest of the line is ignored; the line ends at LF, CR or CR LF.
    while (*p != 0 && *p != '\n' && *p != '\r') ++p;
    if (*p == '\r' && p[1] == '\n')
      p += 2;
    else if (*p != 0)
      ++p;
    *end = 0;
    out[++count] = reinterpret_cast<const char*>(start);
  }
  return count;
}

}  // namespace

void CTextList::Free() {
  buffer_.reset();
  entries_.clear();
  count_ = 0;
}

const char* CTextList::Get(int n) const { return n >= 1 && n <= count_ ? entries_[size_t(n)] : ""; }

int CTextList::Load(CArchive& archive, std::string_view name) {
  Free();
  if (!archive.OpenMember(name, true)) return kOpenFailed;
  const uint32_t size = archive.GetSize();
  // size + 1 must not wrap around to a tiny buffer.
  if (size == UINT32_MAX) {
    archive.CloseMember();
    return kNoMemory;
  }
  buffer_.reset(new (std::nothrow) char[size_t(size) + 1]);
  if (!buffer_) {
    archive.CloseMember();
    return kNoMemory;
  }
  const uint32_t got = size > 0 ? archive.Read(buffer_.get(), size) : 0;
  archive.CloseMember();
  if (got < size) {
    buffer_.reset();
    return kShortRead;
  }
  buffer_[size] = 0;
  return IndexBuffer();
}

int CTextList::IndexBuffer() {
  const char* found[kMaxEntries + 1] = {};
  const int count = Scan(buffer_.get(), found, kMaxEntries);
  try {
    entries_.assign(found, found + count + 1);
  } catch (const std::bad_alloc&) {
    buffer_.reset();
    return kNoTableMemory;
  }
  count_ = count;
  return kOk;
}

int CTextList::Parse(std::string_view text) {
  Free();
  buffer_.reset(new (std::nothrow) char[text.size() + 1]);
  if (!buffer_) return kNoMemory;
  std::memcpy(buffer_.get(), text.data(), text.size());
  buffer_[text.size()] = 0;
  return IndexBuffer();
}

}  // namespace velka
