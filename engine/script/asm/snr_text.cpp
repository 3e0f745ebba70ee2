/*
 * Converts between scenario-language literal bodies and CP932 bytes. EncodeLiteral collects runs
 * of plain UTF-8 text and converts each run as a whole when an escape or the end is reached, while
 * escapes add their bytes directly. QuoteBytes goes the other way: a byte becomes text only when
 * its conversion to UTF-8 converts back to the same bytes, otherwise it becomes \xHH, which
 * EncodeLiteral reads back as that raw byte.
 */
#include "engine/script/asm/snr_text.h"

#include "engine/core/sjis.h"

namespace velka::snrasm {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> EncodeLiteral(std::string_view body, std::string& error, size_t& errorPos) {
  std::string out;
  std::string text;  // UTF-8 waiting for conversion
  size_t textStart = 0;
  // A run converts as one piece, so a failure is reported at the run's first byte.
  auto flush = [&]() -> bool {
    if (text.empty()) return true;
    std::optional<std::string> b = TryUtf8ToCp932(text);
    if (!b) {
      error = "text that has no Shift-JIS form (write such bytes as \\xHH)";
      errorPos = textStart;
      return false;
    }
    out += *b;
    text.clear();
    return true;
  };
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c != '\\') {
      if (text.empty()) textStart = i;
      text += c;
      continue;
    }
    // Pending text is flushed before an escape so the bytes stay in the order written.
    if (!flush()) return std::nullopt;
    if (i + 1 >= body.size()) {
      error = "a backslash ends the string";
      errorPos = i;
      return std::nullopt;
    }
    char e = body[++i];
    switch (e) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '0':
        out += '\0';
        break;
      case 'x': {
        int h = i + 1 < body.size() ? HexDigit(body[i + 1]) : -1;
        int l = i + 2 < body.size() ? HexDigit(body[i + 2]) : -1;
        if (h < 0 || l < 0) {
          error = "\\x needs two hexadecimal digits";
          // i was already advanced past the backslash, so i - 1 points at it.
          errorPos = i - 1;
          return std::nullopt;
        }
        out += static_cast<char>(h * 16 + l);
        // Skips the two digits: "\x4A" adds the single byte 0x4A, unconverted.
        i += 2;
        break;
      }
      default:
        error = std::string("unknown escape \\") + e;
        errorPos = i - 1;
        return std::nullopt;
    }
  }
  if (!flush()) return std::nullopt;
  return out;
}

std::string QuoteBytes(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  auto raw = [&](uint8_t b) {
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 15];
  };
  for (size_t i = 0; i < bytes.size();) {
    uint8_t b = static_cast<uint8_t>(bytes[i]);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // Tab, CR and zero are not handled here, so they are written as \xHH.
    if (b == '\n') {
      out += "\\n";
      ++i;
      continue;
    }
    // A lead byte is tried as a two-byte character. If the round trip fails, only this byte is
    // written raw and the next byte is examined on its own.
    size_t n = IsSjisLeadByte(b) ? 2 : 1;
    if (b >= 0x80 && i + n <= bytes.size()) {
      std::string_view ch = bytes.substr(i, n);
      std::optional<std::string> u = TryCp932ToUtf8(ch);
      if (u && !u->empty()) {
        std::optional<std::string> back = TryUtf8ToCp932(*u);
        if (back && *back == ch) {
          out += *u;
          i += n;
          continue;
        }
      }
    }
    raw(b);
    ++i;
  }
  out += '"';
  return out;
}

}  // namespace velka::snrasm
