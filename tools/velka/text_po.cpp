/*
 * Writes gettext PO templates and reads translators' PO files into PoEntry records. WritePot emits
 * a fixed header entry, then for each entry its extracted comments, references, msgctxt and msgid
 * through WriteString, with msgstr left empty; Escape produces the backslash escapes. ParsePo
 * reads line by line and gathers comment, keyword and continuation lines into one entry. It closes
 * that entry with finish at a blank line, at a comment or msgctxt/msgid after a msgstr, and at the
 * end of the text; Quoted undoes the escapes. Each entry keeps the line it started on so that
 * errors can name it.
 */
#include "tools/velka/text_po.h"

#include <optional>

namespace velka::text {
namespace {

// Only backslash, double quote, new line, tab and carriage return are escaped; every other byte,
// UTF-8 bytes included, is copied as it is, and Quoted reverses exactly these five.
std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// `keyword "text"`, split after each new line when the text has several.
void WriteString(std::string& out, std::string_view keyword, std::string_view s) {
  out.append(keyword).append(" ");
  size_t nl = s.find('\n');
  // One string line is used when the text has no new line or only one at its very end: "a\n" gives
  // `msgid "a\n"`, while "a\nb" gives `msgid ""` followed by `"a\n"` and `"b"`.
  if (nl == std::string_view::npos || nl + 1 == s.size()) {
    out.append("\"").append(Escape(s)).append("\"\n");
    return;
  }
  out += "\"\"\n";
  while (!s.empty()) {
    nl = s.find('\n');
    // Each piece keeps its new line at its end, so the pieces joined back give the text exactly.
    size_t n = nl == std::string_view::npos ? s.size() : nl + 1;
    out.append("\"").append(Escape(s.substr(0, n))).append("\"\n");
    s.remove_prefix(n);
  }
}

// The quoted string at the start of `s` (after blanks), unescaped; nullopt
// with `error` when it is not one string and nothing more.
std::optional<std::string> Quoted(std::string_view s, std::string& error) {
  while (!s.empty() && (s[0] == ' ' || s[0] == '\t')) s.remove_prefix(1);
  if (s.empty() || s[0] != '"') {
    error = "a quoted string was expected";
    return std::nullopt;
  }
  std::string out;
  // The scan starts after the opening quote and stops at the first unescaped quote, leaving i on
  // it.
  size_t i = 1;
  for (; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    // A backslash as the last character leaves i past the end, which is reported below as a
    // missing closing quote.
    if (++i >= s.size()) break;
    switch (s[i]) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
      case '"':
        out += s[i];
        break;
      default:
        error = std::string("unknown escape \\") + s[i];
        return std::nullopt;
    }
  }
  if (i >= s.size()) {
    error = "the string has no closing quote";
    return std::nullopt;
  }
  // Only blanks and a carriage return may follow the closing quote, so a second string on the same
  // line is refused.
  for (size_t k = i + 1; k < s.size(); ++k) {
    if (s[k] != ' ' && s[k] != '\t' && s[k] != '\r') {
      error = "text after the closing quote";
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace

// The project name appears twice: raw in the "#" comment line and escaped inside the header's
// Project-Id-Version string; the other header lines are fixed.
std::string WritePot(std::string_view project, const std::vector<PoEntry>& entries) {
  std::string out = "# Texts of " + std::string(project) +
                    " for translation: make a copy named .po, fill in the msgstr lines and keep the\n"
                    "# placeholders ({wait}, {page}, {nl}, $n and the $ tags; see docs/translating.md).\n"
                    "msgid \"\"\n"
                    "msgstr \"\"\n"
                    "\"Project-Id-Version: " +
                    Escape(project) +
                    "\\n\"\n"
                    "\"PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\\n\"\n"
                    "\"Last-Translator: FULL NAME <EMAIL@ADDRESS>\\n\"\n"
                    "\"Language-Team: LANGUAGE <LL@li.org>\\n\"\n"
                    "\"Language: \\n\"\n"
                    "\"MIME-Version: 1.0\\n\"\n"
                    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
                    "\"Content-Transfer-Encoding: 8bit\\n\"\n"
                    "\"X-Generator: velka text extract\\n\"\n";
  // A blank line goes before each entry, and ParsePo takes a blank line as the end of the entry
  // before it.
  for (const PoEntry& e : entries) {
    out += '\n';
    for (const std::string& c : e.comments) out.append("#. ").append(c).append("\n");
    for (const std::string& r : e.references) out.append("#: ").append(r).append("\n");
    // The context is written even when empty, as `msgctxt ""`.
    WriteString(out, "msgctxt", e.context);
    WriteString(out, "msgid", e.id);
    out += "msgstr \"\"\n";
  }
  return out;
}

bool ParsePo(std::string_view text, std::vector<PoEntry>& out, std::string& error) {
  // field names the string that a following "..." line appends to; started, hasId and hasStr
  // describe the entry in progress, and obsolete marks a "#~" entry that will be dropped.
  enum Field { kNone, kContext, kId, kStr } field = kNone;
  PoEntry entry;
  bool obsolete = false, started = false, hasId = false, hasStr = false;
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    error = std::to_string(lineNo) + ": " + why;
    return false;
  };
  // finish checks that the entry in progress has both msgid and msgstr, refuses a non-UTF-8
  // header, keeps every entry that is neither the header nor obsolete, and resets all state; with
  // nothing started it only resets.
  auto finish = [&]() {
    if (started && !obsolete) {
      if (!hasId || !hasStr)
        return fail("the entry starting at line " + std::to_string(entry.line) + " has no " +
                    (hasId ? "msgstr" : "msgid"));
      // A header that names no charset at all passes; one with "charset=" fails unless it says
      // UTF-8 or utf-8.
      bool header = entry.id.empty() && entry.context.empty();
      if (header && entry.str.find("charset=") != std::string::npos &&
          entry.str.find("charset=UTF-8") == std::string::npos &&
          entry.str.find("charset=utf-8") == std::string::npos)
        return fail("the file is not in UTF-8 (its header names another charset)");
      if (!header) out.push_back(entry);
    }
    entry = PoEntry();
    field = kNone;
    obsolete = started = hasId = hasStr = false;
    return true;
  };
  // The first comment or keyword of an entry fixes its line; later lines leave it unchanged.
  auto begin = [&]() {
    if (!started) {
      started = true;
      entry.line = lineNo;
    }
  };
  while (!text.empty()) {
    ++lineNo;
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A line of only blanks and tabs ends the entry.
    if (line.find_first_not_of(" \t") == std::string_view::npos) {
      if (!finish()) return false;
      continue;
    }
    if (line[0] == '#') {
      // A comment after the msgstr starts the next entry.
      if (hasStr && !finish()) return false;
      begin();
      // After "#~" every further line of the entry must also be a comment, or the check below
      // fails.
      if (line.substr(0, 2) == "#~") obsolete = true;
      // "fuzzy" anywhere on a "#," line marks the entry fuzzy.
      if (line.substr(0, 2) == "#," && line.find("fuzzy") != std::string_view::npos) entry.fuzzy = true;
      // The marker and the character after it, normally a space, are dropped; a bare "#." gives an
      // empty comment.
      if (line.substr(0, 2) == "#.") entry.comments.emplace_back(line.substr(line.size() > 2 ? 3 : 2));
      if (line.substr(0, 2) == "#:") entry.references.emplace_back(line.substr(line.size() > 2 ? 3 : 2));
      continue;
    }
    if (obsolete) return fail("an obsolete entry (\"#~\") goes on without its \"#~\"");
    std::string why;
    if (line[0] == '"') {
      std::optional<std::string> s = Quoted(line, why);
      if (!s) return fail(why);
      // A continuation appends to whichever of context, id or str the last keyword named.
      if (field == kNone) return fail("a string continues no msgctxt, msgid or msgstr");
      (field == kContext ? entry.context : field == kId ? entry.id : entry.str) += *s;
      continue;
    }
    // The keyword ends at the first blank or quote, so `msgid"x"` is read too.
    size_t sp = line.find_first_of(" \t\"");
    std::string_view keyword = line.substr(0, sp);
    std::string_view rest = sp == std::string_view::npos ? std::string_view() : line.substr(sp);
    // A msgctxt, or a msgid after a msgstr, starts a new entry even without a blank line in
    // between.
    if (keyword == "msgctxt" || (keyword == "msgid" && hasStr)) {
      if (hasStr && !finish()) return false;
    }
    if (keyword == "msgid_plural" || keyword.substr(0, 7) == "msgstr[")
      return fail("plural forms are not used in these files");
    Field next = keyword == "msgctxt"  ? kContext
                 : keyword == "msgid"  ? kId
                 : keyword == "msgstr" ? kStr
                                       : kNone;
    if (next == kNone) return fail("unknown keyword \"" + std::string(keyword) + "\"");
    // msgctxt is refused once msgid is seen or a context is already set; an empty first context
    // followed by a second msgctxt passes.
    if ((next == kContext && (hasId || !entry.context.empty())) || (next == kId && hasId) ||
        (next == kStr && hasStr))
      return fail("a second " + std::string(keyword) + " in one entry");
    if (next == kStr && !hasId) return fail("msgstr without msgid");
    std::optional<std::string> s = Quoted(rest, why);
    if (!s) return fail(why);
    // begin runs only after the string is read, so a failing first keyword line still records no
    // start.
    begin();
    field = next;
    (next == kContext ? entry.context : next == kId ? entry.id : entry.str) = *s;
    hasId |= next == kId;
    hasStr |= next == kStr;
  }
  // Errors from the last finish name the line after the last one, e.g. "3: ..." for a two-line
  // file.
  ++lineNo;
  return finish();
}

}  // namespace velka::text
