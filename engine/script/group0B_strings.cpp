// Command group 0x0B: the string variables (assignment, names from the name
// list, drawing a string variable as text into a layer window or an image).
#include "engine/script/group0B_strings.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <string_view>

#include "engine/core/profile.h"
#include "engine/engine.h"
#include "engine/graphics/text_box.h"
#include "engine/graphics/window.h"
#include "engine/image/image.h"
#include "engine/script/command_table.h"
#include "engine/script/script.h"

namespace velka {

// A format from the game's data can read nothing it was not given: only "%s"
// takes the one argument.
std::string FormatWithString(std::string_view format, std::string_view arg) {
  constexpr int kMaxDigits = 3;  // widths and precisions up to 999
  std::string out;
  bool argUsed = false;
  size_t i = 0;
  while (i < format.size() && format[i] != '\0') {
    char c = format[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    size_t start = i++;
    bool left = false;
    while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos) {
      if (format[i] == '-') left = true;
      ++i;
    }
    auto number = [&](int& value) {
      int digits = 0;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9' && digits < kMaxDigits) {
        value = value * 10 + (format[i] - '0');
        ++i;
        ++digits;
      }
    };
    int width = 0;
    number(width);
    int precision = -1;
    if (i < format.size() && format[i] == '.') {
      ++i;
      precision = 0;
      number(precision);
    }
    while (i < format.size() && (format[i] == 'h' || format[i] == 'l')) ++i;
    if (i >= format.size()) {
      out.append(format.substr(start));
      break;
    }
    char conv = format[i++];
    if (conv == '%' && i == start + 2) {
      out += '%';
    } else if (conv == 's') {
      std::string_view value = argUsed ? std::string_view() : arg;
      argUsed = true;
      if (precision >= 0 && value.size() > static_cast<size_t>(precision))
        value = value.substr(0, static_cast<size_t>(precision));
      size_t pad = static_cast<size_t>(width) > value.size() ? width - value.size() : 0;
      if (!left) out.append(pad, ' ');
      out.append(value);
      if (left) out.append(pad, ' ');
    } else {
      out.append(format.substr(start, i - start));
    }
  }
  return out;
}

