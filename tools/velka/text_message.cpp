/*
 * Converts between the code bytes of a message instruction and translator text. A message is a
 * sequence of codes: single bytes, some with operands (face 0x04 plus 1 byte, number 0x0A plus 4,
 * voice 0x13 plus 12), and 0xFF text runs that carry a 16-bit length and CP932 text. SplitMessage
 * finds the span from the first to the last text run; RenderMiddle writes that span as UTF-8 with
 * {placeholders}, and EncodeMiddle tokenizes a translation back into codes and runs.
 * ComparePlaceholders checks that a translation keeps the source's placeholders in order and the
 * same tags, while ToShiftJis and Conversions help encode text and read printf-style formats.
 */
#include "tools/velka/text_message.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/byte_io.h"
#include "engine/core/sjis.h"

namespace velka::text {
namespace {

// One code of a message: its kind byte and its length with operands.
struct Code {
  uint8_t kind = 0;
  size_t length = 0;
};

// The code at `p` with `left` bytes from it; length 0 when it is cut short.
Code CodeAt(const uint8_t* p, size_t left) {
  Code c{p[0], 1};
  switch (p[0]) {
    case 0x04:
      c.length = 2;
      break;
    case 0x0A:
      c.length = 5;
      break;
    case 0x13:
      c.length = 13;
      break;
    case 0xFF:
      c.length = left >= 3 ? 3 + size_t(LoadLe16(p + 1)) : 3;
      break;
    default:
      break;
  }
  if (c.length > left) c.length = 0;
  return c;
}

// The placeholders that stand for codes, and their code bytes.
struct Named {
  const char* name;
  uint8_t code;
};
// RenderMiddle also uses this table in reverse, to name these codes.
constexpr Named kSimple[] = {{"wait", 0x02}, {"page", 0x03}, {"nl", 0x06}};

// Codes a {code:XX} may not name: they have meanings (and operands) of their own.
bool IsMeaningful(uint8_t c) {
  // 0x00 also ends a message in SplitMessage.
  return c == 0x00 || c == 0x02 || c == 0x03 || c == 0x04 || c == 0x06 || c == 0x0A || c == 0x13 || c == 0xFF;
}

struct Token {
  enum Kind { kText, kPlaceholder, kNewLine, kTag } kind = kText;
  std::string text;  // the text, or the placeholder / tag as written ("{wait}", "$C1")
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the tag at `s` ("$C1", "$I@5", "$%03d@7"); 0 when there is none.
size_t TagLength(std::string_view s) {
  // "$C1" gives 3, "$I@5" gives 4 and "$%03d@7" gives 7. "$Cx" gives 0 because the number needs at
  // least one digit.
  if (s.size() < 3 || s[0] != '$') return 0;
  size_t i = 2;
  if (s[1] == 'C' || s[1] == 'I') {
    if (i < s.size() && s[i] == '@') ++i;
  } else if (s[1] == '%') {
    // The format part of "$%...@" accepts letters, digits and "-+ #." up to the '@', and must not
    // be empty.
    while (i < s.size() && s[i] != '@' &&
           (std::isalnum(static_cast<unsigned char>(s[i])) || std::strchr("-+ #.", s[i])))
      ++i;
    if (i == 2 || i >= s.size() || s[i] != '@') return 0;
    ++i;
  } else {
    return 0;
  }
  size_t digits = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  return i > digits ? i : 0;
}

std::optional<std::string> PlaceholderCode(std::string_view p, std::string& error);

// Splits translator text into text, placeholders, new lines and tags; false
// with `error` for an unknown placeholder or a "$" that starts no tag.
bool Tokenize(std::string_view s, bool tags, std::vector<Token>& out, std::string& error) {
  // Consecutive text is merged into one token, so an escaped "{" joins the text around it.
  auto text = [&](std::string_view t) {
    if (out.empty() || out.back().kind != Token::kText) out.push_back({Token::kText, ""});
    out.back().text += t;
  };
  while (!s.empty()) {
    if (s.substr(0, 2) == "{{") {
      text("{");
      s.remove_prefix(2);
    } else if (s[0] == '{') {
      size_t close = s.find('}');
      if (close == std::string_view::npos) {
        error = "a \"{\" without its \"}\" (write \"{{\" for a brace of the text)";
        return false;
      }
      // The placeholder is checked here, so an unknown one fails at tokenizing, before any
      // encoding.
      if (!PlaceholderCode(s.substr(0, close + 1), error)) return false;
      out.push_back({Token::kPlaceholder, std::string(s.substr(0, close + 1))});
      s.remove_prefix(close + 1);
    } else if (tags && s[0] == '$') {
      // "$n" and "$N" both become the same "$n" newline token.
      if (s.size() >= 2 && (s[1] == 'n' || s[1] == 'N')) {
        out.push_back({Token::kNewLine, "$n"});
        s.remove_prefix(2);
        continue;
      }
      size_t n = TagLength(s);
      if (n == 0) {
        error = "a \"$\" that starts no tag (the tags are $n, $C1, $C@5, $I1, $I@5 and $%d@5)";
        return false;
      }
      out.push_back({Token::kTag, std::string(s.substr(0, n))});
      s.remove_prefix(n);
    } else {
      size_t n = 1;
      while (n < s.size() && s[n] != '{' && !(tags && s[n] == '$')) ++n;
      text(s.substr(0, n));
      s.remove_prefix(n);
    }
  }
  return true;
}

// The code bytes of a placeholder's text ("{face:1}"); nullopt with `error`.
std::optional<std::string> PlaceholderCode(std::string_view p, std::string& error) {
  std::string_view inner = p.substr(1, p.size() - 2);
  for (const Named& n : kSimple)
    if (inner == n.name) return std::string(1, char(n.code));
  // The name is the part before the first colon. Without a colon the argument is empty, so
  // "{face}" fails.
  size_t colon = inner.find(':');
  std::string_view name = inner.substr(0, colon);
  std::string_view arg = colon == std::string_view::npos ? std::string_view() : inner.substr(colon + 1);
  // Accepts 1 to 10 digits in `base`, with a value no greater than `max`, e.g. "1f" in base 16
  // gives 31.
  auto number = [&](int base, uint64_t max) -> std::optional<uint64_t> {
    if (arg.empty() || arg.size() > 10) return std::nullopt;
    uint64_t v = 0;
    for (char c : arg) {
      int d = IsDigit(c)                                                     ? c - '0'
              : (base == 16 && std::isxdigit(static_cast<unsigned char>(c))) ? (std::tolower(c) - 'a' + 10)
                                                                             : -1;
      if (d < 0) return std::nullopt;
      v = v * uint64_t(base) + uint64_t(d);
    }
    if (v > max) return std::nullopt;
    return v;
  };
  if (name == "face") {
    if (auto v = number(10, 255)) return std::string{char(0x04), char(*v)};
  } else if (name == "num") {
    // {num:300} gives 0A 2C 01 00 00, the 32-bit value in little-endian order.
    if (auto v = number(10, 0xFFFFFFFFu)) {
      std::string out(5, '\0');
      out[0] = 0x0A;
      StoreLe32(reinterpret_cast<uint8_t*>(out.data() + 1), uint32_t(*v));
      return out;
    }
  } else if (name == "code") {
    // {code:05} gives the byte 05; {code:04} is refused because 0x04 is the face code.
    if (auto v = number(16, 255); v && !IsMeaningful(uint8_t(*v))) return std::string(1, char(*v));
  } else if (name == "voice") {
    std::optional<std::string> file = TryUtf8ToCp932(arg);
    // The CP932 name must be 1 to 12 bytes with no NUL; zeros pad it out to 12.
    if (file && !file->empty() && file->size() <= 12 && file->find('\0') == std::string::npos) {
      std::string out(13, '\0');
      out[0] = 0x13;
      std::memcpy(out.data() + 1, file->data(), file->size());
      return out;
    }
  }
  error = "unknown placeholder " + std::string(p);
  return std::nullopt;
}

}  // namespace

// Walks to a 0x00 code or the end. For 04 01 FF 02 00 'a' 'b' 06 FF 01 00 'c' 00 it gives begin 2
// and end 12, so the 06 between the runs falls inside the span and the face code stays in the
// prefix. Nullopt for a cut-short code or a message with no text run.
std::optional<MessageSplit> SplitMessage(std::span<const uint8_t> codes) {
  MessageSplit split;
  bool any = false;
  size_t at = 0;
  while (at < codes.size() && codes[at] != 0x00) {
    Code c = CodeAt(&codes[at], codes.size() - at);
    if (c.length == 0) return std::nullopt;
    if (c.kind == 0xFF) {
      if (!any) split.begin = at;
      any = true;
      split.end = at + c.length;
    }
    at += c.length;
  }
  if (!any) return std::nullopt;
  return split;
}

std::optional<std::string> RenderMiddle(std::span<const uint8_t> middle) {
  std::string out;
  size_t at = 0;
  while (at < middle.size()) {
    Code c = CodeAt(&middle[at], middle.size() - at);
    if (c.length == 0) return std::nullopt;
    const uint8_t* p = &middle[at];
    switch (c.kind) {
      case 0xFF: {
        std::optional<std::string> t =
            TryCp932ToUtf8(std::string_view(reinterpret_cast<const char*>(p + 3), c.length - 3));
        if (!t) return std::nullopt;
        // A literal '{' is doubled so that Tokenize reads it back as text.
        for (char ch : *t) out += ch == '{' ? std::string("{{") : std::string(1, ch);
        break;
      }
      case 0x02:
      case 0x03:
      case 0x06:
        for (const Named& n : kSimple)
          if (n.code == c.kind) out.append("{").append(n.name).append("}");
        break;
      case 0x04:
        out += "{face:" + std::to_string(p[1]) + "}";
        break;
      case 0x0A:
        out += "{num:" + std::to_string(LoadLe32(p + 1)) + "}";
        break;
      case 0x13: {
        std::string_view name(reinterpret_cast<const char*>(p + 1),
                              strnlen(reinterpret_cast<const char*>(p + 1), 12));
        std::optional<std::string> u = TryCp932ToUtf8(name);
        // A voice name with a brace cannot be written as a placeholder, so the whole message is
        // refused.
        if (!u || u->find_first_of("{}") != std::string::npos) return std::nullopt;
        out += "{voice:" + *u + "}";
        break;
      }
      default: {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X", c.kind);
        out += "{code:" + std::string(hex) + "}";
      }
    }
    at += c.length;
  }
  return out;
}

std::optional<std::string> EncodeMiddle(std::string_view text, bool tags, std::string& error) {
  std::vector<Token> tokens;
  if (!Tokenize(text, tags, tokens, error)) return std::nullopt;
  std::string out, run;
  // Writes FF, the 16-bit little-endian length and then the bytes, e.g. a 300-byte run starts FF
  // 2C 01.
  auto flush = [&]() -> bool {
    if (run.empty()) return true;
    if (run.size() > 0xFFFF) {
      error = "a text run longer than 65535 bytes";
      return false;
    }
    out += char(0xFF);
    out += char(run.size() & 0xFF);
    out += char(run.size() >> 8);
    out += run;
    run.clear();
    return true;
  };
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.kind == Token::kPlaceholder) {
      // The pending run is flushed first so the code falls between runs.
      std::optional<std::string> code = PlaceholderCode(t.text, error);
      if (!code || !flush()) return std::nullopt;
      out += *code;
      continue;
    }
    // Text, "$n" and tags all go into the current run as Shift-JIS bytes.
    std::optional<std::string> bytes = ToShiftJis(t.text, error);
    if (!bytes) return std::nullopt;
    run += *bytes;
    // A tag reaches over half-width text up to the run's end: end the run here.
    if (t.kind == Token::kTag && i + 1 < tokens.size() && tokens[i + 1].kind == Token::kText) {
      // Only text that starts with an ASCII byte ends the run, e.g. "$C1abc" becomes the runs
      // "$C1" and "abc"; full-width text stays in the same run.
      uint8_t next = uint8_t(tokens[i + 1].text[0]);
      if (next < 0x80 && !flush()) return std::nullopt;
    }
  }
  if (!flush()) return std::nullopt;
  return out;
}

