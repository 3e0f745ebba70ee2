// Command group 0x07: the choice screen. The commands build the controls of
// the control panel, give them actions in the current script, and hand the
// frame to the panel (game mode 1) until an action runs, the time limit
// passes or the cancel action fires.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "engine/script/command_table.h"
#include "engine/script/layer_operands.h"
#include "engine/script/script.h"

namespace velka {
namespace {

using layer_operands::ReadColour;

Rect ReadRectOperands(CScript& s) {
  const int32_t x = s.ReadValue();
  const int32_t y = s.ReadValue();
  const int32_t w = s.ReadValue();
  const int32_t h = s.ReadValue();
  return Rect{x, y, static_cast<int32_t>(int64_t{x} + w), static_cast<int32_t>(int64_t{y} + h)};
}

// The loaded image `n`, or null.
const CImage* LoadedImage(Engine& e, int32_t n) {
  const CImage* img = e.images.Get(n);
  return img != nullptr && img->pixels != nullptr ? img : nullptr;
}

Point SourceOf(const CellRecord& c) { return Point{c.srcX, c.srcY}; }
Rect SourceRectOf(const CellRecord& c) { return Rect{c.srcX, c.srcY, c.srcX + c.width, c.srcY + c.height}; }

// A slot without a control takes no setting: said once in the log, since
// nothing on the screen shows it.
void WarnNoControl(Engine& e, CScript& s, int32_t slot, const std::string& dropped) {
  const int32_t n = e.controlPanel.count();
  const std::string why = slot < 0 || slot >= n
                              ? " is outside the " + std::to_string(n) + " slots of ctl.init"
                              : " has no control (ctl.create makes one)";
  s.WarnHere("no control", "slot " + std::to_string(slot) + why + ": " + dropped);
}

// Runs `op` on the slot's control; an empty or missing slot does nothing.
template <class Op>
bool OnControl(Engine& e, CScript& s, int32_t slot, Op&& op) {
  if (!s.stop() && !e.controlPanel.Forward(slot, op)) WarnNoControl(e, s, slot, "the setting is dropped");
  return true;
}

// 0700 value n.
bool Init(Engine& e, CScript& s) {
  const int32_t n = s.ReadValue();
  if (!s.stop()) e.controlPanel.Init(n);
  return true;
}

// 0701 value slot, value type, value layer, values x, y, width, height.
bool Create(Engine& e, CScript& s) {
  const int32_t slot = s.ReadValue();
  const int32_t type = s.ReadValue();
  const int32_t layer = s.ReadValue();
  const Rect r = ReadRectOperands(s);
  if (!s.stop()) e.controlPanel.CreateControl(slot, type, layer, r);
  return true;
}

// 0702 value slot, label, value call: slot -1 sets the cancel action.
bool Action(Engine& e, CScript& s) {
  const int32_t slot = s.ReadValue();
  const uint16_t label = s.ReadU16();
  const int32_t call = s.ReadValue();
  if (s.stop()) return true;
  if (!e.controlPanel.SetControlAction(slot, s.CurrentName(), label, call)) return s.CommandErrorHere(0);
  if (slot >= 0 && e.controlPanel.Get(slot) == nullptr) WarnNoControl(e, s, slot, "the action is dropped");
  return true;
}

// 0703 value slot, value v.
bool Enable(Engine& e, CScript& s) {
  const int32_t slot = s.ReadValue();
  const int32_t v = s.ReadValue();
  return OnControl(e, s, slot, [&](CControl& c) { c.SetEnabled(v); });
}

// 0704 value key, value slot.
bool Key(Engine& e, CScript& s) {
  const int32_t key = s.ReadValue();
  const int32_t slot = s.ReadValue();
  if (s.stop()) return true;
  e.controlPanel.SetKey(key, slot);
  if (key < 0 || key >= CControlPanel::kKeyCount)
    s.WarnHere("key code",
               "key code " + std::to_string(key) + " is outside 0 to 255: the mapping is dropped");
  else if (slot >= 0 && e.controlPanel.Get(slot) == nullptr)
    WarnNoControl(e, s, slot, "key " + std::to_string(key) + " does nothing unless a control is made there");
  return true;
}

// 0705: every control in its state.
bool Repaint(Engine& e, CScript&) {
  e.controlPanel.RepaintAll();
  return true;
}

// Enters the choice screen. A skip that runs through the choice ends at its
// target; then the instruction pointer stays where that jump put it.
bool EnterChoice(Engine& e, CScript& s, int32_t timeLimit) {
  if (s.CallDepth() == 0) s.MarkResumePoint();
  e.gameMode = GameMode::kChoiceScreen;
  e.controlPanel.Enter(timeLimit);
  if (e.messageDisplay.StopSkipAtChoice()) return false;
  return true;
}

// 0706: wait for the player without a time limit.
bool Choice(Engine& e, CScript& s) { return EnterChoice(e, s, -1); }

// 0715 value milliseconds: wait with a time limit.
bool TimedChoice(Engine& e, CScript& s) {
  const int32_t ms = s.ReadValue();
  if (s.stop()) return true;
  return EnterChoice(e, s, ms);
}

// 0707 value slot, value state, value font slot, text colour, shadow colour, value invert.
bool TextStyle(Engine& e, CScript& s) {
  const int32_t slot = s.ReadValue();
  const int32_t state = std::clamp(s.ReadValue(), 0, 3);
  const int32_t font = s.ReadValue();
  const uint32_t colour = ReadColour(s);
  const uint32_t shadow = ReadColour(s);
  const bool invert = s.ReadValue() != 0;
  return OnControl(e, s, slot, [&](CControl& c) { c.SetTextStyle(font, state, colour, shadow, invert); });
}

// 0708 value slot, string.
bool Text(Engine& e, CScript& s) {
  const int32_t slot = s.ReadValue();
  const std::string text = s.ReadString();
  return OnControl(e, s, slot, [&](CControl& c) { c.SetText(text); });
}

// 0709 value slot, value state, value image, values source x, y, value blend.
bool Image(Engine& e, CScript& s) {
  const int32_t slot = s.ReadValue();
  const int32_t state = s.ReadValue();
  const int32_t image = s.ReadValue();
  const int32_t x = s.ReadValue();
  const int32_t y = s.ReadValue();
  const bool blend = s.ReadValue() != 0;
  return OnControl(e, s, slot, [&](CControl& c) { c.SetImage(state, image, Point{x, y}, blend); });
}

// 070A value slot, value layer, values x, y, width, height, value image, values source x, y.
bool Part(Engine& e, CScript& s) {
  const int32_t slot = s.ReadValue();
  DecorationPart p;
  p.layer = s.ReadValue();
  p.rect = ReadRectOperands(s);
  p.image = s.ReadValue();
  p.src.x = s.ReadValue();
  p.src.y = s.ReadValue();
  return OnControl(e, s, slot, [&](CControl& c) { c.SetPart(0, p); });
}

// 070B value slot, value variable.
bool Variable(Engine& e, CScript& s) {
  const int32_t slot = s.ReadValue();
  const int32_t v = s.ReadValue();
  return OnControl(e, s, slot, [&](CControl& c) { c.SetVariable(v); });
}

// 070C / 070D value row.
bool SaveState(Engine& e, CScript& s) {
  const int32_t row = s.ReadValue();
  if (!s.stop()) e.controlPanel.SaveState(row);
  return true;
}
bool RestoreState(Engine& e, CScript& s) {
  const int32_t row = s.ReadValue();
  if (!s.stop()) e.controlPanel.RestoreState(row);
  return true;
}

// 070E value slot, value v: a slider's maximum or a scroll bar's total.
bool Maximum(Engine& e, CScript& s) {
  const int32_t slot = s.ReadValue();
  const int32_t v = s.ReadValue();
  return OnControl(e, s, slot, [&](CControl& c) { c.SetMaximum(v); });
}

// 070F value slot, value v: a slider's value or a scroll bar's position.
bool Value(Engine& e, CScript& s) {
  const int32_t slot = s.ReadValue();
  const int32_t v = s.ReadValue();
  return OnControl(e, s, slot, [&](CControl& c) { c.SetValue(v); });
}

// 0710 value variable, label, value call. A variable that is neither -1 (none)
// nor an integer variable is refused.
bool WheelAction(Engine& e, CScript& s) {
  const int32_t var = s.ReadValue();
  const uint16_t label = s.ReadU16();
  const int32_t call = s.ReadValue();
  if (s.stop()) return true;
  if (var < -1 || (var >= 0 && static_cast<size_t>(var) >= s.ints.count())) return s.CommandErrorHere(0);
  e.controlPanel.SetWheelAction(var, s.CurrentName(), label, call);
  return true;
}

// 0711 value v.
bool WheelOn(Engine& e, CScript& s) {
  const int32_t v = s.ReadValue();
  if (!s.stop()) e.controlPanel.SetWheelEnabled(v != 0);
  return true;
}

// 0712 value slot, value image, value blend.
bool ThumbImage(Engine& e, CScript& s) {
  const int32_t slot = s.ReadValue();
  const int32_t image = s.ReadValue();
  const bool blend = s.ReadValue() != 0;
  return OnControl(e, s, slot, [&](CControl& c) { c.SetThumbImage(image, blend); });
}

// 0713 value slot, value k, values x, y, width, height.
bool ThumbRect(Engine& e, CScript& s) {
  const int32_t slot = s.ReadValue();
  const int32_t k = s.ReadValue();
  const Rect r = ReadRectOperands(s);
  return OnControl(e, s, slot, [&](CControl& c) { c.SetThumbRect(k, r); });
}

// 0714 value slot, value page.
bool Page(Engine& e, CScript& s) {
  const int32_t slot = s.ReadValue();
  const int32_t page = s.ReadValue();
  return OnControl(e, s, slot, [&](CControl& c) { c.SetPage(page); });
}

// The one-step image controls (0716, 0717, 071F, 0720): slot, [type], layer,
// [x, y], image, cells for states 0 to 3, blend, enabled.
bool CellControl(Engine& e, CScript& s, bool withType, bool at) {
  const int32_t slot = s.ReadValue();
  const int32_t type = withType ? s.ReadValue() : int32_t{kImageButton};
  const int32_t layer = s.ReadValue();
  int32_t x = 0, y = 0;
  if (at) x = s.ReadValue(), y = s.ReadValue();
  const int32_t image = s.ReadValue();
  std::array<int32_t, 4> cells;
  for (int32_t& c : cells) c = s.ReadValue();
  const bool blend = s.ReadValue() != 0;
  const int32_t enabled = s.ReadValue();
  if (s.stop()) return true;
  CControlPanel& panel = e.controlPanel;
  auto setEnabled = [&] { panel.Forward(slot, [&](CControl& c) { c.SetEnabled(enabled); }); };
  // The size comes from the state-0 cell, else the first of states 1 to 3 that is given.
  const auto sizeCell = std::find_if(cells.begin(), cells.end(), [](int32_t c) { return c >= 0; });
  if (image == -1 || sizeCell == cells.end()) {
    panel.CreateControl(slot, type, layer, Rect{});
    panel.Forward(slot, [](CControl& c) {
      for (int32_t st = 0; st < 4; ++st) c.SetImage(st, -1, Point{}, false);
    });
    setEnabled();
    return true;
  }
  const CImage* img = LoadedImage(e, image);
  if (img == nullptr) return s.CommandErrorHere(1);
  CellRecord size;
  if (!img->GetCell(*sizeCell, size)) return s.CommandErrorHere(2);
  if (!at) x = size.x, y = size.y;
  panel.CreateControl(slot, type, layer, Rect{x, y, x + size.width, y + size.height});
  for (int32_t st = 0; st < 4; ++st) {
    const int32_t cell = cells[static_cast<size_t>(st)];
    if (cell < 0) continue;
    CellRecord c;
    if (!img->GetCell(cell, c)) return s.CommandErrorHere(3 + static_cast<uint32_t>(st));
    panel.Forward(slot, [&](CControl& k) { k.SetImage(st, image, SourceOf(c), blend); });
  }
  setEnabled();
  return true;
}
bool CellButton(Engine& e, CScript& s) { return CellControl(e, s, false, false); }
bool CellButtonAt(Engine& e, CScript& s) { return CellControl(e, s, false, true); }
bool CellType(Engine& e, CScript& s) { return CellControl(e, s, true, false); }
bool CellTypeAt(Engine& e, CScript& s) { return CellControl(e, s, true, true); }

// 0718 value slot, value x, value y, value v.
bool MoveEnable(Engine& e, CScript& s) {
  const int32_t slot = s.ReadValue();
  const int32_t x = s.ReadValue();
  const int32_t y = s.ReadValue();
  const int32_t v = s.ReadValue();
  return OnControl(e, s, slot, [&](CControl& c) {
    c.MoveTo(Point{x, y});
    c.SetEnabled(v);
  });
}

// 0719 value first, value last, value v.
bool EnableRange(Engine& e, CScript& s) {
  const int32_t first = s.ReadValue();
  const int32_t last = s.ReadValue();
  const int32_t v = s.ReadValue();
  if (!s.stop()) e.controlPanel.SetEnabledRange(first, last, v);
  return true;
}

// 071A / 071B value slot, value on: a toggle showing the message display's
// skip or auto mode as checked (enabled 2), unchecked (1) or disabled (0).
bool ModeToggle(Engine& e, CScript& s, bool mode) {
  const int32_t slot = s.ReadValue();
  const int32_t on = s.ReadValue();
  const int32_t v = on == 0 ? 0 : mode ? 2 : 1;
  return OnControl(e, s, slot, [&](CControl& c) { c.SetEnabled(v); });
}
bool SkipToggle(Engine& e, CScript& s) { return ModeToggle(e, s, e.messageDisplay.skipMode); }
bool AutoToggle(Engine& e, CScript& s) { return ModeToggle(e, s, e.messageDisplay.autoMode); }

// 071C value first, value last.
bool DeleteRange(Engine& e, CScript& s) {
  const int32_t first = s.ReadValue();
  const int32_t last = s.ReadValue();
  if (!s.stop()) e.controlPanel.DeleteRange(first, last);
  return true;
}

// 071D value slot, value state, value image, value cell, value blend.
bool CellImage(Engine& e, CScript& s) {
  const int32_t slot = s.ReadValue();
  const int32_t state = s.ReadValue();
  const int32_t image = s.ReadValue();
  const int32_t cell = s.ReadValue();
  const bool blend = s.ReadValue() != 0;
  if (s.stop()) return true;
  int32_t shown = -1;
  Point src;
  if (image >= 0 && cell >= 0) {
    const CImage* img = LoadedImage(e, image);
    if (img == nullptr) return s.CommandErrorHere(0);
    CellRecord c;
    if (!img->GetCell(cell, c)) return s.CommandErrorHere(1);
    shown = image;
    src = SourceOf(c);
  }
  return OnControl(e, s, slot, [&](CControl& k) { k.SetImage(state, shown, src, blend); });
}

// 071E value slot, value image, cells 0 to 8: the thumb's nine pieces.
bool ThumbCells(Engine& e, CScript& s) {
  const int32_t slot = s.ReadValue();
  const int32_t image = s.ReadValue();
  std::array<int32_t, CScrollBar::kThumbRects> cells;
  for (int32_t& c : cells) c = s.ReadValue();
  if (s.stop() || image < 0) return true;
  const CImage* img = LoadedImage(e, image);
  if (img == nullptr) return s.CommandErrorHere(0);
  for (int32_t k = 0; k < CScrollBar::kThumbRects; ++k) {
    CellRecord c;
    if (!img->GetCell(cells[static_cast<size_t>(k)], c))
      return s.CommandErrorHere(1 + static_cast<uint32_t>(k));
    e.controlPanel.Forward(slot, [&](CControl& x) { x.SetThumbRect(k, SourceRectOf(c)); });
  }
  return true;
}

// 0721 value slot, value image, cells for states 0 to 3, value blend.
bool CellImages(Engine& e, CScript& s) {
  const int32_t slot = s.ReadValue();
  const int32_t image = s.ReadValue();
  std::array<int32_t, 4> cells;
  for (int32_t& c : cells) c = s.ReadValue();
  const bool blend = s.ReadValue() != 0;
  if (s.stop()) return true;
  const CImage* img = image >= 0 ? e.images.Get(image) : nullptr;
  for (int32_t st = 0; st < 4; ++st) {
    const int32_t cell = cells[static_cast<size_t>(st)];
    int32_t shown = -1;
    Point src;
    if (image >= 0 && cell >= 0) {
      CellRecord c;
      if (img == nullptr || !img->GetCell(cell, c)) return s.CommandErrorHere(1 + static_cast<uint32_t>(st));
      shown = image;
      src = SourceOf(c);
    }
    e.controlPanel.Forward(slot, [&](CControl& k) { k.SetImage(st, shown, src, blend); });
  }
  return true;
}

// 0722 value slot, value part, value layer, values x, y, value image, value cell, value mode.
bool CellPart(Engine& e, CScript& s) {
  const int32_t slot = s.ReadValue();
  const int32_t part = s.ReadValue();
  DecorationPart p;
  p.layer = s.ReadValue();
  const int32_t x = s.ReadValue();
  const int32_t y = s.ReadValue();
  p.image = s.ReadValue();
  const int32_t cell = s.ReadValue();
  p.mode = s.ReadValue();
  if (s.stop()) return true;
  if (p.image < 0 || cell < 0) return s.CommandErrorHere(2);
  const CImage* img = LoadedImage(e, p.image);
  if (img == nullptr) return s.CommandErrorHere(0);
  CellRecord c;
  if (!img->GetCell(cell, c)) return s.CommandErrorHere(1);
  p.rect = Rect{x, y, x + c.width, y + c.height};
  p.src = SourceOf(c);
  return OnControl(e, s, slot, [&](CControl& k) { k.SetPart(part, p); });
}

// 0723 value first, value last.
bool ResetParts(Engine& e, CScript& s) {
  const int32_t first = s.ReadValue();
  const int32_t last = s.ReadValue();
  if (!s.stop()) e.controlPanel.ResetPartsRange(first, last);
  return true;
}

// 0724 value slot, value first, value last, value on.
bool PaintParts(Engine& e, CScript& s) {
  const int32_t slot = s.ReadValue();
  const int32_t first = s.ReadValue();
  const int32_t last = s.ReadValue();
  const bool on = s.ReadValue() != 0;
  return OnControl(e, s, slot, [&](CControl& c) { c.PaintParts(first, last, on); });
}

}  // namespace

std::span<const CommandInfo> Group07Commands() {
  // clang-format off
  static constexpr CommandInfo kRows[] = {
      // opcode mnemonic operands ext programs handler, then names meaning errors
      {0x0700, "ctl.init", "v", "", kInBoth, Init,
       "count", "Make a fresh table of this many control slots.",
       ""},
      {0x0701, "ctl.create", "vvvvvvv", "", kInBoth, Create,
       "slot, type, layer, x, y, width, height", "Create a control (type 0 text button, 1 image button, 2 press button, 3 toggle, 4 slider, 7 scroll bar).",
       ""},
      {0x0702, "ctl.action", "vlv", "", kInBoth, Action,
       "slot, target, call", "Set what a control does when clicked: jump (call 0) or call to a label; slot -1 sets the cancel action.",
       "0x01070200 slot outside -1 to count - 1"},
      {0x0703, "ctl.enable", "vv", "", kInBoth, Enable,
       "slot, state", "Set a control's state (0 disabled, 1 enabled, 2 checked).",
       ""},
      {0x0704, "ctl.key", "vv", "", kInBoth, Key,
       "key, slot", "Let a key (virtual-key code) press a control (-1 the cancel action, -2 nothing).",
       ""},
      {0x0705, "ctl.repaint", "", "", kInBoth, Repaint,
       "", "Repaint every control.",
       ""},
      {0x0706, "choice", "", "", kInBoth, Choice,
       "", "Hand over to the player until a control's action runs.",
       ""},
      {0x0707, "ctl.textstyle", "vvvvvvvvvvvv", "", kInBoth, TextStyle,
       "slot, state, font, alpha, red, green, blue, shadowalpha, shadowred, shadowgreen, shadowblue, invert", "Set a text button's font and colours for one state.",
       ""},
      {0x0708, "ctl.text", "vs", "", kInBoth, Text,
       "slot, text", "Set a control's text.",
       ""},
      {0x0709, "ctl.image", "vvvvvv", "", kInBoth, Image,
       "slot, state, image, srcx, srcy, blend", "Set a control's picture for one state.",
       ""},
      {0x070A, "ctl.part", "vvvvvvvvv", "", kInBoth, Part,
       "slot, layer, x, y, width, height, image, srcx, srcy", "Set a control's first part: where it is drawn and from which picture.",
       ""},
      {0x070B, "ctl.var", "vv", "", kInBoth, Variable,
       "slot, variable", "Tie a control to an integer variable (a toggle's or slider's value).",
       ""},
      {0x070C, "ctl.save", "v", "", kInBoth, SaveState,
       "row", "Remember every control's state in row 0 to 3.",
       ""},
      {0x070D, "ctl.restore", "v", "", kInBoth, RestoreState,
       "row", "Restore every control's state from row 0 to 3.",
       ""},
      {0x070E, "ctl.max", "vv", "", kInBoth, Maximum,
       "slot, max", "Set a slider's maximum or a scroll bar's total.",
       ""},
      {0x070F, "ctl.value", "vv", "", kInBoth, Value,
       "slot, value", "Set a slider's value or a scroll bar's position.",
       ""},
      {0x0710, "ctl.wheel", "vlv", "", kInBoth, WheelAction,
       "variable, target, call", "Set the action the mouse wheel runs and the variable that receives its direction.",
       "0x01071000 the variable is outside the array"},
      {0x0711, "ctl.wheelon", "v", "", kInBoth, WheelOn,
       "on", "Turn mouse-wheel handling on or off.",
       ""},
      {0x0712, "ctl.thumb", "vvv", "", kInBoth, ThumbImage,
       "slot, image, blend", "Set the picture of a slider's or scroll bar's thumb.",
       ""},
      {0x0713, "ctl.thumbrect", "vvvvvv", "", kInBoth, ThumbRect,
       "slot, rect, x, y, width, height", "Set one of the nine source rectangles (rect 0 to 8) of a thumb picture.",
       ""},
      {0x0714, "ctl.page", "vv", "", kInBoth, Page,
       "slot, page", "Set a scroll bar's page size.",
       ""},
      {0x0715, "choice.timed", "v", "", kInBoth, TimedChoice,
       "ms", "As choice, but go on after this many milliseconds with no action.",
       ""},
      {0x0716, "ctl.cellbutton", "vvvvvvvvv", "", kInVelka2, CellButton,
       "slot, layer, image, cell0, cell1, cell2, cell3, blend, enabled", "Create an image button from image cells, sized and placed by its first cell.",
       "0x01071601 bad image; 0x01071602 the sizing cell is missing; 0x01071603 to 0x01071606 the cell of state 0 to 3 is missing"},
      {0x0717, "ctl.cellbuttonat", "vvvvvvvvvvv", "", kInVelka2, CellButtonAt,
       "slot, layer, x, y, image, cell0, cell1, cell2, cell3, blend, enabled", "As ctl.cellbutton, placed at (x, y).",
       "0x01071701 bad image; 0x01071702 the sizing cell is missing; 0x01071703 to 0x01071706 the cell of state 0 to 3 is missing"},
      {0x0718, "ctl.moveenable", "vvvv", "", kInVelka2, MoveEnable,
       "slot, x, y, state", "Move a control and set its state.",
       ""},
      {0x0719, "ctl.enablerange", "vvv", "", kInVelka2, EnableRange,
       "first, last, state", "Set the state of controls first to last.",
       ""},
      {0x071A, "ctl.skiptoggle", "vv", "", kInVelka2, SkipToggle,
       "slot, on", "Set a toggle to show skip mode (checked while it is on).",
       ""},
      {0x071B, "ctl.autotoggle", "vv", "", kInVelka2, AutoToggle,
       "slot, on", "Set a toggle to show auto mode (checked while it is on).",
       ""},
      {0x071C, "ctl.deleterange", "vv", "", kInVelka2, DeleteRange,
       "first, last", "Delete controls first to last.",
       ""},
      {0x071D, "ctl.cellimage", "vvvvv", "", kInVelka2, CellImage,
       "slot, state, image, cell, blend", "Set a control's picture for one state from an image cell.",
       "0x01071D00 bad image; 0x01071D01 no such cell"},
      {0x071E, "ctl.thumbcells", "vvvvvvvvvvv", "", kInVelka2, ThumbCells,
       "slot, image, cell0, cell1, cell2, cell3, cell4, cell5, cell6, cell7, cell8", "Set a thumb's nine source rectangles from image cells.",
       "0x01071E00 bad image; 0x01071E01 to 0x01071E09 the cell of rectangle 0 to 8 is missing"},
      {0x071F, "ctl.celltype", "vvvvvvvvvv", "", kInVelka2, CellType,
       "slot, type, layer, image, cell0, cell1, cell2, cell3, blend, enabled", "As ctl.cellbutton with a control type.",
       "0x01071F01 bad image; 0x01071F02 the sizing cell is missing; 0x01071F03 to 0x01071F06 the cell of state 0 to 3 is missing"},
      {0x0720, "ctl.celltypeat", "vvvvvvvvvvvv", "", kInVelka2, CellTypeAt,
       "slot, type, layer, x, y, image, cell0, cell1, cell2, cell3, blend, enabled", "As ctl.celltype, placed at (x, y).",
       "0x01072001 bad image; 0x01072002 the sizing cell is missing; 0x01072003 to 0x01072006 the cell of state 0 to 3 is missing"},
      {0x0721, "ctl.cellimages", "vvvvvvv", "", kInVelka2, CellImages,
       "slot, image, cell0, cell1, cell2, cell3, blend", "Set a control's pictures for the four states from image cells.",
       "0x01072101 to 0x01072104 the image or the cell of state 0 to 3 is missing"},
      {0x0722, "ctl.cellpart", "vvvvvvvv", "", kInVelka2, CellPart,
       "slot, part, layer, x, y, image, cell, mode", "Set a part of a control from an image cell.",
       "0x01072200 bad image; 0x01072201 no such cell; 0x01072202 negative image or cell"},
      {0x0723, "ctl.resetparts", "vv", "", kInVelka2, ResetParts,
       "first, last", "Reset the parts of controls first to last.",
       ""},
      {0x0724, "ctl.paintparts", "vvvv", "", kInVelka2, PaintParts,
       "slot, first, last, on", "Paint or unpaint parts first to last of a control.",
       ""},
  };
  // clang-format on
  return kRows;
}

}  // namespace velka
