/*
 * Turns script source text into the binary script form. Tokenize splits the text into tokens
 * tagged with line and column, and Assembler parses one statement per line, appending instructions
 * to code_ and recording labels, label-name references (fixups) and the start line of each
 * instruction. Finish numbers the unnumbered labels, patches every fixup and writes the file: the
 * table byte size, the code size, two header words, the label offset table, the table tail, the
 * code and the file tail. Errors are collected rather than stopping the run, and any error at all
 * leaves the output bytes empty.
 */
#include "engine/script/asm/assembler.h"

#include <algorithm>
#include <map>
#include <optional>

#include "engine/core/byte_io.h"
#include "engine/script/asm/command_reference.h"
#include "engine/script/asm/snr_text.h"
#include "engine/script/command_table.h"

namespace velka::snrasm {
namespace {

enum class Tok { End, Newline, Ident, Number, String, Punct };

struct Token {
  Tok kind = Tok::End;
  std::string text;  // identifier, punctuation, or the string body (escapes unresolved)
  // num holds the parsed value of a Number token, while text keeps its spelling for messages.
  uint64_t num = 0;
  int line = 0;
  int col = 0;
};

// Thrown inside the assembler only: one error ends the statement it is in.
struct SyntaxError {
  int line;
  int col;
  std::string message;
};

// Always throws; Run catches the error, records it and skips to the end of the line.
[[noreturn]] void Fail(const Token& t, std::string message) {
  throw SyntaxError{t.line, t.col, std::move(message)};
}

// '.' can start an identifier, so a directive such as .header lexes as a single identifier.
bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '.'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

// Lowers ASCII letters only, independent of the C locale.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Splits the source into tokens; lexical errors go to `errors` and the bad
// character is skipped.
std::vector<Token> Tokenize(std::string_view src, std::vector<Diagnostic>& errors) {
  std::vector<Token> out;
  int line = 1;
  size_t lineStart = 0;
  size_t i = 0;
  // Columns are 1-based and counted in bytes from the last newline.
  auto col = [&](size_t at) { return static_cast<int>(at - lineStart) + 1; };
  while (i < src.size()) {
    char c = src[i];
    // Newlines are real tokens: statements end at them, and error recovery skips to them.
    if (c == '\n') {
      out.push_back({Tok::Newline, "", 0, line, col(i)});
      ++i;
      ++line;
      lineStart = i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // A comment runs to the end of the line but leaves the newline to be tokenized.
    if (c == ';') {
      while (i < src.size() && src[i] != '\n') ++i;
      continue;
    }
    Token t;
    t.line = line;
    t.col = col(i);
    if (c >= '0' && c <= '9') {
      uint64_t v = 0;
      bool overflow = false;
      size_t j = i;
      if (c == '0' && j + 1 < src.size() && (src[j + 1] == 'x' || src[j + 1] == 'X')) {
        j += 2;
        size_t digits = 0;
        while (j < src.size()) {
          char d = src[j];
          int h = d >= '0' && d <= '9'   ? d - '0'
                  : d >= 'a' && d <= 'f' ? d - 'a' + 10
                  : d >= 'A' && d <= 'F' ? d - 'A' + 10
                                         : -1;
          if (h < 0) break;
          // If any of the top four bits is set, the next shift by one hex digit would lose them.
          if (v >> 60) overflow = true;
          v = v * 16 + static_cast<uint64_t>(h);
          ++j;
          ++digits;
        }
        if (digits == 0) {
          errors.push_back({line, t.col, "0x needs hexadecimal digits"});
          i = j;
          continue;
        }
      } else {
        while (j < src.size() && src[j] >= '0' && src[j] <= '9') {
          // Checked before the multiply, the bound catches every value that one more digit could
          // overflow, plus a few that would still fit.
          if (v > (UINT64_MAX - 9) / 10) overflow = true;
          v = v * 10 + static_cast<uint64_t>(src[j] - '0');
          ++j;
        }
      }
      // A digit run glued to identifier characters, as in 12ab or 1.5, is skipped whole so it
      // yields a single error.
      if (j < src.size() && IsIdentChar(src[j])) {
        errors.push_back({line, t.col, "malformed number"});
        while (j < src.size() && IsIdentChar(src[j])) ++j;
        i = j;
        continue;
      }
      // Values above 0xFFFFFFFF * 2 are refused here; each operand parser then applies its own
      // narrower range.
      if (overflow || v > 0xFFFFFFFFull * 2) {
        errors.push_back({line, t.col, "number too large"});
        i = j;
        continue;
      }
      t.kind = Tok::Number;
      t.num = v;
      t.text = std::string(src.substr(i, j - i));
      out.push_back(t);
      i = j;
      continue;
    }
    if (IsIdentStart(c)) {
      size_t j = i;
      while (j < src.size() && IsIdentChar(src[j])) ++j;
      t.kind = Tok::Ident;
      t.text = std::string(src.substr(i, j - i));
      out.push_back(t);
      i = j;
      continue;
    }
    if (c == '"') {
      size_t j = i + 1;
      while (j < src.size() && src[j] != '"' && src[j] != '\n') {
        // A backslash skips the next character so an escaped quote does not end the string, but it
        // cannot escape a newline, so strings stay on one line.
        if (src[j] == '\\' && j + 1 < src.size() && src[j + 1] != '\n') ++j;
        ++j;
      }
      if (j >= src.size() || src[j] != '"') {
        errors.push_back({line, t.col, "string without closing quote"});
        i = j;
        continue;
      }
      t.kind = Tok::String;
      // The body keeps its escapes; EncodeLiteral resolves them when an operand reads the string.
      t.text = std::string(src.substr(i + 1, j - i - 1));
      out.push_back(t);
      i = j + 1;
      continue;
    }
    // Two-character operators are tried first so that "<=" is not split into "<" and "=".
    static const char* const kTwo[] = {"==", "!=", "<=", ">=", "&&"};
    bool two = false;
    for (const char* p : kTwo)
      if (i + 1 < src.size() && src[i] == p[0] && src[i + 1] == p[1]) {
        t.kind = Tok::Punct;
        t.text = p;
        out.push_back(t);
        i += 2;
        two = true;
        break;
      }
    if (two) continue;
    if (std::string_view(":,[]{}|#=+-*/%<>()?").find(c) != std::string_view::npos) {
      t.kind = Tok::Punct;
      t.text = std::string(1, c);
      out.push_back(t);
      ++i;
      continue;
    }
    errors.push_back({line, t.col, std::string("unexpected character '") + c + "'"});
    ++i;
  }
  // The End token always closes the stream, so Peek can return it for any index past the end.
  out.push_back({Tok::End, "", 0, line, col(i)});
  return out;
}

struct LabelDef {
  std::string name;  // empty for "#N:"
  int number = -1;   // explicit number, or -1 (numbered in order)
  int64_t offset = 0;
  int line = 0;
  int col = 0;
};

// A use of a label name: pos is the code offset of its 16-bit placeholder, which Finish patches
// with the label's number.
struct Fixup {
  size_t pos;
  std::string name;
  int line;
  int col;
};

class Assembler {
 public:
  // program_ may later change through .program; optionProgram_ keeps the caller's request so that
  // a conflicting .program is refused.
  Assembler(std::string_view src, const AssembleOptions& options) : program_(options.program) {
    optionProgram_ = options.program;
    toks_ = Tokenize(src, errors_);
  }

  AssembleResult Run() {
    while (Peek().kind != Tok::End) {
      if (Peek().kind == Tok::Newline) {
        ++pos_;
        continue;
      }
      try {
        Statement();
      } catch (const SyntaxError& e) {
        // The error is recorded at the failing token, and the rest of the line is skipped so the
        // next statement starts cleanly.
        errors_.push_back({e.line, e.col, e.message});
        while (Peek().kind != Tok::Newline && Peek().kind != Tok::End) ++pos_;
      }
    }
    AssembleResult r;
    // Finish runs even after errors, so undefined labels are reported as well; its bytes are
    // discarded below.
    Finish(r);
    SortErrors();
    r.errors = std::move(errors_);
    r.lines = std::move(lines_);
    for (const LabelDef& d : labels_)
      if (!d.name.empty() && d.number >= 0) r.labels.push_back({static_cast<uint32_t>(d.number), d.name});
    std::sort(r.labels.begin(), r.labels.end(),
              [](const LabelName& a, const LabelName& b) { return a.number < b.number; });
    if (!r.errors.empty()) r.snr.clear();
    return r;
  }

 private:
  // --- token access ---
  const Token& Peek(size_t k = 0) const {
    size_t i = pos_ + k;
    return i < toks_.size() ? toks_[i] : toks_.back();
  }
  const Token& Next() {
    const Token& t = Peek();
    // Next never moves past the End token, so repeated calls at the end keep returning it.
    if (pos_ < toks_.size() - 1) ++pos_;
    return t;
  }
  bool IsPunct(const char* p, size_t k = 0) const { return Peek(k).kind == Tok::Punct && Peek(k).text == p; }
  bool IsWord(const char* w, size_t k = 0) const {
    // Words match case-insensitively, so GOTO and goto are the same.
    return Peek(k).kind == Tok::Ident && Lower(Peek(k).text) == w;
  }
  void Expect(const char* p, const char* what) {
    if (!IsPunct(p)) Fail(Peek(), std::string("expected ") + what);
    Next();
  }
  bool AtLineEnd() const { return Peek().kind == Tok::Newline || Peek().kind == Tok::End; }
  void EndOfStatement() {
    if (!AtLineEnd()) Fail(Peek(), "unexpected \"" + Describe(Peek()) + "\" at the end of the statement");
  }
  static std::string Describe(const Token& t) {
    switch (t.kind) {
      case Tok::String:
        return "\"" + t.text + "\"";
      case Tok::End:
        return "end of file";
      case Tok::Newline:
        return "end of line";
      default:
        return t.text;
    }
  }

  // --- numbers ---
  int64_t SignedNumber(const char* what) {
    bool neg = false;
    if (IsPunct("-")) {
      Next();
      neg = true;
    }
    if (Peek().kind != Tok::Number) Fail(Peek(), std::string("expected ") + what);
    // The minus is its own token and number tokens are never negative, so the sign is applied
    // here.
    int64_t v = static_cast<int64_t>(Next().num);
    return neg ? -v : v;
  }
  int64_t Ranged(const char* what, int64_t lo, int64_t hi) {
    // t is taken before the sign is consumed so that a range error points at the start of the
    // operand.
    const Token& t = Peek();
    int64_t v = SignedNumber(what);
    if (v < lo || v > hi)
      Fail(t, std::string(what) + " " + std::to_string(v) + " is outside " + std::to_string(lo) + " to " +
                  std::to_string(hi));
    return v;
  }

  // --- emission ---
  void Put8(uint8_t v) { code_.push_back(v); }
  void Put16(uint16_t v) { ByteWriter(code_).U16(v); }
  void Put32(uint32_t v) { ByteWriter(code_).U32(v); }
  // Overwrites two bytes already emitted: instruction lengths, label-table counts and label
  // fixups.
  void Patch16(size_t at, uint16_t v) { StoreLe16(&code_[at], v); }

  std::string StringBytes() {
    const Token& t = Peek();
    if (t.kind != Tok::String) Fail(t, "expected a string in quotes");
    Next();
    std::string err;
    size_t at = 0;
    std::optional<std::string> b = EncodeLiteral(t.text, err, at);
    // at is an offset inside the string body, so the error column is the quote's column plus one
    // plus at.
    if (!b) throw SyntaxError{t.line, t.col + 1 + static_cast<int>(at), err};
    return *b;
  }

  // value: NUMBER (immediate, -2^30 to 2^30-1) or v[INDEX]
  void Value() {
    if (IsWord("v") && IsPunct("[", 1)) {
      Next();
      Next();
      int64_t idx = Ranged("variable index", -(int64_t{1} << 30), (int64_t{1} << 30) - 1);
      Expect("]", "\"]\"");
      // A variable sets the top bit and keeps the index's low 31 bits: v[5] emits 0x80000005 and
      // v[-1] emits 0xFFFFFFFF.
      Put32(0x80000000u | (static_cast<uint32_t>(idx) & 0x7FFFFFFFu));
      return;
    }
    int64_t v = Ranged("immediate value", -(int64_t{1} << 30), (int64_t{1} << 30) - 1);
    // An immediate clears the top bit and leaves a 31-bit two's complement value: -1 emits
    // 0x7FFFFFFF.
    Put32(static_cast<uint32_t>(v) & 0x7FFFFFFFu);
  }

  void LabelRef() {
    const Token& t = Peek();
    if (IsPunct("#")) {
      Next();
      // #N writes the number directly; no label with that number has to exist.
      Put16(static_cast<uint16_t>(Ranged("label number", 0, 65535)));
      return;
    }
    if (t.kind != Tok::Ident) Fail(t, "expected a label name or #NUMBER");
    Next();
    // Names are resolved after the whole source is read, so forward references work.
    fixups_.push_back({code_.size(), t.text, t.line, t.col});
    Put16(0);
  }

  void FileName() {
    const Token& t = Peek();
    std::string b = StringBytes();
    if (b.size() > 12)
      Fail(t, "a file name has at most 12 bytes (this one has " + std::to_string(b.size()) + ")");
    // A file name takes exactly 12 bytes, zero-padded; the limit counts encoded bytes, not
    // characters.
    b.resize(12, '\0');
    for (char c : b) Put8(static_cast<uint8_t>(c));
  }

  void String16() {
    const Token& t = Peek();
    std::string b = StringBytes();
    if (b.size() > 65535) Fail(t, "string longer than 65535 bytes");
    // A 16-bit byte count, then the bytes with no terminator.
    Put16(static_cast<uint16_t>(b.size()));
    for (char c : b) Put8(static_cast<uint8_t>(c));
  }

  // Raw bytes: numbers 0 to 255 and strings, until the end of the line.
  void ByteList() {
    // Commas between items are optional, and a '}' ends the list just as the line end does.
    while (!AtLineEnd() && !IsPunct("}")) {
      if (Peek().kind == Tok::String) {
        for (char c : StringBytes()) Put8(static_cast<uint8_t>(c));
      } else {
        // Negative bytes store their two's complement, so -1 emits 0xFF.
        Put8(static_cast<uint8_t>(Ranged("byte", -128, 255)));
      }
      if (IsPunct(",")) Next();
    }
  }

  void Trailer() {
    if (!IsPunct("|")) return;
    Next();
    ByteList();
  }

  // --- statements ---
  void Statement() {
    const Token& t = Peek();
    // The three label forms are #N:, name: and name#N:; each labels the current end of code_.
    if (IsPunct("#") && Peek(1).kind == Tok::Number && IsPunct(":", 2)) {
      Next();
      int n = static_cast<int>(Ranged("label number", 0, 65535));
      Next();
      DefineLabel("", n, static_cast<int64_t>(code_.size()), t);
      return;
    }
    if (t.kind == Tok::Ident && IsPunct(":", 1)) {
      Next();
      Next();
      DefineLabel(t.text, -1, static_cast<int64_t>(code_.size()), t);
      return;
    }
    if (t.kind == Tok::Ident && IsPunct("#", 1) && Peek(2).kind == Tok::Number && IsPunct(":", 3)) {
      Next();
      Next();
      int n = static_cast<int>(Ranged("label number", 0, 65535));
      Next();
      DefineLabel(t.text, n, static_cast<int64_t>(code_.size()), t);
      return;
    }
    if (t.kind != Tok::Ident) Fail(t, "expected a command, a directive or a label");
    if (t.text[0] == '.') {
      Directive();
      return;
    }
    const CommandInfo* info = FindMnemonic(t.text);
    if (!info) Fail(t, UnknownCommand(t.text));
    // When a target program is known, a command that program lacks is refused.
    if (program_ && !HasCommand(*info, *program_))
      Fail(t, std::string(info->mnemonic) + " is a command of " + ProgramsText(*info) + " only; " +
                  ProgramName(*program_) + " does not have it");
    Next();
    // Set before emitting, so a later .program is refused even if this instruction fails.
    seenInstruction_ = true;
    Instruction(*info, t);
  }

  static std::string UnknownCommand(const std::string& text) {
    std::string out = "unknown command \"" + text + "\"";
    std::vector<std::string_view> near = NearestMnemonics(text);
    for (size_t i = 0; i < near.size(); ++i)
      out += (i == 0 ? "; did you mean " : " or ") + std::string(near[i]);
    return near.empty() ? out : out + "?";
  }

  static const char* ProgramName(Program p) { return p == Program::Velka2 ? "velka2" : "velkasys"; }

  // The operands written on the rest of the line: commas outside brackets
  // separate them, and a trailer ("|") ends them.
  size_t OperandsGiven() const {
    // Commas count only at bracket depth 0, up to the line end or a top-level '|': "a, [x, y], b"
    // counts 3, and an empty rest counts 0.
    size_t count = 0;
    int depth = 0;
    for (size_t k = 0;; ++k) {
      const Token& t = Peek(k);
      if (t.kind == Tok::Newline || t.kind == Tok::End ||
          (depth == 0 && t.kind == Tok::Punct && t.text == "|"))
        break;
      if (count == 0) count = 1;
      if (t.kind != Tok::Punct) continue;
      if (t.text == "[") ++depth;
      if (t.text == "]") --depth;
      if (t.text == "," && depth == 0) ++count;
    }
    return count;
  }

  // "layer.setup takes 9 operands (layer, x, ...); 7 given" when the count is
  // wrong (for the commands whose operands are a plain list).
  void CheckOperandCount(const CommandInfo& info, const Token& at) const {
    std::string_view sig = info.operands;
    // Signatures with an expression, a condition or a message are free-form and not counted.
    if (sig.find_first_of("ECM") != std::string_view::npos) return;
    size_t given = OperandsGiven();
    if (given == sig.size()) return;
    std::string takes = sig.empty()       ? "no operands"
                        : sig.size() == 1 ? "1 operand (" + std::string(info.names) + ")"
                                          : std::to_string(sig.size()) + " operands (" + info.names + ")";
    Fail(at, std::string(info.mnemonic) + " takes " + takes + "; " + std::to_string(given) + " given");
  }

  void DefineLabel(const std::string& name, int number, int64_t offset, const Token& at) {
    // A repeated name or explicit number is an error, and the first definition keeps its place.
    if (!name.empty() && names_.count(name)) {
      const LabelDef& d = labels_[names_[name]];
      Fail(at, "label \"" + name + "\" is already defined on line " + std::to_string(d.line));
    }
    if (number >= 0) {
      if (explicitNumbers_.count(number))
        Fail(at, "label number " + std::to_string(number) + " is already defined");
      // Reserving the number keeps Finish from handing it to an unnumbered label.
      explicitNumbers_.insert({number, labels_.size()});
    }
    if (!name.empty()) names_[name] = labels_.size();
    labels_.push_back({name, number, offset, at.line, at.col});
  }

  void Directive() {
    const Token& t = Next();
    std::string d = Lower(t.text);
    if (d == ".header") {
      header1_ = static_cast<uint32_t>(Ranged("header word", 0, 0xFFFFFFFFll));
      if (IsPunct(",")) Next();
      header2_ = static_cast<uint32_t>(Ranged("header word", 0, 0xFFFFFFFFll));
    } else if (d == ".labels") {
      // .labels sets a minimum table size; the table still grows to the highest label number used.
      minLabels_ = static_cast<size_t>(Ranged("label count", 0, 65536));
    } else if (d == ".labelat") {
      const Token& at = Peek();
      std::string name;
      int number = -1;
      if (IsPunct("#")) {
        Next();
        number = static_cast<int>(Ranged("label number", 0, 65535));
      } else if (Peek().kind == Tok::Ident) {
        name = Next().text;
        if (IsPunct("#")) {
          Next();
          number = static_cast<int>(Ranged("label number", 0, 65535));
        }
      } else {
        Fail(at, "expected a label name or #NUMBER");
      }
      if (IsPunct(",")) Next();
      int64_t off = Ranged("code offset", 0, 0xFFFFFFFFll);
      // .labelat defines a label at any offset, not just at the current end of the code.
      DefineLabel(name, number, off, at);
    } else if (d == ".program") {
      const Token& name = Peek();
      std::optional<Program> p = name.kind == Tok::Ident ? ProgramNamed(name.text) : std::nullopt;
      if (!p) Fail(name, "expected velka2 or velkasys after .program");
      Next();
      if (seenInstruction_) Fail(t, ".program must come before the first command");
      if (optionProgram_ && *optionProgram_ != *p)
        Fail(name, std::string("the source is for ") + ProgramName(*p) + " but " +
                       ProgramName(*optionProgram_) + " was asked for");
      program_ = p;
    } else if (d == ".bytes") {
      ByteList();
    } else if (d == ".u16") {
      while (!AtLineEnd()) {
        Put16(static_cast<uint16_t>(Ranged("u16", -32768, 65535)));
        if (IsPunct(",")) Next();
      }
    } else if (d == ".u32") {
      while (!AtLineEnd()) {
        Put32(static_cast<uint32_t>(Ranged("u32", INT32_MIN, 0xFFFFFFFFll)));
        if (IsPunct(",")) Next();
      }
    } else if (d == ".inst") {
      size_t start = code_.size();
      seenInstruction_ = true;
      lines_.push_back({static_cast<uint32_t>(start), t.line});
      // .inst emits a raw instruction and counts as one for the .program order check and for the
      // line table.
      Put16(static_cast<uint16_t>(Ranged("command word", 0, 0xFFFF)));
      Put16(0);
      std::optional<uint16_t> len;
      if (IsWord("len") && IsPunct("=", 1)) {
        Next();
        Next();
        len = static_cast<uint16_t>(Ranged("instruction length", 0, 0xFFFF));
      }
      ByteList();
      size_t n = code_.size() - start;
      if (!len && n > 0xFFFF) Fail(t, "instruction longer than 65535 bytes");
      // Without len= the stored length is the number of bytes actually emitted, header included;
      // with len= the given value is stored even if it differs.
      Patch16(start + 2, len ? *len : static_cast<uint16_t>(n));
    } else if (d == ".tabletail" || d == ".filetail") {
      std::vector<uint8_t> saved;
      // code_ is swapped out so that ByteList fills an empty buffer whose bytes go to the tail
      // instead of the code.
      saved.swap(code_);
      ByteList();
      if (d == ".tabletail") {
        // The 3-byte limit covers all .tabletail directives together.
        if (tableTail_.size() + code_.size() > 3) Fail(t, "a label table ends in at most 3 bytes");
        tableTail_.insert(tableTail_.end(), code_.begin(), code_.end());
      } else {
        fileTail_.insert(fileTail_.end(), code_.begin(), code_.end());
      }
      saved.swap(code_);
    } else {
      Fail(t, "unknown directive \"" + t.text + "\"");
    }
    EndOfStatement();
  }

  void Instruction(const CommandInfo& info, const Token& at) {
    CheckOperandCount(info, at);
    size_t start = code_.size();
    lines_.push_back({static_cast<uint32_t>(start), at.line});
    Put16(info.opcode);
    Put16(0);
    std::string_view sig = info.operands;
    if (sig == "M") {
      Message();
    } else if (sig == "C") {
      Condition();
      Trailer();
    } else {
      for (size_t k = 0; k < sig.size(); ++k) {
        char kind = sig[k];
        if (kind == 'E') {
          Expect("=", "\"=\" before the expression");
          Expression();
          continue;
        }
        // An E operand brings its own '=' and takes no comma; every other operand after the first
        // needs one.
        if (k > 0) Expect(",", "\",\" between operands");
        switch (kind) {
          case 'v':
            Value();
            break;
          case 'b':
            Put8(static_cast<uint8_t>(Ranged("byte", 0, 255)));
            break;
          case 'w':
            Put16(static_cast<uint16_t>(Ranged("u16", 0, 65535)));
            break;
          case 'l':
            LabelRef();
            break;
          case 's':
            String16();
            break;
          case 'f':
            FileName();
            break;
          case 'T':
            LabelTable();
            break;
          default:
            Fail(at, "internal: unknown operand kind");
        }
      }
      Trailer();
    }
    EndOfStatement();
    size_t n = code_.size() - start;
    if (n > 0xFFFF) Fail(at, "instruction longer than 65535 bytes");
    // The length includes the 4-byte header, so a command with one value operand is 4 + 4 = 8
    // bytes.
    Patch16(start + 2, static_cast<uint16_t>(n));
  }

  // [L1, L2, ...]: the count as an immediate value, then the labels.
  void LabelTable() {
    Expect("[", "\"[\" starting the label table");
    size_t countAt = code_.size();
    // The count takes a 32-bit slot, but only its low two bytes are filled once the 16-bit label
    // entries have been counted.
    Put32(0);
    uint32_t count = 0;
    while (!IsPunct("]")) {
      if (count > 0) Expect(",", "\",\" between labels");
      LabelRef();
      ++count;
    }
    Next();
    code_[countAt] = static_cast<uint8_t>(count);
    code_[countAt + 1] = static_cast<uint8_t>(count >> 8);
  }

  static int OperatorCode(const Token& t) {
    if (t.kind != Tok::Punct) return -1;
    static const char* const kOps[] = {"+", "-", "*", "/", "%"};
    // Operator codes are positions 0 to 4 in the order + - * / %.
    for (int i = 0; i < 5; ++i)
      if (t.text == kOps[i]) return i;
    return -1;
  }

  // TARGET = [op] term op term ...; ends with byte 0xFF unless a trailer gives the end byte.
  void Expression() {
    bool first = true;
    while (!AtLineEnd() && !IsPunct("|")) {
      int op = 0;
      // The first term's operator byte is 0 unless written as [op]; each later term is preceded by
      // its operator.
      if (first && IsPunct("[")) {
        Next();
        op = OperatorCode(Peek());
        if (op < 0) Fail(Peek(), "expected an operator + - * / %");
        Next();
        Expect("]", "\"]\"");
      } else if (!first) {
        op = OperatorCode(Peek());
        if (op < 0) Fail(Peek(), "expected an operator + - * / %");
        Next();
      }
      Put8(static_cast<uint8_t>(op));
      Value();
      first = false;
    }
    if (IsPunct("|")) {
      const Token& t = Peek(1);
      size_t before = code_.size();
      Trailer();
      // A trailer's first byte becomes the expression's end byte, so it cannot be an operator code
      // from 0 to 4.
      if (code_.size() == before || code_[before] <= 4)
        Fail(t, "the first byte after an expression ends it and must be above 4");
    } else {
      Put8(0xFF);
    }
  }

  int Comparison() {
    static const char* const kCmp[] = {"==", "<", "<=", ">", ">=", "!="};
    // Comparison codes are table positions, so == is 0 and != is 5; ?BYTE writes any raw byte.
    for (int i = 0; i < 6; ++i)
      if (IsPunct(kCmp[i])) {
        Next();
        return i;
      }
    if (IsPunct("?")) {
      Next();
      return static_cast<int>(Ranged("comparison byte", 0, 255));
    }
    // Fail never returns, so no path leaves without a value.
    Fail(Peek(), "expected a comparison == < <= > >= != or ?BYTE");
  }

  // TEST && TEST ... then goto LABEL | then N = VALUE | nop
  void Condition() {
    for (;;) {
      Value();
      Put8(static_cast<uint8_t>(Comparison()));
      Value();
      if (IsPunct("&&")) {
        Next();
        // Tests are joined by byte 2 unless ?BYTE gives another. The bytes 0, 1 and 255 are
        // refused because they are the action bytes that follow the last test.
        int join = 2;
        if (IsPunct("?")) {
          const Token& t = Next();
          join = static_cast<int>(Ranged("AND byte", 0, 255));
          if (join == 0 || join == 1 || join == 0xFF) Fail(t, "an AND byte is anything but 0, 1 and 255");
        }
        Put8(static_cast<uint8_t>(join));
        continue;
      }
      break;
    }
    // Action byte 0 is followed by a label, 1 by a 16-bit variable index and a value, and 0xFF by
    // nothing.
    if (IsWord("goto")) {
      Next();
      Put8(0);
      LabelRef();
    } else if (IsWord("then")) {
      Next();
      Put8(1);
      Put16(static_cast<uint16_t>(Ranged("variable index", 0, 65535)));
      Expect("=", "\"=\"");
      Value();
    } else if (IsWord("nop")) {
      Next();
      Put8(0xFF);
    } else {
      Fail(Peek(), "expected \"&&\", \"goto LABEL\", \"then INDEX = VALUE\" or \"nop\"");
    }
  }

  // msg NUMBER { items } or msg NUMBER items...
  void Message() {
    Put32(static_cast<uint32_t>(Ranged("message number", 0, 0xFFFFFFFFll)));
    bool braces = false;
    // With braces the message may span lines, and the newlines inside are skipped.
    if (IsPunct("{")) {
      Next();
      braces = true;
    }
    bool end = true;
    for (;;) {
      if (braces) {
        while (Peek().kind == Tok::Newline) Next();
        if (IsPunct("}")) {
          Next();
          break;
        }
        if (Peek().kind == Tok::End) Fail(Peek(), "message without closing \"}\"");
      } else if (AtLineEnd() || IsPunct("|")) {
        break;
      }
      const Token& t = Peek();
      if (!end) Fail(t, "\"noend\" must be the last item of a message");
      if (t.kind == Tok::String) {
        std::string b = StringBytes();
        if (b.size() > 65535) Fail(t, "text run longer than 65535 bytes");
        // A text run is written as 0xFF, then a 16-bit byte count, then the bytes.
        Put8(0xFF);
        Put16(static_cast<uint16_t>(b.size()));
        for (char c : b) Put8(static_cast<uint8_t>(c));
        continue;
      }
      if (t.kind != Tok::Ident)
        Fail(t, "expected a message item (text, wait, clear, face, nl, num, voice, code, noend)");
      std::string w = Lower(t.text);
      Next();
      if (w == "wait") {
        Put8(0x02);
      } else if (w == "clear") {
        Put8(0x03);
      } else if (w == "face") {
        Put8(0x04);
        Put8(static_cast<uint8_t>(Ranged("face number", 0, 255)));
      } else if (w == "nl") {
        Put8(0x06);
      } else if (w == "num") {
        Put8(0x0A);
        Put32(static_cast<uint32_t>(Ranged("variable index", INT32_MIN, 0xFFFFFFFFll)));
      } else if (w == "voice") {
        Put8(0x13);
        FileName();
      } else if (w == "code") {
        Put8(static_cast<uint8_t>(Ranged("code byte", 0, 255)));
      } else if (w == "noend") {
        end = false;
      } else {
        Fail(t, "unknown message item \"" + t.text + "\"");
      }
    }
    // 0x00 ends the message unless noend leaves it open.
    if (end) Put8(0x00);
    Trailer();
  }

  // --- the file ---
  void Finish(AssembleResult& r) {
    // Named labels without a number take the lowest numbers no label claims
    // explicitly, in the order they are defined.
    int next = 0;
    // Given explicit #0 and #2 and unnumbered labels a, b and c defined in that order, a gets 1, b
    // gets 3 and c gets 4.
    for (LabelDef& d : labels_) {
      if (d.number >= 0) continue;
      while (explicitNumbers_.count(next)) ++next;
      d.number = next++;
    }
    size_t count = minLabels_;
    // The table reaches the highest number used plus one, or minLabels_ if that is larger; numbers
    // that no label claims stay 0.
    for (const LabelDef& d : labels_) count = std::max(count, static_cast<size_t>(d.number) + 1);
    if (count > 65536) {
      errors_.push_back({labels_.back().line, labels_.back().col, "more than 65536 labels"});
      return;
    }
    std::vector<uint32_t> table(count, 0);
    for (const LabelDef& d : labels_) table[static_cast<size_t>(d.number)] = static_cast<uint32_t>(d.offset);
    // Fixups look up names only; an unknown name is an error and keeps its placeholder 0.
    for (const Fixup& f : fixups_) {
      auto it = names_.find(f.name);
      if (it == names_.end()) {
        errors_.push_back({f.line, f.col, "undefined label \"" + f.name + "\""});
        continue;
      }
      Patch16(f.pos, static_cast<uint16_t>(labels_[it->second].number));
    }
    ByteWriter o(r.snr);
    // 4 bytes per table entry plus the table tail.
    o.U32(static_cast<uint32_t>(count * 4 + tableTail_.size()));
    o.U32(static_cast<uint32_t>(code_.size()));
    o.U32(header1_);
    o.U32(header2_);
    for (uint32_t v : table) o.U32(v);
    o.Bytes(tableTail_);
    o.Bytes(code_);
    o.Bytes(fileTail_);
  }

  void SortErrors() {
    // The stable sort keeps lexical and syntax errors at the same position in the order they were
    // found.
    std::stable_sort(errors_.begin(), errors_.end(), [](const Diagnostic& a, const Diagnostic& b) {
      return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
  }

  std::vector<Token> toks_;
  size_t pos_ = 0;
  std::vector<Diagnostic> errors_;
  std::vector<uint8_t> code_;
  std::vector<LabelDef> labels_;
  std::map<std::string, size_t> names_;
  std::map<int, size_t> explicitNumbers_;
  std::vector<Fixup> fixups_;
  size_t minLabels_ = 0;
  uint32_t header1_ = 0;
  uint32_t header2_ = 0;
  std::vector<uint8_t> tableTail_;
  std::vector<uint8_t> fileTail_;
  std::optional<Program> program_;
  std::optional<Program> optionProgram_;
  bool seenInstruction_ = false;
  std::vector<LineEntry> lines_;
};

}  // namespace

std::string AssembleResult::ErrorText(std::string_view sourceName) const {
  // Appended piece by piece: GCC 12 at -O3 misreads `":" + std::string`
  // as an overlapping copy (-Wrestrict).
  std::string out;
  for (const Diagnostic& d : errors) {
    // Writes one line per error, in the form name:line:column: message.
    out.append(sourceName).append(":").append(std::to_string(d.line));
    out.append(":").append(std::to_string(d.column)).append(": ").append(d.message).append("\n");
  }
  return out;
}

AssembleResult Assemble(std::string_view source, const AssembleOptions& options) {
  // Each call builds a fresh Assembler, so no state carries over between sources.
  return Assembler(source, options).Run();
}

}  // namespace velka::snrasm
