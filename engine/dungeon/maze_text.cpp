/*
 * Converts between a maze map file's bytes and a text drawing of them. ParseMazeText reads a "zmz"
 * line, then kZmzSide drawing rows, and turns each character into a byte by the parity of its
 * position (PlaceOf, then ValueOf). A '*' or '?' marks its byte as pending, and a later "cell" or
 * "byte" line must supply that value. FormatMazeText goes the other way through Symbol and
 * collects one value line for every '*' and '?'. Both directions share Symbol, so formatting and
 * then parsing gives back the same bytes.
 */
#include "engine/dungeon/maze_text.h"

#include <charconv>

#include "engine/dungeon/maze_grid.h"

namespace velka {
namespace {

enum class Place { kPost, kHorizontal, kVertical, kCell };

// For example, (0, 0) is a post, (0, 1) a horizontal wall, (1, 0) a vertical wall and (1, 1) a
// cell.
Place PlaceOf(int row, int column) {
  if (row % 2 == 0) return column % 2 == 0 ? Place::kPost : Place::kHorizontal;
  return column % 2 == 0 ? Place::kVertical : Place::kCell;
}

// Posts and cells only show zero or nonzero; walls have symbols for codes 0 to 4, and any higher
// code becomes '?'.
char Symbol(Place p, uint8_t v) {
  if (p == Place::kPost) return v == 0 ? '+' : '?';
  if (p == Place::kCell) return v == 0 ? '.' : '*';
  switch (v) {
    case 0:
      return ' ';
    case 1:
      return p == Place::kHorizontal ? '-' : '|';
    case 2:
      return 'D';
    case 3:
      return ':';
    case 4:
      return 'X';
    default:
      return '?';
  }
}

// The byte a symbol stands for, -1 for one that needs a value line, -2 for a
// symbol that does not belong there.
int ValueOf(Place p, char c) {
  // '?' is taken anywhere and '*' only on cells; both defer the value to a value line. A space
  // counts as zero on posts and cells, so padded short lines still parse. Walls reuse Symbol by
  // trying codes 0 to 4, so the two mappings cannot disagree.
  if (c == '?' || (p == Place::kCell && c == '*')) return -1;
  if (p == Place::kPost) return c == '+' || c == ' ' ? 0 : -2;
  if (p == Place::kCell) return c == '.' || c == ' ' ? 0 : -2;
  for (int v = 0; v <= 4; ++v)
    if (Symbol(p, uint8_t(v)) == c) return v;
  return -2;
}

// Consumes the line and its newline; the last line without a newline takes the rest. A trailing CR
// is dropped, so CRLF text parses the same way.
std::string_view NextLine(std::string_view& text) {
  size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Only spaces are skipped. from_chars fails on empty input, on a '+' sign, and on a value that
// does not fit in an int.
bool ReadInt(std::string_view& s, int& out) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  if (ec != std::errc{}) return false;
  s.remove_prefix(size_t(p - s.data()));
  return true;
}

}  // namespace

bool ParseMazeText(std::string_view text, std::vector<uint8_t>& zmz, std::string& error) {
  zmz.assign(kZmzSize, 0);
  // Marks the bytes whose value must still come from a value line, in the same row-major layout as
  // zmz.
  std::vector<bool> pending(kZmzSize, false);
  int lineNo = 0;
  int row = -1;  // -1 before the "zmz" line, then drawing rows
  // lineNo is the 1-based number of the line being read.
  auto fail = [&](const std::string& what) {
    error = "line " + std::to_string(lineNo) + ": " + what;
    return false;
  };
  while (!text.empty()) {
    std::string_view line = NextLine(text);
    ++lineNo;
    // A comment line never counts as a drawing row.
    if (!line.empty() && line.front() == '#') continue;
    if (row < 0) {
      if (line.empty()) continue;
      if (line != "zmz") return fail("the drawing must start with a line \"zmz\"");
      row = 0;
      continue;
    }
    // An empty line inside the drawing is a full row of spaces: open walls and zero bytes.
    if (row < kZmzSide) {
      if (line.size() > size_t(kZmzSide)) return fail("longer than 81 characters");
      for (int c = 0; c < kZmzSide; ++c) {
        char ch = c < int(line.size()) ? line[size_t(c)] : ' ';
        Place p = PlaceOf(row, c);
        int v = ValueOf(p, ch);
        if (v == -2)
          return fail(std::string("'") + ch + "' at column " + std::to_string(c) + " does not belong there");
        if (v == -1)
          pending[size_t(row) * kZmzSide + size_t(c)] = true;
        else
          zmz[size_t(row) * kZmzSide + size_t(c)] = uint8_t(v);
      }
      ++row;
      continue;
    }
    if (line.empty()) continue;
    std::string_view rest = line;
    int a = 0, b = 0, v = 0;
    size_t at = 0;
    if (rest.substr(0, 5) == "cell ") {
      rest.remove_prefix(5);
      // The final !rest.empty() rejects anything after the value, trailing spaces included.
      if (!ReadInt(rest, a) || !ReadInt(rest, b) || !ReadInt(rest, v) || !rest.empty())
        return fail("expected \"cell X Y VALUE\"");
      if (a < 0 || a >= kMazeCells || b < 0 || b >= kMazeCells) return fail("cell outside 0..39");
      // Cell X, Y is the byte at odd row 2Y+1 and odd column 2X+1. For example, "cell 3 2 7"
      // stores 7 at row 5, column 7.
      at = size_t(2 * b + 1) * kZmzSide + size_t(2 * a + 1);
    } else if (rest.substr(0, 5) == "byte ") {
      rest.remove_prefix(5);
      if (!ReadInt(rest, a) || !ReadInt(rest, b) || !ReadInt(rest, v) || !rest.empty())
        return fail("expected \"byte ROW COLUMN VALUE\"");
      if (a < 0 || a >= kZmzSide || b < 0 || b >= kZmzSide) return fail("position outside 0..80");
      at = size_t(a) * kZmzSide + size_t(b);
    } else {
      return fail("expected a \"cell\" or \"byte\" line");
    }
    if (v < 0 || v > 255) return fail("value outside 0..255");
    // A value line may also overwrite a byte the drawing gave. A later line wins over an earlier
    // one.
    zmz[at] = uint8_t(v);
    pending[at] = false;
  }
  if (row < kZmzSide) {
    // The error then names the line just past the end of the text.
    ++lineNo;
    return fail(row < 0 ? "no drawing" : "the drawing has " + std::to_string(row) + " of 81 lines");
  }
  // Checked only after every value line is read, so value lines may come in any order. The first
  // pending byte in row-major order is reported.
  for (size_t i = 0; i < pending.size(); ++i) {
    if (!pending[i]) continue;
    error = "row " + std::to_string(i / kZmzSide) + " column " + std::to_string(i % kZmzSide) +
            ": marked '*' or '?' but no value line gives its value";
    return false;
  }
  return true;
}

std::string FormatMazeText(const std::vector<uint8_t>& zmz) {
  std::string out = "zmz\n", values;
  for (int r = 0; r < kZmzSide; ++r) {
    std::string line;
    for (int c = 0; c < kZmzSide; ++c) {
      uint8_t v = zmz[size_t(r) * kZmzSide + size_t(c)];
      Place p = PlaceOf(r, c);
      char ch = Symbol(p, v);
      line += ch;
      // c / 2 and r / 2 undo the cell mapping: row 5, column 7 becomes "cell 3 2".
      if (ch == '*')
        values +=
            "cell " + std::to_string(c / 2) + " " + std::to_string(r / 2) + " " + std::to_string(v) + "\n";
      else if (ch == '?')
        values += "byte " + std::to_string(r) + " " + std::to_string(c) + " " + std::to_string(v) + "\n";
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Trailing spaces are trimmed here; the parser pads them back as open walls.
    out += line + "\n";
  }
  return out + values;
}

}  // namespace velka
