#pragma once
// gettext PO files for `velka text`: writing templates and reading the
// translators' files, each entry with the line it starts on so that every
// complaint can name it.
#include <string>
#include <string_view>
#include <vector>

namespace velka::text {

struct PoEntry {
  std::string context;                  // msgctxt
  std::string id;                       // msgid (UTF-8)
  std::string str;                      // msgstr (UTF-8); empty: not translated
  std::vector<std::string> comments;    // "#." lines, extracted comments
  std::vector<std::string> references;  // "#:" lines, "FILE:LINE"
  bool fuzzy = false;
  int line = 0;  // where the entry starts in its file (1-based)
};

// A template (msgstr all empty) with a header entry naming `project`.
std::string WritePot(std::string_view project, const std::vector<PoEntry>& entries);

// Parses a PO file. Obsolete entries ("#~") and the header are left out.
// False with "LINE: reason" in `error` at the first fault.
bool ParsePo(std::string_view text, std::vector<PoEntry>& out, std::string& error);

}  // namespace velka::text
