// Command group 0x02: the layer windows: creation, position, background,
// clearing, visibility, hit-testing, order, fades and moves, and the present
// request. (0x020A, the font slots, is registered by the text commands.)
#include <array>
#include <cstdint>

#include "engine/core/profile.h"
#include "engine/engine.h"
#include "engine/script/command_table.h"
#include "engine/script/layer_operands.h"
#include "engine/script/script.h"

namespace velka {
namespace {

using layer_operands::CellFor;
using layer_operands::ReadColour;
using layer_operands::ScaledDuration;

// Reads the four corners as x then y for each, eight values in all, matching the names x0, y0 to
// x3, y3.
std::array<Point, 4> ReadPoints(CScript& s) {
  std::array<Point, 4> p;
  for (Point& q : p) {
    q.x = s.ReadValue();
    q.y = s.ReadValue();
  }
  return p;
}

// 0200 u16 n: a fresh table of n layers.
bool LayerCount(Engine& e, CScript& s) {
  uint16_t n = s.ReadU16();
  if (s.stop()) return true;
  // A nonzero result r from Init becomes the error 0x01020000|r.
  if (int r = e.windows.Init(n); r != 0) return s.CommandErrorHere(uint32_t(r));
  return true;
}

// 0201 —: present the picture before the script goes on.
bool Present(Engine&, CScript& s) {
  // Only sets the request flag on the script; this handler draws nothing.
  s.presentRequest = true;
  return true;
}

// 0202 value layer, value width, value height.
bool LayerCreate(Engine& e, CScript& s) {
  int32_t id = s.ReadValue();
  int32_t w = s.ReadValue();
  int32_t h = s.ReadValue();
  if (s.stop()) return true;
  CWindow* win = e.windows.GetWindow(id);
  // A layer number outside the table gives null and code 0. Every layer command in this file that
  // has an error reports it this way.
  if (win == nullptr) return s.CommandErrorHere(0);
  // A nonzero result from Create is passed through as the low byte, while a bad layer reports 0.
  // The surface gets the given width and height at origin 0, 0.
  if (int r = win->Create(0, 0, w, h, 256); r != 0) return s.CommandErrorHere(uint32_t(r));
  return true;
}

// 0203 value layer, value x, value y.
bool LayerPosition(Engine& e, CScript& s) {
  int32_t id = s.ReadValue();
  int32_t x = s.ReadValue();
  int32_t y = s.ReadValue();
  if (s.stop()) return true;
  CWindow* win = e.windows.GetWindow(id);
  if (win == nullptr) return s.CommandErrorHere(0);
  win->SetPosition(x, y);
  return true;
}

// 0204 value layer, four points (corners 0 to 3).
bool LayerCorners(Engine& e, CScript& s) {
  int32_t id = s.ReadValue();
  auto p = ReadPoints(s);
  if (s.stop()) return true;
  CWindow* win = e.windows.GetWindow(id);
  if (win == nullptr) return s.CommandErrorHere(0);
  // The four points go to SetCorners as read, corner 0 first, which per the table lets the layer
  // take a free quadrilateral.
  win->SetCorners(p);
  return true;
}

// 0205 value layer, value flag.
bool LayerVisible(Engine& e, CScript& s) {
  int32_t id = s.ReadValue();
  int32_t flag = s.ReadValue();
  if (s.stop()) return true;
  CWindow* win = e.windows.GetWindow(id);
  if (win == nullptr) return s.CommandErrorHere(0);
  // Any nonzero flag shows the layer, and 0 hides it.
  win->SetVisible(flag != 0);
  return true;
}

// 0206 value layer, colour (A, R, G, B).
bool LayerBackgroundColour(Engine& e, CScript& s) {
  int32_t id = s.ReadValue();
  // ReadColour consumes the alpha, red, green and blue operands (four of the five v's) and returns
  // them as one uint32.
  uint32_t colour = ReadColour(s);
  if (s.stop()) return true;
  CWindow* win = e.windows.GetWindow(id);
  if (win == nullptr) return s.CommandErrorHere(0);
  win->SetBackgroundColor(colour);
  return true;
}

// 0207 value layer, value image, value x, value y.
bool LayerBackgroundImage(Engine& e, CScript& s) {
  int32_t id = s.ReadValue();
  int32_t image = s.ReadValue();
  int32_t x = s.ReadValue();
  int32_t y = s.ReadValue();
  if (s.stop()) return true;
  CWindow* win = e.windows.GetWindow(id);
  if (win == nullptr) return s.CommandErrorHere(0);
  // The image number is passed on unchecked, so a bad image is not reported by this command; only
  // a missing layer is.
  win->SetBackgroundImage(image, x, y);
  return true;
}

// 0208 value layer: repaint everything from the background.
bool LayerClear(Engine& e, CScript& s) {
  int32_t id = s.ReadValue();
  if (s.stop()) return true;
  CWindow* win = e.windows.GetWindow(id);
  if (win == nullptr) return s.CommandErrorHere(0);
  // A null rectangle stands for the whole layer. Compare 0209, which passes its own rectangle.
  win->Clear(nullptr, true);
  return true;
}

// 0209 value layer, values x, y, width, height.
bool LayerClearRect(Engine& e, CScript& s) {
  int32_t id = s.ReadValue();
  int32_t x = s.ReadValue();
  int32_t y = s.ReadValue();
  int32_t w = s.ReadValue();
  int32_t h = s.ReadValue();
  if (s.stop()) return true;
  CWindow* win = e.windows.GetWindow(id);
  if (win == nullptr) return s.CommandErrorHere(0);
  // Right and bottom are x + w and y + h, summed in 64 bits: x 5 with w 10 gives the edges 5 and
  // 15.
  Rect r{x, y, static_cast<int32_t>(int64_t{x} + w), static_cast<int32_t>(int64_t{y} + h)};
  win->Clear(&r, true);
  return true;
}

// 020B value layer, value duration, colour from, colour to.
bool LayerFade(Engine& e, CScript& s) {
  int32_t id = s.ReadValue();
  int32_t ms = s.ReadValue();
  uint32_t from = ReadColour(s);
  uint32_t to = ReadColour(s);
  if (s.stop()) return true;
  CWindow* win = e.windows.GetWindow(id);
  if (win == nullptr) return s.CommandErrorHere(0);
  // Per the table this only prepares the fade; startall (0009) starts it. The duration passes
  // through ScaledDuration with the script before it reaches the layer.
  win->StartFade(ScaledDuration(s, ms), from, to);
  return true;
}

// 020C value layer, value duration, value x, value y.
bool LayerMoveTo(Engine& e, CScript& s) {
  int32_t id = s.ReadValue();
  int32_t ms = s.ReadValue();
  int32_t x = s.ReadValue();
  int32_t y = s.ReadValue();
  if (s.stop()) return true;
  CWindow* win = e.windows.GetWindow(id);
  if (win == nullptr) return s.CommandErrorHere(0);
  // Prepared like the fade: the move is started later by startall.
  win->MoveTo(ScaledDuration(s, ms), x, y);
  return true;
}

// 020D value layer, value duration, four points.
bool LayerMoveCorners(Engine& e, CScript& s) {
  int32_t id = s.ReadValue();
  int32_t ms = s.ReadValue();
  auto p = ReadPoints(s);
  if (s.stop()) return true;
  CWindow* win = e.windows.GetWindow(id);
  if (win == nullptr) return s.CommandErrorHere(0);
  // The corner move takes its four target points in the same order as 0204.
  win->MoveCorners(ScaledDuration(s, ms), p);
  return true;
}

// 020E value layer, value flag.
bool LayerHitTestable(Engine& e, CScript& s) {
  int32_t id = s.ReadValue();
  int32_t flag = s.ReadValue();
  if (s.stop()) return true;
  CWindow* win = e.windows.GetWindow(id);
  if (win == nullptr) return s.CommandErrorHere(0);
  // With the flag off, clicks pass through the layer (per the table).
  win->SetHitTestable(flag != 0);
  return true;
}

// 020F value layer, value variable: variable = the layer exists and is visible.
bool LayerIsVisible(Engine& e, CScript& s) {
  int32_t id = s.ReadValue();
  int32_t var = s.ReadValue();
  if (s.stop()) return true;
  CWindow* win = e.windows.GetWindow(id);
  // A missing layer yields 0 rather than an error, so the variable is 1 only for a layer that
  // exists and is visible.
  s.ints.Set(var, win != nullptr && win->visible ? 1 : 0);
  return true;
}

// 0210 value layer, value duration, colour to.
bool LayerFadeTo(Engine& e, CScript& s) {
  int32_t id = s.ReadValue();
  int32_t ms = s.ReadValue();
  uint32_t to = ReadColour(s);
  if (s.stop()) return true;
  CWindow* win = e.windows.GetWindow(id);
  if (win == nullptr) return s.CommandErrorHere(0);
  // Unlike 020B, only the end colour is given; the fade starts from the layer's present colour.
  win->FadeTo(ScaledDuration(s, ms), to);
  return true;
}

// 0211 value layer, value duration, value dx, value dy.
bool LayerMoveBy(Engine& e, CScript& s) {
  int32_t id = s.ReadValue();
  int32_t ms = s.ReadValue();
  int32_t dx = s.ReadValue();
  int32_t dy = s.ReadValue();
  if (s.stop()) return true;
  CWindow* win = e.windows.GetWindow(id);
  if (win == nullptr) return s.CommandErrorHere(0);
  win->MoveBy(ScaledDuration(s, ms), dx, dy);
  return true;
}

// 0212 value layer a, value layer b, value redraw.
bool LayerSwap(Engine& e, CScript& s) {
  int32_t a = s.ReadValue();
  int32_t b = s.ReadValue();
  int32_t redraw = s.ReadValue();
  if (s.stop()) return true;
  // Swap signals failure with 0, the reverse of Init and Create, where 0 means success. Any
  // nonzero redraw operand becomes true.
  if (e.windows.Swap(a, b, redraw != 0) == 0) return s.CommandErrorHere(0);
  return true;
}

// 0213 value first, value last, value flag: show or hide layers first..last.
bool LayerVisibleRange(Engine& e, CScript& s) {
  int32_t first = s.ReadValue();
  int32_t last = s.ReadValue();
  int32_t flag = s.ReadValue();
  if (s.stop()) return true;
  // The 64-bit counter keeps last = INT32_MAX from wrapping, and first > last changes nothing. A
  // missing layer stops the loop, with the earlier layers already changed.
  for (int64_t id = first; id <= last; ++id) {
    CWindow* win = e.windows.GetWindow(static_cast<int32_t>(id));
    if (win == nullptr) return s.CommandErrorHere(0);
    win->SetVisible(flag != 0);
  }
  return true;
}

// 0214 value layer, values x, y, width, height, values image, background x,
// background y, value visible.
bool LayerSetUp(Engine& e, CScript& s) {
  int32_t id = s.ReadValue();
  int32_t x = s.ReadValue();
  int32_t y = s.ReadValue();
  int32_t w = s.ReadValue();
  int32_t h = s.ReadValue();
  int32_t image = s.ReadValue();
  int32_t bx = s.ReadValue();
  int32_t by = s.ReadValue();
  int32_t visible = s.ReadValue();
  if (s.stop()) return true;
  CWindow* win = e.windows.GetWindow(id);
  if (win == nullptr) return s.CommandErrorHere(0);
  // Any Create failure is flattened to code 1 here, where 0202 passes Create's own result through.
  if (win->Create(0, 0, w, h, 256) != 0) return s.CommandErrorHere(1);
  win->SetPosition(x, y);
  win->SetBackgroundImage(image, bx, by);
  // The clear comes after the background is set, so the new surface is painted from that
  // background. Visibility is set last.
  win->Clear(nullptr, true);
  win->SetVisible(visible != 0);
  return true;
}

// 0215 value layer, values x, y, value image, value cell, value visible.
bool LayerSetUpCell(Engine& e, CScript& s) {
  int32_t id = s.ReadValue();
  int32_t x = s.ReadValue();
  int32_t y = s.ReadValue();
  int32_t image = s.ReadValue();
  int32_t c = s.ReadValue();
  int32_t visible = s.ReadValue();
  if (s.stop()) return true;
  CImage* img = e.images.Get(image);
  if (img == nullptr) return s.CommandErrorHere(0);
  CellRecord cell;
  // The image and the cell are resolved first, so their codes 0 and 1 come before the layer's 2
  // and the surface's 3.
  if (!CellFor(*img, c, x, y, cell)) return s.CommandErrorHere(1);
  CWindow* win = e.windows.GetWindow(id);
  if (win == nullptr) return s.CommandErrorHere(2);
  // The surface takes the cell's width and height, and its background comes from the cell's source
  // point in the image.
  if (win->Create(0, 0, cell.width, cell.height, 256) != 0) return s.CommandErrorHere(3);
  win->SetPosition(x, y);
  win->SetBackgroundImage(image, cell.srcX, cell.srcY);
  win->Clear(nullptr, true);
  win->SetVisible(visible != 0);
  return true;
}

// 0216 value layer, values x, y, width, height, colour, value visible.
bool LayerSetUpColour(Engine& e, CScript& s) {
  int32_t id = s.ReadValue();
  int32_t x = s.ReadValue();
  int32_t y = s.ReadValue();
  int32_t w = s.ReadValue();
  int32_t h = s.ReadValue();
  // The colour's four values sit between the height and the visible flag in the operand list.
  uint32_t colour = ReadColour(s);
  int32_t visible = s.ReadValue();
  if (s.stop()) return true;
  CWindow* win = e.windows.GetWindow(id);
  if (win == nullptr) return s.CommandErrorHere(0);
  // The same order as 0214, with a colour background in place of an image, and any Create failure
  // again flattened to 1.
  if (win->Create(0, 0, w, h, 256) != 0) return s.CommandErrorHere(1);
  win->SetPosition(x, y);
  win->SetBackgroundColor(colour);
  win->Clear(nullptr, true);
  win->SetVisible(visible != 0);
  return true;
}

// 0217 / 0218 value layer, label: jump when the layer exists and is visible
// (0217) or hidden (0218).
bool JumpIfShown(Engine& e, CScript& s, bool wantVisible) {
  int32_t id = s.ReadValue();
  // The label is read before the layer is looked up, so both operands are consumed whether or not
  // the jump is taken.
  uint16_t label = s.ReadU16();
  if (s.stop()) return true;
  CWindow* win = e.windows.GetWindow(id);
  // A missing layer never jumps, for either value of wantVisible, so layer.ifhidden does not treat
  // a missing layer as hidden.
  if (win == nullptr || win->visible != wantVisible) return true;
  return s.JumpToLabel(label);
}
// 0217 jumps on visible and 0218 on hidden; both share JumpIfShown.
bool LayerIfVisible(Engine& e, CScript& s) { return JumpIfShown(e, s, true); }
bool LayerIfHidden(Engine& e, CScript& s) { return JumpIfShown(e, s, false); }

}  // namespace

std::span<const CommandInfo> Group02Commands() {
  // clang-format off
  static constexpr CommandInfo kRows[] = {
      // opcode mnemonic operands ext programs handler, then names meaning errors
      {0x0200, "layer.count", "w", "", kInBoth, LayerCount,
       "count", "Make a fresh table of this many layers.",
       "0x01020000|r the table cannot be made"},
      {0x0201, "present", "", "", kInBoth, Present,
       "", "Show the frame on screen before the script goes on.",
       ""},
      {0x0202, "layer.create", "vvv", "", kInBoth, LayerCreate,
       "layer, width, height", "Create a layer's surface of this size.",
       "0x01020200 bad layer; 0x01020200|r the surface cannot be made"},
      {0x0203, "layer.pos", "vvv", "", kInBoth, LayerPosition,
       "layer, x, y", "Place a layer on the screen.",
       "0x01020300 bad layer"},
      {0x0204, "layer.corners", "vvvvvvvvv", "", kInBoth, LayerCorners,
       "layer, x0, y0, x1, y1, x2, y2, x3, y3", "Place a layer's four corners (a free quadrilateral).",
       "0x01020400 bad layer"},
      {0x0205, "layer.visible", "vv", "", kInBoth, LayerVisible,
       "layer, visible", "Show (nonzero) or hide a layer.",
       "0x01020500 bad layer"},
      {0x0206, "layer.bgcolor", "vvvvv", "", kInBoth, LayerBackgroundColour,
       "layer, alpha, red, green, blue", "Give a layer a plain background colour.",
       "0x01020600 bad layer"},
      {0x0207, "layer.bgimage", "vvvv", "", kInBoth, LayerBackgroundImage,
       "layer, image, x, y", "Give a layer a background picture, taken from point (x, y) of the image.",
       "0x01020700 bad layer"},
      {0x0208, "layer.clear", "v", "", kInBoth, LayerClear,
       "layer", "Repaint a whole layer from its background.",
       "0x01020800 bad layer"},
      {0x0209, "layer.clearrect", "vvvvv", "", kInBoth, LayerClearRect,
       "layer, x, y, width, height", "Repaint a rectangle of a layer from its background.",
       "0x01020900 bad layer"},
      {0x020B, "layer.fade", "vvvvvvvvvv", "", kInBoth, LayerFade,
       "layer, duration, fromalpha, fromred, fromgreen, fromblue, toalpha, tored, togreen, toblue", "Prepare a fade of a layer's colour from one colour to another (startall starts it).",
       "0x01020B00 bad layer"},
      {0x020C, "layer.move", "vvvv", "", kInBoth, LayerMoveTo,
       "layer, duration, x, y", "Prepare a move of a layer to (x, y) (startall starts it).",
       "0x01020C00 bad layer"},
      {0x020D, "layer.movecorners", "vvvvvvvvvv", "", kInBoth, LayerMoveCorners,
       "layer, duration, x0, y0, x1, y1, x2, y2, x3, y3", "Prepare a move of a layer's four corners (startall starts it).",
       "0x01020D00 bad layer"},
      {0x020E, "layer.hittest", "vv", "", kInBoth, LayerHitTestable,
       "layer, on", "Let clicks find a layer (nonzero) or pass through it.",
       "0x01020E00 bad layer"},
      {0x020F, "layer.isvisible", "vv", "", kInBoth, LayerIsVisible,
       "layer, variable", "Set a variable to 1 when the layer exists and is shown, else 0.",
       ""},
      {0x0210, "layer.fadeto", "vvvvvv", "", kInBoth, LayerFadeTo,
       "layer, duration, alpha, red, green, blue", "Prepare a fade of a layer from its present colour to this one (startall starts it).",
       "0x01021000 bad layer"},
      {0x0211, "layer.moveby", "vvvv", "", kInBoth, LayerMoveBy,
       "layer, duration, dx, dy", "Prepare a move of a layer by (dx, dy) (startall starts it).",
       "0x01021100 bad layer"},
      {0x0212, "layer.swap", "vvv", "", kInVelka2, LayerSwap,
       "layer1, layer2, redraw", "Exchange two layers' places in the drawing order.",
       "0x01021200 bad layer"},
      {0x0213, "layer.visiblerange", "vvv", "", kInVelka2, LayerVisibleRange,
       "first, last, visible", "Show or hide layers first to last.",
       "0x01021300 a missing layer (the earlier ones are changed)"},
      {0x0214, "layer.setup", "vvvvvvvvv", "", kInVelka2, LayerSetUp,
       "layer, x, y, width, height, image, imagex, imagey, visible", "Create, place, back with a picture, clear and show or hide a layer in one step.",
       "0x01021400 bad layer; 0x01021401 the surface cannot be made"},
      {0x0215, "layer.setupcell", "vvvvvv", "", kInVelka2, LayerSetUpCell,
       "layer, x, y, image, cell, visible", "As layer.setup, sized and backed by an image cell.",
       "0x01021500 bad image; 0x01021501 no such cell; 0x01021502 bad layer; 0x01021503 the surface cannot be made"},
      {0x0216, "layer.setupcolor", "vvvvvvvvvv", "", kInVelka2, LayerSetUpColour,
       "layer, x, y, width, height, alpha, red, green, blue, visible", "As layer.setup with a plain background colour.",
       "0x01021600 bad layer; 0x01021601 the surface cannot be made"},
      {0x0217, "layer.ifvisible", "vl", "", kInVelka2, LayerIfVisible,
       "layer, target", "Jump to the label when the layer exists and is shown.",
       ""},
      {0x0218, "layer.ifhidden", "vl", "", kInVelka2, LayerIfHidden,
       "layer, target", "Jump to the label when the layer exists and is hidden.",
       ""},
  };
  // clang-format on
  return kRows;
}

}  // namespace velka
