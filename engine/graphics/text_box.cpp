#include "engine/graphics/text_box.h"

#include <algorithm>

#include "engine/graphics/window.h"
#include "engine/graphics/word_wrap.h"
#include "platform/text/font_face.h"

namespace velka {
namespace {

// The font of a text box: the slot number taken modulo 4 (as an unsigned
// remainder, so a negative number still names one of the four slots).
CTextFont* BoxFont(const CFontSlots& fonts, int32_t fontSlot) {
  CTextFont* font = fonts.Get(static_cast<int32_t>(static_cast<uint32_t>(fontSlot) & 3u));
  return (font && font->IsCreated()) ? font : nullptr;
}

}  // namespace

void LayoutTextBox(CTextFont& font, std::string_view text, const Rect& rect, int32_t lineSpacing,
                   const std::function<void(Point pen, std::string_view line)>& drawLine, bool wordWrap) {
  size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  // A spacing of 0 or less would never reach the bottom: step one pixel instead.
  const int64_t spacing = lineSpacing > 0 ? lineSpacing : 1;
  int64_t penY = rect.top;
  bool wrapped = false;  // the previous line ended at the right edge
  while (!text.empty() && penY + font.size() <= rect.bottom) {
    // Spaces that would start a wrapped line are dropped.
    if (wordWrap && wrapped) text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    if (text.empty()) break;
    int64_t x = rect.left;
    size_t pos = 0;
    size_t lineLength = 0;
    bool lineFeed = false;
    bool inWord = false;
    while (pos < text.size()) {
      if (text[pos] == '\n') {
        lineLength = pos;
        ++pos;  // the line feed is consumed with its line
        lineFeed = true;
        break;
      }
      platform::SjisChar c = platform::NextSjisChar(text.substr(pos));
      const bool wordChar = c.length == 1 && IsWordByte(static_cast<uint8_t>(text[pos]));
      if (wordWrap && wordChar && !inWord && pos > 0) {
        // A word that would reach the edge goes to the next line, unless it
        // would not fit there either.
        WordWidth w = MeasureWord(font, text.substr(pos, WordLength(text.substr(pos))));
        if (x + w.total >= rect.right && rect.left + w.total < rect.right) break;
      }
      inWord = wordChar;
      Size s = font.Measure(text.substr(pos, c.length));
      if (x + s.cx >= rect.right) break;  // ends before the character reaching the edge
      x += s.cx;
      pos += c.length;
    }
    if (!lineFeed) lineLength = pos;
    if (lineLength > 0) drawLine(Point{rect.left, static_cast<int32_t>(penY)}, text.substr(0, lineLength));
    text.remove_prefix(pos);
    // A line that took nothing leaves the same character first on every
    // following line: the rest of the box would be empty lines.
    if (pos == 0) break;
    wrapped = !lineFeed;
    penY += spacing;
  }
}

void DrawTextBox(const CFontSlots& fonts, CWindow& layer, std::string_view text, const Rect& rect,
                 int32_t lineSpacing, int32_t fontSlot, uint32_t colour, uint32_t shadowColour,
                 bool wordWrap) {
  CTextFont* font = BoxFont(fonts, fontSlot);
  if (!font) return;
  LayoutTextBox(
      *font, text, rect, lineSpacing,
      [&](Point pen, std::string_view line) { font->DrawToWindow(layer, pen, colour, shadowColour, line); },
      wordWrap);
}

void DrawTextBoxToImage(const CFontSlots& fonts, CImage& image, std::string_view text, const Rect& rect,
                        int32_t lineSpacing, int32_t fontSlot, uint32_t colour, uint32_t shadowColour,
                        bool wordWrap) {
  CTextFont* font = BoxFont(fonts, fontSlot);
  if (!font) return;
  LayoutTextBox(
      *font, text, rect, lineSpacing,
      [&](Point pen, std::string_view line) { font->DrawToImage(image, pen, colour, shadowColour, line); },
      wordWrap);
}

}  // namespace velka
