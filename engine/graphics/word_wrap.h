#pragma once
// Word wrapping of half-width text, shared by the message display and the
// text boxes: a word is a run of printable ASCII characters other than the
// space, and a line may end only before a word or inside a word too long for
// a whole line. Double-byte (full-width) characters and half-width katakana
// belong to no word: lines still break between any two of them.
#include <cstdint>
#include <string_view>

#include "engine/graphics/font.h"

namespace velka {

constexpr bool IsWordByte(uint8_t b) { return b > 0x20 && b < 0x7F; }

// The length of the word at the start of `text` (0 when it starts with no
// word character).
inline size_t WordLength(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && IsWordByte(static_cast<uint8_t>(text[n]))) ++n;
  return n;
}

// The advances of a word's characters as `font` draws them: their sum and
// the last one.
struct WordWidth {
  int64_t total = 0;
  int64_t last = 0;
};
inline WordWidth MeasureWord(CTextFont& font, std::string_view word) {
  WordWidth w;
  for (size_t i = 0; i < word.size(); ++i) {
    w.last = font.Measure(word.substr(i, 1)).cx;
    w.total += w.last;
  }
  return w;
}

}  // namespace velka
