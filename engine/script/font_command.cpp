// Command 020A: replaces one of the four font slots with a new font.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/profile.h"
#include "engine/engine.h"
#include "engine/graphics/font.h"
#include "engine/script/command_table.h"
#include "engine/script/script.h"

namespace velka {
namespace {

// The result that refuses a slot number outside 0 to 3 (Create's own
// failures are 1 to 3).
constexpr uint32_t kBadSlot = 4;

// 020A byte slot, string face name, value size, value shadow offset, value
// smooth, value italic, value bold: delete the slot's font and create a plain
// (smooth 0) or smoothed font in its place.
bool CreateFontCommand(Engine& e, CScript& s) {
  uint8_t slot = s.ReadByte();
  std::string face = s.ReadString();
  int32_t size = s.ReadValue();
  int32_t shadow = s.ReadValue();
  int32_t smooth = s.ReadValue();
  int32_t italic = s.ReadValue();
  int32_t bold = s.ReadValue();
  if (s.stop()) return true;
  if (slot >= CFontSlots::kCount) return s.CommandErrorHere(kBadSlot);
  e.fonts.Replace(slot, nullptr);
  std::unique_ptr<CTextFont> font =
      smooth != 0 ? std::make_unique<CSmoothTextFont>() : std::make_unique<CTextFont>();
  int r = font->Create(face, size, shadow, italic != 0, bold != 0);
  // A failed font stays in the slot, released: drawing with it shows nothing.
  e.fonts.Replace(slot, std::move(font));
  if (r != 0) return s.CommandErrorHere(static_cast<uint32_t>(r));
  return true;
}

}  // namespace

std::span<const CommandInfo> FontCommands() {
  // clang-format off
  static constexpr CommandInfo kRows[] = {
      // opcode mnemonic operands ext programs handler, then names meaning errors
      {0x020A, "font", "bsvvvvv", "", kInBoth, CreateFontCommand,
       "slot, face, size, shadow, smooth, italic, bold", "Replace font slot 0 to 3 with a font of this face and size.",
       "0x01020A04 slot beyond 3; 0x01020A00|r the font cannot be made"},
  };
  // clang-format on
  return kRows;
}

}  // namespace velka
