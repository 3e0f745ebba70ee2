/*
 * Turns an SNR file into assembler source in two passes. The 16-byte header gives the label
 * table's byte size, the code's byte size and two further words. The first pass cuts the code into
 * instructions by their 4-byte head (u16 opcode, u16 length). Each known command is rendered by
 * Decode from the operand kinds of its command-table row, and whatever does not decode becomes raw
 * `.inst` bytes. The second pass writes each label before the instruction at its offset, or as a
 * `.labelat` line when no instruction starts there. Bytes outside the instructions (header words,
 * table tail, file tail) are written as directives so they stay in the text.
 */
#include "engine/script/asm/disassembler.h"

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "engine/core/byte_io.h"
#include "engine/script/asm/snr_text.h"
#include "engine/script/command_table.h"

namespace velka::snrasm {
namespace {

uint16_t U16(const uint8_t* p) { return LoadLe16(p); }
uint32_t U32(const uint8_t* p) { return LoadLe32(p); }

// Text is appended piece by piece rather than built with `"literal" +
// std::string`: GCC 12 at -O3 misreads that as an overlapping copy (-Wrestrict).
std::string Hex(uint32_t v, int digits) {
  char buf[16];
  // `%0*X` pads to `digits` hex digits, so Hex(10, 2) gives "0x0A" and Hex(0x402, 4) gives
  // "0x0402".
  std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
  return buf;
}

// Example: the bytes {0x01, 0xFF} give "0x01 0xFF"; an empty span gives "".
std::string ByteList(std::span<const uint8_t> b) {
  std::string out;
  for (size_t i = 0; i < b.size(); ++i) {
    if (i) out += ' ';
    out += Hex(b[i], 2);
  }
  return out;
}

// Reads the operands of one instruction; every read fails (returns nullopt)
// past the instruction's end.
class Operands {
 public:
  explicit Operands(std::span<const uint8_t> b) : b_(b) {}
  // p_ never passes b_.size(), because every read checks Has before it advances, so this
  // subtraction cannot wrap.
  bool Has(size_t n) const { return b_.size() - p_ >= n; }
  std::optional<uint8_t> Byte() {
    if (!Has(1)) return std::nullopt;
    return b_[p_++];
  }
  std::optional<uint16_t> Word16() {
    if (!Has(2)) return std::nullopt;
    uint16_t v = U16(&b_[p_]);
    p_ += 2;
    return v;
  }
  std::optional<uint32_t> Word32() {
    if (!Has(4)) return std::nullopt;
    uint32_t v = U32(&b_[p_]);
    p_ += 4;
    return v;
  }
  std::optional<std::string_view> Bytes(size_t n) {
    if (!Has(n)) return std::nullopt;
    // The view points into the instruction's bytes, so it is valid only while the caller's span
    // is.
    std::string_view s(reinterpret_cast<const char*>(&b_[p_]), n);
    p_ += n;
    return s;
  }
  // Leaves the position unchanged, so Expression can see an end byte without consuming it.
  std::optional<uint8_t> PeekByte() const {
    if (!Has(1)) return std::nullopt;
    return b_[p_];
  }
  // The bytes after the last read; Decode prints them after " | " so they are not dropped.
  std::span<const uint8_t> Rest() const { return b_.subspan(p_); }

