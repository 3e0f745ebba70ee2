#pragma once
// Text boxes: line breaking of a CP932 text inside a rectangle, drawn with one
// of the four font slots into a layer window or an image.
#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/graphics/font.h"

namespace velka {

// Text boxes: `text` is broken into lines that fit the rectangle and drawn
// from its top left with the font of slot `fontSlot` (modulo 4), one line
// every `lineSpacing` pixels while a whole line still fits above the bottom.
// A line feed starts a new line; a line ends before the character that would
// reach the right edge; a character wider than the box is never drawn.
// With `wordWrap` a half-width word that would reach the edge starts the next
// line instead (when it fits a whole line; a longer word still breaks inside),
// and spaces at the start of a line that follows such a break are dropped.
void DrawTextBox(const CFontSlots& fonts, CWindow& layer, std::string_view text, const Rect& rect,
                 int32_t lineSpacing, int32_t fontSlot, uint32_t colour, uint32_t shadowColour,
                 bool wordWrap = false);
void DrawTextBoxToImage(const CFontSlots& fonts, CImage& image, std::string_view text, const Rect& rect,
                        int32_t lineSpacing, int32_t fontSlot, uint32_t colour, uint32_t shadowColour,
                        bool wordWrap = false);

// The line breaking of a text box, for both targets: calls `drawLine`(pen,
// line) for each non-empty line.
void LayoutTextBox(CTextFont& font, std::string_view text, const Rect& rect, int32_t lineSpacing,
                   const std::function<void(Point pen, std::string_view line)>& drawLine,
                   bool wordWrap = false);

}  // namespace velka
