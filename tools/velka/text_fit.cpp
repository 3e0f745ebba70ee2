/*
 * Measures translated texts against the game's message windows and text boxes with the engine's
 * own fonts, returning a sentence that names the problem, or an empty string when the text fits.
 * FitChecker caches one font per setup. Message walks a message's codes, moving a pen across the
 * window and counting lines per page. Box hands the text to the engine's text-box layout and
 * checks that all of it was placed. List entries that tags refer to come from the callback the
 * checker was built with, so one walk can measure both the original and the translated lists.
 */
#include "tools/velka/text_fit.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/byte_io.h"
#include "engine/core/sjis.h"
#include "engine/graphics/text_box.h"

namespace velka::text {
namespace {

constexpr const char* kFourDigits = "\x82\x57\x82\x57\x82\x57\x82\x57";  // "８８８８"

std::string FontName(const FontSetup& f) { return Cp932ToUtf8(f.face) + " " + std::to_string(f.size); }

}  // namespace

CTextFont* FitChecker::Font(const FontSetup& setup) {
  auto it = fonts_.find(setup);
  if (it == fonts_.end()) {
    std::unique_ptr<CTextFont> f =
        setup.smooth ? std::make_unique<CSmoothTextFont>() : std::make_unique<CTextFont>();
    // A font that cannot be created is cached as null, so it is tried once, and Message and Box
    // then report nothing for it.
    if (f->Create(setup.face, setup.size, setup.shadow, setup.italic != 0, setup.bold != 0) != 0) f.reset();
    it = fonts_.emplace(setup, std::move(f)).first;
  }
  return it->second.get();
}

std::string FitChecker::Message(const MessageWindow& w, std::string_view codes, bool tags) {
  CTextFont* font = Font(w.font);
  if (!font || w.lineHeight <= 0) return "";
  const Rect& r = w.rect;
  // held is the number of lines that fit: the first needs lineHeight and each further one another
  // lineHeight. For example, top 0, bottom 100 and lineHeight 24 give room 76 and held 76/24 + 1 =
  // 4. A window shorter than one line still counts as 1.
  const int64_t room = int64_t{r.bottom} - r.top - w.lineHeight;
  const int64_t held = room < 0 ? 0 : room / w.lineHeight + 1;
  int64_t x = r.left, lines = 1, worst = 0;
  auto newLine = [&] {
    x = r.left;
    ++lines;
    worst = std::max(worst, lines);
  };
  auto draw = [&](std::string_view text) {
    while (!text.empty()) {
      size_t n = IsSjisLeadByte(uint8_t(text[0])) && text.size() >= 2 ? 2 : 1;
      x += font->Measure(text.substr(0, n)).cx;
      text.remove_prefix(n);
      // A new line starts once less than one font size of room is left at the right, checked after
      // each character is drawn.
      if (r.right - x < font->size()) newLine();
    }
  };
  worst = 1;
  size_t at = 0;
  while (at < codes.size() && codes[at] != 0) {
    uint8_t c = uint8_t(codes[at]);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(codes.data() + at);
    size_t left = codes.size() - at;
    // Code 0x03 restarts the line count from the first line; worst keeps the most lines any page
    // needed.
    if (c == 0x03) {
      x = r.left;
      lines = 1;
    } else if (c == 0x06) {
      newLine();
    } else if (c == 0x0A) {
      // Measured as four wide digits; the code's 4 following bytes are skipped.
      draw(kFourDigits);
      at += 4;
    } else if (c == 0x04) {
      at += 1;
    } else if (c == 0x13) {
      at += 12;
    } else if (c == 0xFF && left >= 3) {
      size_t n = std::min<size_t>(LoadLe16(p + 1), left - 3);
      std::string_view run = codes.substr(at + 3, n);
      at += 2 + n;
      while (!run.empty()) {
        if (tags && run[0] == '$') {
          if (run.size() >= 2 && (run[1] == 'n' || run[1] == 'N')) {
            newLine();
            run.remove_prefix(2);
            continue;
          }
          // A tag reaches to the next "$", double-byte character or second "@".
          size_t i = 1, ats = 0;
          while (i < run.size() && run[i] != '$' && !IsSjisLeadByte(uint8_t(run[i]))) {
            if (run[i] == '@' && ++ats == 2) {
              ++i;
              break;
            }
            ++i;
          }
          if (i > 1) {
            std::string_view tag = run.substr(1, i - 1);
            if (tag[0] == 'C' || tag[0] == 'I') {
              size_t at2 = tag.find('@');
              int number = at2 == std::string_view::npos ? std::atoi(std::string(tag.substr(1)).c_str()) : 0;
              draw(entry_(tag[0], number));
            } else if (tag[0] == '%') {
              draw(kFourDigits);
            }
            run.remove_prefix(i);
            continue;
          }
        }
        size_t k = IsSjisLeadByte(uint8_t(run[0])) && run.size() >= 2 ? 2 : 1;
        draw(run.substr(0, k));
        run.remove_prefix(k);
      }
    }
    ++at;
  }
  // For example, worst 5 against held 4 reports that a page needs 5 lines.
  if (worst <= held) return "";
  return "too long for the message window: a page needs " + std::to_string(worst) + " lines, the window (" +
         std::to_string(r.right - r.left) + " x " + std::to_string(r.bottom - r.top) + " pixels, lines " +
         std::to_string(w.lineHeight) + " apart, font " + FontName(w.font) + ") holds " +
         std::to_string(held);
}

std::string FitChecker::Box(const TextBox& box, std::string_view text) {
  CTextFont* font = Font(box.font);
  if (!font) return "";
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (text.empty()) return "";
  // shownEnd tracks the furthest byte the layout placed; anything after it was not shown.
  const char* shownEnd = text.data();
  int lines = 0;
  LayoutTextBox(*font, text, box.rect, box.spacing, [&](Point, std::string_view line) {
    shownEnd = std::max(shownEnd, line.data() + line.size());
    ++lines;
  });
  std::string size = std::to_string(box.rect.right - box.rect.left) + " x " +
                     std::to_string(box.rect.bottom - box.rect.top) + " pixels, font " + FontName(box.font);
  if (shownEnd < text.data() + text.size())
    return "too long for its text box (" + size + "): only \"" +
           Cp932ToUtf8(std::string(text.data(), size_t(shownEnd - text.data()))) + "\" is shown";
  // Lines closer than the font is tall are drawn over each other.
  if (lines > 1 && box.spacing < font->size())
    return "too long for its text box (" + size + "): it needs " + std::to_string(lines) +
           " lines, and the box's lines are " + std::to_string(box.spacing) +
           " pixels apart, so they overlap";
  return "";
}

}  // namespace velka::text
