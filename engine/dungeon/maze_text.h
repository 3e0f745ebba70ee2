#pragma once
// A readable text drawing of a maze map file, for the toolkit: one character
// per map-file byte, 81 lines of 81, after a first line "zmz".
//
//   posts (even row, even column)  '+'  (0)
//   walls                          ' ' open (0), '-' or '|' wall (1), 'D' door (2),
//                                  ':' wall that can be walked through (3),
//                                  'X' door that does not open (4)
//   cells (odd row, odd column)    '.'  (scenario byte 0)
//   any other byte                 '*' on a cell, '?' elsewhere, with its value
//                                  on a line after the drawing:
//                                  "cell X Y VALUE" or "byte ROW COLUMN VALUE"
//
// Lines starting with '#' are comments; drawing lines shorter than 81
// characters are padded with spaces (open walls).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velka {

// The 6561 bytes of a map file from its drawing; false with `error` naming
// the line on malformed text.
bool ParseMazeText(std::string_view text, std::vector<uint8_t>& zmz, std::string& error);
// The drawing of a map file (at least 6561 bytes; bytes beyond are ignored).
std::string FormatMazeText(const std::vector<uint8_t>& zmz);

// A plan of the floor for people: 16 pixels a cell, walls black, doors brown,
// walk-through walls grey, locked doors red, other wall codes purple; a cell
// with a nonzero scenario byte is tinted and shows the byte in hexadecimal.
// Pixels are 0xFFRRGGBB, `width` x `height`.
std::vector<uint32_t> DrawMazePlan(const std::vector<uint8_t>& zmz, int& width, int& height);

}  // namespace velka
