#pragma once
// Whether a text still fits where the game shows it, measured with the
// game's own fonts through the engine's text renderer:
//  - a message is laid out as the message display types it (character by
//    character, a new line when less than one em is left on the line, a new
//    line at "$n" and {nl}, a fresh page at {page}); it does not fit when a
//    line starts below the last line the message window holds, where the
//    display would go on typing below the window;
//  - a string drawn as a text box is broken into lines as the text box
//    breaks it; it does not fit when the box cannot show all of it, or when
//    it takes more than one line and the box's lines are closer together
//    than the font is tall (they would be drawn over each other).
// Tags count as the list entry they name (the longest entry when a variable
// chooses it) and numbers as four full-width digits; the "%s" of a str.name
// format counts as the longest name. A text is only refused when its source
// fitted: what the original game already overflows is left alone.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/graphics/font.h"
#include "tools/velka/text_game.h"

namespace velka::text {

class FitChecker {
 public:
  // `entry`(kind 'C' or 'I', number; 0 for the longest) gives a list entry in CP932.
  explicit FitChecker(std::function<std::string(char kind, int number)> entry) : entry_(std::move(entry)) {}

  // "" when the message's codes (after its number) fit the window; else why not.
  std::string Message(const MessageWindow& w, std::string_view codes, bool tags);
  // "" when the CP932 text fits the box; else why not.
  std::string Box(const TextBox& box, std::string_view text);

 private:
  CTextFont* Font(const FontSetup& setup);

  std::function<std::string(char, int)> entry_;
  std::map<FontSetup, std::unique_ptr<CTextFont>> fonts_;
};

}  // namespace velka::text
