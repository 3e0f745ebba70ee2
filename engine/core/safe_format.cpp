/*
 * Expands a game-data format in one pass: plain text is copied, and each accepted integer
 * directive is rebuilt into a fresh format and handed to snprintf with the next 32-bit argument. A
 * directive that fails to parse yields a single literal "%", and scanning resumes just after it,
 * so the rest of that directive comes out as plain text.
 */
#include "engine/core/safe_format.h"

#include <cstdio>

namespace velka {
namespace {

bool IsFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads up to three digits at `i`; false when the number exceeds the bound.
bool ReadBounded(std::string_view f, size_t& i, int& out) {
  out = 0;
  while (i < f.size() && IsDigit(f[i])) {
    out = out * 10 + (f[i] - '0');
    if (out > kMaxFormatWidth) return false;
    ++i;
  }
  return true;
}

}  // namespace

std::string SafeFormat(std::string_view format, std::span<const int32_t> args) {
  std::string out;
  size_t next = 0;
  size_t i = 0;
  while (i < format.size()) {
    char c = format[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    size_t start = i++;
    if (i < format.size() && format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // Parse one conversion: flags, width, precision, length, conversion letter.
    std::string directive = "%";
    while (i < format.size() && IsFlag(format[i])) directive += format[i++];
    int width = 0;
    size_t w0 = i;
    bool ok = ReadBounded(format, i, width);
    directive.append(format.substr(w0, i - w0));
    if (ok && i < format.size() && format[i] == '.') {
      directive += format[i++];
      size_t p0 = i;
      int prec = 0;
      ok = ReadBounded(format, i, prec);
      directive.append(format.substr(p0, i - p0));
    }
    while (ok && i < format.size() && (format[i] == 'h' || format[i] == 'l')) ++i;
    char conv = i < format.size() ? format[i] : '\0';
    bool known =
        conv == 'd' || conv == 'i' || conv == 'u' || conv == 'x' || conv == 'X' || conv == 'o' || conv == 'c';
    if (!ok || !known) {
      // Not a conversion we accept: copy the "%" and go on after it.
      out += format[start];
      i = start + 1;
      continue;
    }
    ++i;
    int32_t v = next < args.size() ? args[next] : 0;
    ++next;
    directive += conv;
    // Room for a width and a precision of kMaxFormatWidth each plus sign and prefix; len below
    // still clamps to the buffer.
    char buf[2 * kMaxFormatWidth + 32];
    int n;
    if (conv == 'd' || conv == 'i')
      n = std::snprintf(buf, sizeof buf, directive.c_str(), static_cast<int>(v));
    else if (conv == 'c')
      n = std::snprintf(buf, sizeof buf, directive.c_str(), static_cast<int>(static_cast<unsigned char>(v)));
    else
      n = std::snprintf(buf, sizeof buf, directive.c_str(), static_cast<unsigned>(v));
    // A failed snprintf drops this conversion, but its argument stays consumed.
    if (n < 0) continue;
    size_t len = static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1;
    out.append(buf, len);
  }
  // "%c" with 0 writes a NUL byte; the text stops there, as a C string would.
  size_t nul = out.find('\0');
  if (nul != std::string::npos) out.resize(nul);
  return out;
}

}  // namespace velka