// Returns "" when the translation keeps the placeholders and tags; otherwise a message.
std::string ComparePlaceholders(std::string_view source, std::string_view translation, bool tags) {
  std::vector<Token> a, b;
  std::string error;
  if (!Tokenize(source, tags, a, error)) return "the source text cannot be read back: " + error;
  if (!Tokenize(translation, tags, b, error)) return error;
  auto ordered = [](const std::vector<Token>& ts) {
    std::vector<std::string> out;
    for (const Token& t : ts)
      if (t.kind == Token::kPlaceholder || t.kind == Token::kNewLine) out.push_back(t.text);
    return out;
  };
  auto tagSet = [](const std::vector<Token>& ts) {
    std::vector<std::string> out;
    for (const Token& t : ts)
      if (t.kind == Token::kTag) out.push_back(t.text);
    std::sort(out.begin(), out.end());
    return out;
  };
  auto join = [](const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v) s += (s.empty() ? "" : " ") + x;
    return s.empty() ? std::string("none") : s;
  };
  std::vector<std::string> oa = ordered(a), ob = ordered(b);
  if (oa != ob) {
    std::vector<std::string> sa = oa, sb = ob;
    std::sort(sa.begin(), sa.end());
    std::sort(sb.begin(), sb.end());
    // When the sorted lists match, the order changed; otherwise the counts decide between dropped,
    // added and changed.
    const char* what = sa == sb                ? "reordered"
                       : sa.size() > sb.size() ? "dropped"
                       : sa.size() < sb.size() ? "added"
                                               : "changed";
    return std::string("placeholders ") + what + ": the source has " + join(oa) + ", the translation " +
           join(ob);
  }
  // Tags are compared as sorted lists: their order may change, their number may not.
  std::vector<std::string> ta = tagSet(a), tb = tagSet(b);
  if (ta != tb) return "tags changed: the source has " + join(ta) + ", the translation " + join(tb);
  return "";
}