namespace {

// More string variables than this is treated as a failed allocation.
constexpr int32_t kMaxStringVars = 1 << 20;

// 0B00 value n: resize the string variables; every string becomes empty.
bool StringsResize(Engine&, CScript& s) {
  int32_t n = s.ReadValue();
  if (s.stop()) return true;
  if (n > kMaxStringVars) return s.CommandErrorHere(0);
  try {
    s.strs.Resize(n);
  } catch (const std::bad_alloc&) {
    return s.CommandErrorHere(0);
  }
  return true;
}

// The operands of 0B01 and 0B02 after the target number.
struct TextBoxOperands {
  int32_t var = 0;
  Rect rect;
  int32_t spacing = 0;
  int32_t fontSlot = 0;
  uint32_t colour = 0;
  uint32_t shadow = 0;
};

uint32_t ReadColour(CScript& s) {
  uint32_t a = static_cast<uint32_t>(s.ReadValue()) & 0xFF;
  uint32_t r = static_cast<uint32_t>(s.ReadValue()) & 0xFF;
  uint32_t g = static_cast<uint32_t>(s.ReadValue()) & 0xFF;
  uint32_t b = static_cast<uint32_t>(s.ReadValue()) & 0xFF;
  return a << 24 | r << 16 | g << 8 | b;
}

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Reads x, y, width, height, line spacing, font slot and the two colours.
void ReadTextBox(CScript& s, TextBoxOperands& op) {
  int32_t x = s.ReadValue();
  int32_t y = s.ReadValue();
  int32_t w = s.ReadValue();
  int32_t h = s.ReadValue();
  op.rect = Rect{x, y, Clamp32(int64_t{x} + w), Clamp32(int64_t{y} + h)};
  op.spacing = s.ReadValue();
  op.fontSlot = std::clamp(s.ReadValue(), 0, CFontSlots::kCount - 1);
  op.colour = ReadColour(s);
  op.shadow = ReadColour(s);
}

// 0B01 value string variable, value layer, values x, y, width, height, value
// line spacing, value font slot, colour (A, R, G, B), shadow colour (A, R, G,
// B): draw the string variable as a text box into the layer window.
bool StringDrawToLayer(Engine& e, CScript& s) {
  TextBoxOperands op;
  op.var = s.ReadValue();
  int32_t layerId = s.ReadValue();
  ReadTextBox(s, op);
  if (s.stop()) return true;
  CWindow* layer = e.windows.GetWindow(layerId);
  if (!layer) return s.CommandErrorHere(0);
  DrawTextBox(e.fonts, *layer, s.strs.Get(op.var), op.rect, op.spacing, op.fontSlot, op.colour, op.shadow,
              e.messageSettings.WordWrap());
  return true;
}

// 0B02: as 0B01 with an image number of the image table in place of the layer.
bool StringDrawToImage(Engine& e, CScript& s) {
  TextBoxOperands op;
  op.var = s.ReadValue();
  int32_t number = s.ReadValue();
  ReadTextBox(s, op);
  if (s.stop()) return true;
  CImage* image = e.images.Get(number);
  if (!image) return s.CommandErrorHere(0);
  DrawTextBoxToImage(e.fonts, *image, s.strs.Get(op.var), op.rect, op.spacing, op.fontSlot, op.colour,
                     op.shadow, e.messageSettings.WordWrap());
  return true;
}

// 0B03 value index, string: svar[index] = string.
bool StringAssign(Engine&, CScript& s) {
  int32_t index = s.ReadValue();
  std::string text = s.ReadString();
  if (!s.stop()) s.strs.Set(index, std::move(text));
  return true;
}

// 0B04 value index, string format, value name number: svar[index] = the
// format with the name-list entry substituted, or "" for an empty entry.
bool StringFromName(Engine& e, CScript& s) {
  int32_t index = s.ReadValue();
  std::string format = s.ReadString();
  int32_t number = s.ReadValue();
  if (s.stop()) return true;
  std::string_view name = e.nameList.Get(number);
  s.strs.Set(index, name.empty() ? std::string() : FormatWithString(format, name));
  return true;
}

}  // namespace

std::span<const CommandInfo> Group0BCommands() {
  // clang-format off
  static constexpr CommandInfo kRows[] = {
      // opcode mnemonic operands ext programs handler, then names meaning errors
      {0x0B00, "str.count", "v", "", kInBoth, StringsResize,
       "count", "Size the string variables (all emptied).",
       "0x010B0000 the count is beyond the limit or out of memory"},
      {0x0B01, "str.draw", "vvvvvvvvvvvvvvvv", "", kInBoth, StringDrawToLayer,
       "string, layer, x, y, width, height, spacing, font, alpha, red, green, blue, shadowalpha, shadowred, shadowgreen, shadowblue", "Draw a string variable as text into a layer.",
       "0x010B0100 bad layer"},
      {0x0B02, "str.drawimage", "vvvvvvvvvvvvvvvv", "", kInBoth, StringDrawToImage,
       "string, image, x, y, width, height, spacing, font, alpha, red, green, blue, shadowalpha, shadowred, shadowgreen, shadowblue", "Draw a string variable as text into an image.",
       "0x010B0200 image outside the table"},
      {0x0B03, "str.set", "vs", "", kInBoth, StringAssign,
       "string, text", "Set a string variable.",
       ""},
      {0x0B04, "str.name", "vsv", "", kInVelka2, StringFromName,
       "string, format, name", "Set a string variable to a name of the name list put through a printf format (empty when the name is).",
       ""},
  };
  // clang-format on
  return kRows;
}

}  // namespace velka
