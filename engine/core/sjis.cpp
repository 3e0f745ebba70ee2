/*
 * Converts between CP932 and UTF-8 through two lazily created iconv descriptors, one per
 * direction, each used under its own mutex. The strict forms give up on the first invalid byte.
 * The lenient forms put a replacement in for each bad byte, and return the input unchanged when
 * the descriptor could not be opened.
 */
#include "engine/core/sjis.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>

namespace velka {
namespace {

// One converter per direction; iconv descriptors are not thread-safe, so each
// conversion takes the direction's lock.
struct Converter {
  Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
  ~Converter() {
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
  iconv_t cd;
  std::mutex lock;
};

Converter& FromCp932() {
  static Converter c("UTF-8", "CP932");
  return c;
}
Converter& ToCp932() {
  static Converter c("CP932", "UTF-8");
  return c;
}

// Converts `in`; on an invalid sequence either fails or substitutes `replacement`
// for one input byte and goes on.
std::optional<std::string> Convert(Converter& conv, std::string_view in, const char* replacement) {
  if (conv.cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::lock_guard guard(conv.lock);
  // Clears shift state that an earlier call may have left on this shared descriptor.
  iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  char buf[512];
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  while (srcLeft > 0) {
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    size_t r = iconv(conv.cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (r == static_cast<size_t>(-1)) {
      // E2BIG only means buf filled up; its bytes are already appended, so the loop continues.
      if (errno == E2BIG) continue;
      if (!replacement) return std::nullopt;
      out += replacement;
      // Exactly one input byte is skipped per replacement and the state reset, so conversion
      // resumes at the next byte.
      ++src;
      --srcLeft;
      iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  char* dst = buf;
  size_t dstLeft = sizeof buf;
  // Flushes any pending shift sequence into the output at the end.
  iconv(conv.cd, nullptr, nullptr, &dst, &dstLeft);
  out.append(buf, static_cast<size_t>(dst - buf));
  return out;
}

}  // namespace

std::optional<std::string> TryCp932ToUtf8(std::string_view cp932) {
  return Convert(FromCp932(), cp932, nullptr);
}
std::optional<std::string> TryUtf8ToCp932(std::string_view utf8) { return Convert(ToCp932(), utf8, nullptr); }
std::string Cp932ToUtf8(std::string_view cp932) {
  return Convert(FromCp932(), cp932, "\xEF\xBF\xBD").value_or(std::string(cp932));
}
std::string Utf8ToCp932(std::string_view utf8) {
  return Convert(ToCp932(), utf8, "?").value_or(std::string(utf8));
}

bool EndsWithSingleByteChar(std::string_view s, char c) {
  size_t i = 0;
  size_t last = std::string_view::npos;
  while (i < s.size()) {
    last = i;
    // In "\x95\x5C" the 0x5C is stepped over as a trail byte, so asking for '\\' gives false; a
    // lead byte that is the final byte counts as a one-byte character.
    i += (IsSjisLeadByte(static_cast<uint8_t>(s[i])) && i + 1 < s.size()) ? 2 : 1;
  }
  return last != std::string_view::npos && i - last == 1 && s[last] == c;
}

}  // namespace velka