 private:
  std::span<const uint8_t> b_;
  size_t p_ = 0;
};

// Bit 31 marks a variable; bits 0 to 30 are a number sign-extended from bit 30. Examples:
// 0x80000005 gives "v[5]", 0x7FFFFFFF gives "-1", 0x00000007 gives "7".
std::string ValueText(uint32_t w) {
  uint32_t v = w & 0x7FFFFFFFu;
  if (v & 0x40000000u) v |= 0x80000000u;
  int32_t n = static_cast<int32_t>(v);
  if (w & 0x80000000u) return "v[" + std::to_string(n) + "]";
  return std::to_string(n);
}

// Only trailing zero padding is dropped: a 12-byte field "a.bmp" plus seven zeros gives
// "\"a.bmp\"", while a zero inside the name stays and is quoted as \x00.
std::string FileText(std::string_view field) {
  size_t n = field.size();
  while (n > 0 && field[n - 1] == '\0') --n;
  return QuoteBytes(field.substr(0, n));
}

// Indexed by an operator byte 0..4 and a comparison byte 0..5; the callers check the range before
// indexing.
const char* const kOps[] = {"+", "-", "*", "/", "%"};
const char* const kCmp[] = {"==", "<", "<=", ">", ">=", "!="};

// Each returns false when the operands do not decode (the instruction is then
// written raw).
bool Expression(Operands& o, std::string& out) {
  bool first = true;
  for (;;) {
    std::optional<uint8_t> op = o.PeekByte();
    if (!op) return false;  // no end byte inside the instruction
    // The end byte (above 4) is left unread, so Decode finds it as the first byte of Rest.
    if (*op > 4) return true;
    o.Byte();
    std::optional<uint32_t> v = o.Word32();
    if (!v) return false;
    if (first) {
      // A leading + (operator 0) is implied and not written; any other first operator is shown in
      // brackets. Example: terms (0, 5), (1, 3) give " 5 - 3"; a first term (2, 4) gives " [*] 4".
      if (*op != 0) out += std::string(" [") + kOps[*op] + "]";
      out.append(" ").append(ValueText(*v));
    } else {
      out += std::string(" ") + kOps[*op] + " " + ValueText(*v);
    }
    first = false;
  }
}

bool Condition(Operands& o, std::string& out) {
  for (;;) {
    // All four fields of a test are read before any is checked, so a short tail fails as a whole
    // and the instruction is written raw.
    std::optional<uint32_t> a = o.Word32();
    std::optional<uint8_t> c = o.Byte();
    std::optional<uint32_t> b = o.Word32();
    std::optional<uint8_t> next = o.Byte();
    if (!a || !c || !b || !next) return false;
    out.append(" ").append(ValueText(*a)).append(" ");
    out.append(*c < 6 ? std::string(kCmp[*c]) : std::string("?").append(std::to_string(*c)));
    out.append(" ").append(ValueText(*b));
    // Action byte 0 jumps to a label and 1 assigns a value to a variable index; both end the
    // condition, as 0xFF does.
    if (*next == 0) {
      std::optional<uint16_t> l = o.Word16();
      if (!l) return false;
      out += " goto #" + std::to_string(*l);
      return true;
    }
    if (*next == 1) {
      std::optional<uint16_t> i = o.Word16();
      std::optional<uint32_t> v = o.Word32();
      if (!i || !v) return false;
      out += " then " + std::to_string(*i) + " = " + ValueText(*v);
      return true;
    }
    if (*next == 0xFF) {
      out += " nop";
      return true;
    }
    // Any other action byte chains another test; a byte other than 2 is kept in the text as "&&
    // ?N".
    out += *next == 2 ? " &&" : " && ?" + std::to_string(*next);
  }
}

bool Message(Operands& o, std::string& out) {
  std::optional<uint32_t> n = o.Word32();
  if (!n) return false;
  out.append(" ").append(std::to_string(*n)).append(" {");
  for (;;) {
    std::optional<uint8_t> c = o.Byte();
    if (!c) {
      // Running out of bytes before code 0x00 still succeeds, marked "noend".
      out += " noend";
      break;
    }
    if (*c == 0x00) break;
    switch (*c) {
      case 0x02:
        out += " wait";
        break;
      case 0x03:
        out += " clear";
        break;
      case 0x06:
        out += " nl";
        break;
      case 0x04: {
        std::optional<uint8_t> f = o.Byte();
        if (!f) return false;
        out += " face " + std::to_string(*f);
        break;
      }
      case 0x0A: {
        std::optional<uint32_t> v = o.Word32();
        if (!v) return false;
        out += " num " + std::to_string(*v);
        break;
      }
      case 0x13: {
        std::optional<std::string_view> name = o.Bytes(12);
        if (!name) return false;
        out += " voice " + FileText(*name);
        break;
      }
      case 0xFF: {
        std::optional<uint16_t> len = o.Word16();
        if (!len) return false;
        std::optional<std::string_view> text = o.Bytes(*len);
        if (!text) return false;
        out.append(" ").append(QuoteBytes(*text));
        break;
      }
      // Codes not listed here take no operand bytes.
      default:
        out += " code " + Hex(*c, 2);
        break;
    }
  }
  out += " }";
  return true;
}

// The operands of one known command as source text, or nullopt.
std::optional<std::string> Decode(const CommandInfo& info, std::span<const uint8_t> operands) {
  Operands o(operands);
  std::string out = info.mnemonic;
  std::string_view sig = info.operands;
  bool ok = true;
  // "M" and "C" each stand for the whole operand list; any other signature is read one kind
  // character at a time.
  if (sig == "M") {
    ok = Message(o, out);
  } else if (sig == "C") {
    ok = Condition(o, out);
  } else {
    for (size_t k = 0; k < sig.size() && ok; ++k) {
      char kind = sig[k];
      // An expression follows " =" with no comma: signature "wE" with target 3 and the single term
      // (0, 5) gives "mnemonic 3 = 5".
      if (kind == 'E') {
        out += " =";
        ok = Expression(o, out);
        continue;
      }
      // The first operand follows a space, later ones follow ", ".
      out += k == 0 ? " " : ", ";
      switch (kind) {
        case 'v': {
          auto v = o.Word32();
          ok = v.has_value();
          if (ok) out += ValueText(*v);
          break;
        }
        case 'b': {
          auto v = o.Byte();
          ok = v.has_value();
          if (ok) out += std::to_string(*v);
          break;
        }
        case 'w': {
          auto v = o.Word16();
          ok = v.has_value();
          if (ok) out += std::to_string(*v);
          break;
        }
        case 'l': {
          auto v = o.Word16();
          ok = v.has_value();
          if (ok) out.append("#").append(std::to_string(*v));
          break;
        }
        case 's': {
          auto n = o.Word16();
          // Without a count word the string bytes are not read, and the operand fails.
          auto s = n ? o.Bytes(*n) : std::nullopt;
          ok = s.has_value();
          if (ok) out += QuoteBytes(*s);
          break;
        }
        case 'f': {
          auto s = o.Bytes(12);
          ok = s.has_value();
          if (ok) out += FileText(*s);
          break;
        }
        case 'T': {
          // The count must be the immediate number of labels that follow.
          auto c = o.Word32();
          // A count below 0x40000000 keeps count * 2 from wrapping, and Has ensures every Word16
          // in the loop finds its two bytes.
          ok = c && *c < 0x40000000u && o.Has(size_t{*c} * 2);
          if (!ok) break;
          out += "[";
          for (uint32_t i = 0; i < *c; ++i) out += (i ? ", #" : "#") + std::to_string(*o.Word16());
          out += "]";
          break;
        }
        default:
          // An operand kind without a case here makes the whole instruction raw.
          ok = false;
      }
    }
  }
  if (!ok) return std::nullopt;
  std::span<const uint8_t> rest = o.Rest();
  // An expression's end byte is the first trailing byte; 0xFF alone is the default.
  bool defaultEnd = sig == "wE" && rest.size() == 1 && rest[0] == 0xFF;
  // Other leftover bytes are kept after " | ": for "wE", rest {0xFF} adds nothing, rest {0x05}
  // adds " | 0x05".
  if (!rest.empty() && !defaultEnd) out += " | " + ByteList(rest);
  return out;
}

}  // namespace

bool Disassemble(std::span<const uint8_t> snr, std::string& out, std::string& error) {
  // nullptr builds an empty std::function, which the `replace ?` test below treats as no
  // replacement.
  return Disassemble(snr, out, error, nullptr);
}

bool Disassemble(std::span<const uint8_t> snr, std::string& out, std::string& error,
                 const Replacement& replace) {
  if (snr.size() < 16) {
    error = "file of " + std::to_string(snr.size()) + " bytes is shorter than the 16-byte header";
    return false;
  }
  // Widened to 64 bits so that 16 + t + c cannot wrap for sizes near 2^32.
  uint64_t t = U32(&snr[0]);
  uint64_t c = U32(&snr[4]);
  if (16 + t > snr.size()) {
    error = "label table of " + std::to_string(t) + " bytes runs past the end of the file (offset 16)";
    return false;
  }
  if (16 + t + c > snr.size()) {
    error = "code of " + std::to_string(c) + " bytes runs past the end of the file (offset " +
            std::to_string(16 + t) + ")";
    return false;
  }
  // Up to 65536 four-byte entries pass: t = 262147 (65536 entries plus 3 tail bytes) is accepted.
  if (t / 4 > 65536) {
    error = "label table with more than 65536 entries";
    return false;
  }
  std::span<const uint8_t> code = snr.subspan(static_cast<size_t>(16 + t), static_cast<size_t>(c));
  std::vector<uint32_t> labels(static_cast<size_t>(t / 4));
  // Entry i is at 16 + 4 * i; bytes after the last whole entry are written later as .tabletail.
  for (size_t i = 0; i < labels.size(); ++i) labels[i] = U32(&snr[16 + 4 * i]);

  // Instruction boundaries first, so labels that point elsewhere are placed
  // with .labelat.
  struct Piece {
    size_t offset;
    std::string text;
  };
  std::vector<Piece> pieces;
  size_t at = 0;
  while (at < code.size()) {
    size_t left = code.size() - at;
    // Fewer than 4 bytes cannot hold an instruction head, so they end the code as .bytes.
    if (left < 4) {
      pieces.push_back({at, ".bytes " + ByteList(code.subspan(at))});
      at = code.size();
      break;
    }
    uint16_t op = U16(&code[at]);
    uint16_t len = U16(&code[at + 2]);
    // A bad length consumes only the 4-byte head when under 4, and every remaining byte when it
    // runs past the end. Example: len = 2 takes 4 bytes; len = 100 with 10 left takes all 10.
    if (len < 4 || len > left) {
      size_t take = len < 4 ? 4 : left;
      std::string s = ".inst " + Hex(op, 4) + " len=" + std::to_string(len);
      if (take > 4) s.append(" ").append(ByteList(code.subspan(at + 4, take - 4)));
      pieces.push_back({at, s});
      at += take;
      continue;
    }
    std::span<const uint8_t> operands = code.subspan(at + 4, len - 4u);
    std::optional<std::string> text;
    // Unknown opcodes and known ones whose operands do not decode both fall back to ".inst opcode
    // bytes".
    if (const CommandInfo* info = FindCommand(op)) text = Decode(*info, operands);
    if (!text) {
      text = ".inst " + Hex(op, 4);
      if (!operands.empty()) *text += " " + ByteList(operands);
    }
    pieces.push_back({at, *text});
    at += len;
  }
  std::set<size_t> boundaries;
  for (const Piece& p : pieces) boundaries.insert(p.offset);
  // The end of the code counts as a boundary, so a label there is written after the last
  // instruction rather than as .labelat.
  boundaries.insert(code.size());
  // A multimap, because several labels may share one offset; equal_range yields them in insertion
  // order, which is ascending label number.
  std::multimap<size_t, size_t> byOffset;  // offset -> label number
  std::string labelAt;
  for (size_t i = 0; i < labels.size(); ++i) {
    if (boundaries.count(labels[i]))
      byOffset.insert({labels[i], i});
    else
      labelAt += ".labelat #" + std::to_string(i) + " " + std::to_string(labels[i]) + "\n";
  }

  out.clear();
  uint32_t h1 = U32(&snr[8]), h2 = U32(&snr[12]);
  // Written only when either word is non-zero.
  if (h1 || h2) out += ".header " + Hex(h1, 8) + " " + Hex(h2, 8) + "\n";
  // t & ~3 is the byte size of the whole entries; the t % 4 bytes after them form the tail.
  if (t % 4) out += ".tabletail " + ByteList(snr.subspan(16 + (t & ~3ull), t % 4)) + "\n";
  out += labelAt;
  auto emitLabels = [&](size_t offset) {
    auto [b, e] = byOffset.equal_range(offset);
    for (auto it = b; it != e; ++it) out.append("#").append(std::to_string(it->second)).append(":\n");
  };
  for (const Piece& p : pieces) {
    emitLabels(p.offset);
    // `replace` gets the offset within the code, not within the file; labels are still written
    // before a replaced line.
    std::optional<std::string> replaced = replace ? replace(p.offset) : std::nullopt;
    out.append("  ").append(replaced ? *replaced : p.text).append("\n");
  }
  emitLabels(code.size());
  size_t end = static_cast<size_t>(16 + t + c);
  // Bytes after 16 + t + c belong to neither table nor code.
  if (end < snr.size()) out += ".filetail " + ByteList(snr.subspan(end)) + "\n";
  return true;
}

}  // namespace velka::snrasm
