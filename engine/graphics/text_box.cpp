#include "engine/graphics/text_box.h"

#include "engine/graphics/window.h"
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
                   const std::function<void(Point pen, std::string_view line)>& drawLine) {
  size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  // A spacing of 0 or less would never reach the bottom: step one pixel instead.
  const int64_t spacing = lineSpacing > 0 ? lineSpacing : 1;
  int64_t penY = rect.top;
  while (!text.empty() && penY + font.size() <= rect.bottom) {
    int64_t x = rect.left;
    size_t pos = 0;
    size_t lineLength = 0;
    bool lineFeed = false;
    while (pos < text.size()) {
      if (text[pos] == '\n') {
        lineLength = pos;
        ++pos;  // the line feed is consumed with its line
        lineFeed = true;
        break;
      }
      platform::SjisChar c = platform::NextSjisChar(text.substr(pos));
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
    penY += spacing;
  }
}

void DrawTextBox(const CFontSlots& fonts, CWindow& layer, std::string_view text, const Rect& rect,
                 int32_t lineSpacing, int32_t fontSlot, uint32_t colour, uint32_t shadowColour) {
  CTextFont* font = BoxFont(fonts, fontSlot);
  if (!font) return;
  LayoutTextBox(*font, text, rect, lineSpacing, [&](Point pen, std::string_view line) {
    font->DrawToWindow(layer, pen, colour, shadowColour, line);
  });
}

void DrawTextBoxToImage(const CFontSlots& fonts, CImage& image, std::string_view text, const Rect& rect,
                        int32_t lineSpacing, int32_t fontSlot, uint32_t colour, uint32_t shadowColour) {
  CTextFont* font = BoxFont(fonts, fontSlot);
  if (!font) return;
  LayoutTextBox(*font, text, rect, lineSpacing, [&](Point pen, std::string_view line) {
    font->DrawToImage(image, pen, colour, shadowColour, line);
  });
}

}  // namespace velka