std::optional<std::string> ToShiftJis(std::string_view utf8, std::string& error) {
  // Tries the whole text first; when that fails, walks the UTF-8 characters by their lead byte to
  // name the first one that does not convert. Continuation and invalid lead bytes count as one
  // byte.
  if (std::optional<std::string> out = TryUtf8ToCp932(utf8)) return out;
  for (size_t i = 0; i < utf8.size();) {
    uint8_t b = uint8_t(utf8[i]);
    size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    std::string_view ch = utf8.substr(i, n);
    if (!TryUtf8ToCp932(ch)) {
      error = "the character \"" + std::string(ch) + "\" has no Shift-JIS form";
      return std::nullopt;
    }
    i += n;
  }
  // Reached when every character converts on its own but the whole text does not.
  error = "the text has no Shift-JIS form";
  return std::nullopt;
}

// Lists each conversion as written, skipping "%%". The scan runs to the first letter, then over
// length modifiers, and keeps the conversion letter: "%5s and %ld" gives "%5s" and "%ld", and a
// trailing "%5" gives "%5".
std::vector<std::string> Conversions(std::string_view format) {
  std::vector<std::string> out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (i + 1 < format.size() && format[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < format.size() && !std::isalpha(static_cast<unsigned char>(format[j]))) ++j;
    while (j < format.size() && std::strchr("hlLqjzt", format[j])) ++j;
    out.emplace_back(format.substr(i, j < format.size() ? j - i + 1 : j - i));
    i = j;
  }
  return out;
}

}  // namespace velka::text
