/*
 * Implements the control kinds: creating the right class for a type, painting each into its layer
 * window, reacting to presses and releases, and writing and reading save records. Every reach into
 * the engine goes through the ControlEnv: windows and images for drawing, fonts for text,
 * `setVariable` for values and `enterAction` for firing. A control that changes a value first
 * stores it, then writes the script variable through SetVar, then runs its action. Save writes the
 * base fields and then the kind's extension, and Load reads them back in the same order. Load
 * fails the reader on values no script could have set.
 */
#include "engine/graphics/control.h"

#include <algorithm>

#include "engine/core/byte_io.h"
#include "engine/graphics/font.h"
#include "engine/graphics/window.h"
#include "engine/graphics/window_manager.h"
#include "engine/image/image.h"

namespace velka {
namespace {

// The four paint states 0 to 3; setters and painters ignore any other state, except the scroll
// bar, which falls back to its last state.
bool ValidState(int32_t s) { return s >= 0 && s <= 3; }

// Rectangles from scripts and saves are kept within bounds where every
// width, height and sum of them fits 32 bits: corners within +-2^28, sizes
// 0 to 2^20 (far beyond any layer). A reversed rectangle becomes empty.
constexpr int64_t kMaxCorner = int64_t{1} << 28;
constexpr int64_t kMaxExtent = int64_t{1} << 20;
// Keeps the corner and clamps the width and height separately, then rebuilds right and bottom from
// them. For example, {10,20,5,30} has width -5, which becomes 0, giving the empty {10,20,10,30}. A
// left of 2^30 becomes 2^28 and keeps its width. The largest far edge, 2^28 + 2^20, still fits 32
// bits.
Rect Bounded(const Rect& r) {
  const int64_t left = std::clamp<int64_t>(r.left, -kMaxCorner, kMaxCorner);
  const int64_t top = std::clamp<int64_t>(r.top, -kMaxCorner, kMaxCorner);
  const int64_t w = std::clamp<int64_t>(int64_t{r.right} - r.left, 0, kMaxExtent);
  const int64_t h = std::clamp<int64_t>(int64_t{r.bottom} - r.top, 0, kMaxExtent);
  return Rect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(left + w),
              static_cast<int32_t>(top + h)};
}

// Field order left, top, right, bottom; ReadRect reads the same order.
void WriteRect(ByteWriter& w, const Rect& r) { w.I32(r.left), w.I32(r.top), w.I32(r.right), w.I32(r.bottom); }
Rect ReadRect(ByteReader& r) {
  Rect x;
  x.left = r.I32(), x.top = r.I32(), x.right = r.I32(), x.bottom = r.I32();
  // Equality holds only for a rectangle already within Bounded's limits and not reversed. The
  // rectangle is still returned, and callers learn of the failure through r.ok().
  if (!(Bounded(x) == x)) r.Fail();  // a rectangle no script could have made
  return x;
}
// Points are taken as read, with no range check.
Point ReadPoint(ByteReader& r) {
  Point p;
  p.x = r.I32(), p.y = r.I32();
  return p;
}
// a * b / c in 64 bits, cut back to 32 (c must not be 0).
int32_t MulDiv(int64_t a, int64_t b, int64_t c) {
  // Divides in 64 bits, truncating toward zero, then clamps. For example, MulDiv(200, 50, 100) =
  // 100.
  int64_t v = a * b / c;
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// The file takes a fixed 12 bytes, then entry and call flag; CControl::Load reads these three in
// the same order.
void ControlAction::Write(ByteWriter& w) const {
  w.FixedString(file, kFileBytes);
  w.I32(entry);
  w.I32(call);
}

std::unique_ptr<CControl> CControl::Create(const ControlEnv& env, int32_t type, int32_t layer,
                                           const Rect& rect) {
  // Image and press buttons share one class and differ only by the stored type_, which decides
  // whether OnPress or OnRelease fires.
  switch (type) {
    case kTextButton:
      return std::make_unique<CTextButton>(env, layer, rect);
    case kImageButton:
    case kPressButton:
      return std::make_unique<CImageButton>(env, type, layer, rect);
    case kToggleButton:
      return std::make_unique<CToggleButton>(env, layer, rect);
    case kSlider:
      return std::make_unique<CSlider>(env, layer, rect);
    case kScrollBar:
      return std::make_unique<CScrollBar>(env, layer, rect);
    default:
      return nullptr;  // 5, 6 and unknown types make nothing
  }
}

// The rectangle is bounded here, so every stored rect meets Bounded's limits from the start.
CControl::CControl(const ControlEnv& env, int32_t type, int32_t layer, const Rect& rect)
    : layer(layer), rect(Bounded(rect)), env_(env), type_(type) {}

void CControl::SetAction(const std::string& file, int32_t entry, int32_t call) {
  action.Set(file, entry, call);
}

// In the single-hover layout only index 0 is accepted, its mode is forced to 0 and
// firstPart/lastPart stay unchanged.
bool CControl::SetPart(int32_t index, const DecorationPart& part) {
  if (!env_.decorationParts) {
    if (index != 0) return false;
    parts[0] = part;
    parts[0].rect = Bounded(part.rect);
    parts[0].mode = 0;
    return true;
  }
  if (index < 0 || index >= kPartCount) return false;
  parts[static_cast<size_t>(index)] = part;
  parts[static_cast<size_t>(index)].rect = Bounded(part.rect);
  // Widens the painted range from the sentinels. SetPart(5) gives 5..5, and a later SetPart(2)
  // gives 2..5.
  firstPart = std::min(firstPart, index);
  lastPart = std::max(lastPart, index);
  return true;
}

void CControl::ResetParts() {
  parts.fill(DecorationPart{});
  firstPart = kNoFirstPart;
  lastPart = kNoLastPart;
}

// With the sentinels 0xFFFF and -0xFFFF no parts were set, and the clamped loop runs zero times.
// Turning parts off clears each part's rect. Turning them on draws by mode; any mode other than 0,
// 1 or -1 draws nothing.
void CControl::PaintParts(int32_t first, int32_t last, bool on) {
  if (!env_.decorationParts) first = last = 0;  // the one hover decoration
  first = std::max(first, 0);
  last = std::min(last, kPartCount - 1);
  for (int32_t i = first; i <= last; ++i) {
    const DecorationPart& p = parts[static_cast<size_t>(i)];
    // Empty parts (layer < 0), missing windows and missing images are skipped one by one, so one
    // bad part does not stop the rest.
    if (p.layer < 0 || env_.windows == nullptr) continue;
    CWindow* w = env_.windows->GetWindow(p.layer);
    if (w == nullptr) continue;
    if (!on) {
      w->Clear(&p.rect, true);
      continue;
    }
    const CImage* img = env_.images ? env_.images->Get(p.image) : nullptr;
    if (img == nullptr || img->pixels == nullptr) continue;
    if (p.mode == 0) {
      w->Blit(*img, p.src, p.rect);
    } else if (p.mode == 1) {
      w->Clear(&p.rect, true);
      w->BlitBlend(*img, p.src, p.rect);
    } else if (p.mode == -1) {
      w->Clear(&p.rect, true);
    }
  }
}

// Keeps the current width and height. The far corner is capped at INT32_MAX before Bounded clamps
// the corner itself.
void CControl::MoveTo(Point p) {
  const int64_t w = rect.Width(), h = rect.Height();
  rect = Bounded(Rect{p.x, p.y, static_cast<int32_t>(std::min<int64_t>(p.x + w, INT32_MAX)),
                      static_cast<int32_t>(std::min<int64_t>(p.y + h, INT32_MAX))});
}

// True whenever the action exists, even when the environment has no enterAction.
bool RunControlAction(const ControlEnv& env, const ControlAction& a) {
  if (!a.Exists()) return false;
  if (env.enterAction) env.enterAction(a);
  return true;
}

bool CControl::RunAction() { return RunControlAction(env_, action); }

CWindow* CControl::Layer() const { return env_.windows ? env_.windows->GetWindow(layer) : nullptr; }

void CControl::DrawImage(int32_t image, Point src, const Rect& dest, bool blend) const {
  CWindow* w = Layer();
  const CImage* img = env_.images ? env_.images->Get(image) : nullptr;
  if (w == nullptr || img == nullptr || img->pixels == nullptr) return;
  if (blend) {
    w->Clear(&dest, true);
    w->BlitBlend(*img, src, dest);
  } else {
    w->Blit(*img, src, dest);
  }
}

void CControl::SetVar(int32_t index, int32_t value) const {
  if (index >= 0 && env_.setVariable) env_.setVariable(index, value);
}

// The cursor relative to the control's top-left corner. For example, a cursor at (150,90), a layer
// at (100,50) and a rect corner at (20,10) give (30,30). Each coordinate is clamped to half the
// int32 range.
Point CControl::Mouse() const {
  Point m = env_.cursor ? env_.cursor() : Point{};
  CWindow* w = Layer();
  Point corner = w ? w->GetPosition() : Point{};
  auto local = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
  };
  return Point{local(int64_t{m.x} - corner.x - rect.left), local(int64_t{m.y} - corner.y - rect.top)};
}

// --- the record ---

void CControl::Save(ByteWriter& w) const {
  // The type comes first; Load starts after it. Enabled is written as 0 or 1 only.
  w.I32(type_);
  w.I32(layer);
  WriteRect(w, rect);
  w.I32(enabled != 0 ? 1 : 0);
  action.Write(w);
  // The parts layout writes the range and all 24 parts, each with its mode; the hover layout
  // writes parts[0] without a mode.
  if (env_.decorationParts) {
    w.I32(firstPart);
    w.I32(lastPart);
    for (const DecorationPart& p : parts) {
      w.I32(p.layer);
      WriteRect(w, p.rect);
      w.I32(p.image);
      w.I32(p.src.x), w.I32(p.src.y);
      w.I32(p.mode);
    }
  } else {
    const DecorationPart& p = parts[0];
    w.I32(p.layer);
    WriteRect(w, p.rect);
    w.I32(p.image);
    w.I32(p.src.x), w.I32(p.src.y);
  }
  SaveExtension(w);
}

// Reads in Save's order minus the type word. Fields are read even after a failure, and the result
// rests on r.ok().
bool CControl::Load(ByteReader& r) {
  layer = r.I32();
  rect = ReadRect(r);
  enabled = r.I32();
  action.file = r.FixedString(ControlAction::kFileBytes);
  action.entry = r.I32();
  action.call = r.I32();
  if (enabled != 0 && enabled != 1) r.Fail();
  if (env_.decorationParts) {
    firstPart = r.I32();
    lastPart = r.I32();
    const bool none = firstPart == kNoFirstPart && lastPart == kNoLastPart;
    // The range is either both sentinels or 0 ≤ first ≤ last < 24; for example, first 3 and last 2
    // fails.
    if (!none && !(firstPart >= 0 && firstPart <= lastPart && lastPart < kPartCount)) r.Fail();
    for (DecorationPart& p : parts) {
      p.layer = r.I32();
      p.rect = ReadRect(r);
      p.image = r.I32();
      p.src = ReadPoint(r);
      p.mode = r.I32();
    }
  } else {
    DecorationPart& p = parts[0];
    p.layer = r.I32();
    p.rect = ReadRect(r);
    p.image = r.I32();
    p.src = ReadPoint(r);
    p.mode = 0;
  }
  // The extension is read only when the base part was whole.
  return r.ok() && LoadExtension(r) && r.ok();
}

// --- image buttons (kinds 1 to 4) ---

void CImageButton::SetImage(int32_t state, int32_t img, Point src, bool bl) {
  // An out-of-range state changes nothing.
  if (!ValidState(state)) return;
  const auto s = static_cast<size_t>(state);
  image[s] = img;
  source[s] = src;
  blend[s] = bl ? 1 : 0;
}

void CImageButton::Paint(int32_t state) {
  if (!ValidState(state)) return;
  const auto s = static_cast<size_t>(state);
  DrawImage(image[s], source[s], rect, blend[s] != 0);
}

// Four images, four points and four blend bytes make 16 + 32 + 4 = 52 bytes, kImageExtension.
void CImageButton::SaveExtension(ByteWriter& w) const {
  for (int32_t i : image) w.I32(i);
  for (const Point& p : source) w.I32(p.x), w.I32(p.y);
  for (uint8_t b : blend) w.U8(b);
}

bool CImageButton::LoadExtension(ByteReader& r) {
  for (int32_t& i : image) i = r.I32();
  for (Point& p : source) p = ReadPoint(r);
  for (uint8_t& b : blend) b = r.U8();
  return r.ok();
}

// --- text buttons ---

void CTextButton::SetTextStyle(int32_t slot, int32_t state, uint32_t c, uint32_t sh, bool inv) {
  if (!ValidState(state)) return;
  const auto s = static_cast<size_t>(state);
  // Squeezes the slot into one byte, so 300 is stored as 127.
  fontSlot[s] = static_cast<int8_t>(std::clamp(slot, -128, 127));
  colour[s] = c;
  shadow[s] = sh;
  invert[s] = inv ? 1 : 0;
}

void CTextButton::Paint(int32_t state) {
  if (!ValidState(state)) return;
  CWindow* w = Layer();
  if (w == nullptr) return;
  const auto s = static_cast<size_t>(state);
  if (invert[s])
    w->ClearXor(&rect, 255);
  else
    w->Clear(&rect, true);
  // Slots 0 to 3 draw the text; a negative or larger slot paints only the background.
  CTextFont* font = env_.fonts ? env_.fonts->Get(fontSlot[s]) : nullptr;
  if (font == nullptr || !font->IsCreated()) return;
  // The text starts 12 pixels in and is centred vertically; a rect 40 high with a font size of 16
  // puts the pen at top + 12.
  Point pen{rect.left + 12, rect.top + (rect.Height() - font->size()) / 2};
  font->DrawToWindow(*w, pen, colour[s], shadow[s], text);
}

// 128 + 4 + 16 + 16 + 4 = 168 bytes, the kind's ExtensionSize.
void CTextButton::SaveExtension(ByteWriter& w) const {
  w.FixedString(text, kTextBytes);
  for (int8_t f : fontSlot) w.U8(static_cast<uint8_t>(f));
  for (uint32_t c : colour) w.U32(c);
  for (uint32_t c : shadow) w.U32(c);
  for (uint8_t b : invert) w.U8(b);
}

bool CTextButton::LoadExtension(ByteReader& r) {
  text = r.FixedString(kTextBytes);
  // Keeps loaded text shorter than kTextBytes, as SetText does.
  if (text.size() >= kTextBytes) text.resize(kTextBytes - 1);
  for (int8_t& f : fontSlot) f = static_cast<int8_t>(r.U8());
  for (uint32_t& c : colour) c = r.U32();
  for (uint32_t& c : shadow) c = r.U32();
  for (uint8_t& b : invert) b = r.U8();
  return r.ok();
}

// --- toggles ---

void CToggleButton::SetEnabled(int32_t value) {
  // Every value except 1 leaves the toggle checked, so SetEnabled(0) checks it.
  enabled = value;
  checked = value != 1;
}

void CToggleButton::Paint(int32_t state) {
  // A checked toggle looks pressed at rest and normal while pressed.
  if (checked && (state == kNormal || state == kPressed)) state = kPressed - state;
  CImageButton::Paint(state);
}

// The variable gets the new checked state before the action runs; the result says whether the
// action fired.
bool CToggleButton::OnRelease() {
  checked = !checked;
  SetVar(variable, checked ? 1 : 0);
  return RunAction();
}

void CToggleButton::SaveExtension(ByteWriter& w) const {
  CImageButton::SaveExtension(w);
  // Only 16 bits of the variable are stored, then the checked byte and one zero pad byte: 52 + 4
  // bytes.
  w.U16(static_cast<uint16_t>(variable));
  w.U8(checked ? 1 : 0);
  w.U8(0);
}

bool CToggleButton::LoadExtension(ByteReader& r) {
  if (!CImageButton::LoadExtension(r)) return false;
  // Read back as signed, so -1 survives the round trip.
  variable = static_cast<int16_t>(r.U16());
  uint8_t c = r.U8();
  r.Skip(1);
  // A checked byte other than 0 or 1 fails the record.
  if (c > 1) r.Fail();
  checked = c != 0;
  return r.ok();
}

// --- sliders ---

void CSlider::Paint(int32_t state) {
  if (!ValidState(state)) return;
  // States 1 and 2 use images 2 (rest) and 3 (filled), the others 0 and 1.
  const size_t rest = (state == kHover || state == kPressed) ? 2 : 0, filled = rest + 1;
  // The filled width is width × value / maximum. A width of 200, maximum 100 and value 25 give 50,
  // and split is kept within the rect.
  const int32_t g = maximum > 0 ? MulDiv(rect.Width(), value, maximum) : 0;
  const int32_t split =
      static_cast<int32_t>(std::clamp<int64_t>(int64_t{rect.left} + g, rect.left, rect.right));
  DrawImage(image[filled], source[filled], Rect{rect.left, rect.top, split, rect.bottom}, blend[filled] != 0);
  // The rest image's source is shifted by the filled width, so it continues where the filled part
  // stopped.
  const int64_t restX = int64_t{source[rest].x} + (split - rect.left);
  Point restSrc{static_cast<int32_t>(std::clamp<int64_t>(restX, INT32_MIN, INT32_MAX)), source[rest].y};
  DrawImage(image[rest], restSrc, Rect{split, rect.top, rect.right, rect.bottom}, blend[rest] != 0);
}

bool CSlider::OnPress() {
  if (!action.Exists() || enabled == 0) return false;
  const int32_t width = rect.Width();
  if (width <= 0) return false;  // a slider without width has no positions
  // Maps the cursor to a value. Mouse x 50 over width 200 with maximum 100 gives 25; the result is
  // not clamped to 0..maximum.
  const int32_t v = MulDiv(maximum, Mouse().x, width);
  // An unchanged value neither repaints, sets the variable nor fires.
  if (v == value) return false;
  value = v;
  Paint(kPressed);
  SetVar(variable, value);
  return RunAction();
}

void CSlider::SaveExtension(ByteWriter& w) const {
  CImageButton::SaveExtension(w);
  // 52 + 12 bytes.
  w.I32(variable), w.I32(maximum), w.I32(value);
}

bool CSlider::LoadExtension(ByteReader& r) {
  if (!CImageButton::LoadExtension(r)) return false;
  variable = r.I32(), maximum = r.I32(), value = r.I32();
  return r.ok();
}

// --- scroll bars ---

void CScrollBar::SetMaximum(int32_t v) { total = v, ComputeThumb(); }
void CScrollBar::SetValue(int32_t v) { position = v, ComputeThumb(); }
void CScrollBar::SetPage(int32_t p) { page = p, ComputeThumb(); }
void CScrollBar::SetThumbImage(int32_t image, bool blend) {
  thumbImage = image;
  thumbBlend = blend ? 1 : 0;
  ComputeThumb();
}
void CScrollBar::SetThumbRect(int32_t k, const Rect& src) {
  if (k < 0 || k >= kThumbRects) return;
  thumbRects[static_cast<size_t>(k)] = Bounded(src);
  ComputeThumb();
}

void CScrollBar::ComputeThumb() {
  // Clamps the position to 0..total − page, taking the minimum first, so a page larger than the
  // total gives 0.
  position = static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(position, int64_t{total} - page), 0));
  const int32_t h = rect.Height();
  if (page < total && total > 0) {
    const int32_t caps = thumbRects[0].Height() + thumbRects[3].Height();
    // The thumb is proportional but never shorter than the state-0 caps. Height 200, page 20 and
    // total 100 give length 40; position 40 then gives thumbPos (200 − 40) × 40 / 80 = 80.
    thumbLength = std::max(MulDiv(h, page, total), caps);
    thumbPos = MulDiv(int64_t{h} - thumbLength, position, int64_t{total} - page);
  } else {
    thumbLength = h;
    thumbPos = 0;
  }
}

void CScrollBar::Paint(int32_t state) {
  // A disabled bar is drawn as normal, so the state index stays 0 to 2 and thumbRects 0 to 8. Any
  // state but pressed ends a drag.
  if (!ValidState(state)) state = lastState;
  if (state == kDisabled) state = kNormal;
  if (state != kPressed) dragOffset = -1;
  lastState = state;
  CWindow* w = Layer();
  const CImage* img = env_.images ? env_.images->Get(thumbImage) : nullptr;
  if (w == nullptr || img == nullptr || img->pixels == nullptr) return;
  w->Clear(&rect, true);
  auto piece = [&](const Rect& src, int32_t y, int32_t height) {
    Rect dest{rect.left, y, rect.left + src.Width(), y + height};
    if (thumbBlend)
      w->BlitBlend(*img, Point{src.left, src.top}, dest);
    else
      w->Blit(*img, Point{src.left, src.top}, dest);
  };
  const auto s = static_cast<size_t>(state);
  const Rect& top = thumbRects[s];
  const Rect& bottom = thumbRects[3 + s];
  const Rect& middle = thumbRects[6 + s];
  int32_t y = rect.top + thumbPos;
  piece(top, y, top.Height());
  y += top.Height();
  // The middle segment repeats (the last piece shortened); one without
  // height covers nothing and is skipped.
  int32_t left = thumbLength - top.Height() - bottom.Height();
  if (middle.Height() > 0) {
    while (left > 0 && y < rect.bottom) {
      const int32_t n = std::min(left, middle.Height());
      piece(middle, y, n);
      y += n;
      left -= n;
    }
  }
  piece(bottom, y, bottom.Height());
}

// A whole-page bar ignores presses. A first press above the thumb pages up, one below pages down,
// and one on the thumb starts a drag at that offset.
bool CScrollBar::OnPress() {
  if (page >= total) return false;
  const int32_t y = Mouse().y;
  const int32_t before = position;
  if (dragOffset < 0) {
    if (y < thumbPos)
      position = static_cast<int32_t>(std::max<int64_t>(int64_t{position} - page, INT32_MIN));
    else if (y < thumbPos + thumbLength)
      dragOffset = y - thumbPos;
    else
      position = static_cast<int32_t>(std::min<int64_t>(int64_t{position} + page, INT32_MAX));
  } else {
    const int32_t room = rect.Height() - thumbLength;
    // During a drag the thumb's top maps back to a position. With room 160 and total − page 80, y
    // − offset 80 gives 40; ComputeThumb then clamps it.
    if (room > 0) position = MulDiv(int64_t{y} - dragOffset, int64_t{total} - page, room);
  }
  ComputeThumb();
  // Only a changed position writes the variable and fires.
  if (position == before) return false;
  SetVar(variable, position);
  return RunAction();
}

// 8 + 9 × 16 + 16 = 168 bytes.
void CScrollBar::SaveExtension(ByteWriter& w) const {
  w.I32(thumbImage), w.I32(thumbBlend);
  for (const Rect& r : thumbRects) WriteRect(w, r);
  w.I32(total), w.I32(position), w.I32(page), w.I32(variable);
}

bool CScrollBar::LoadExtension(ByteReader& r) {
  thumbImage = r.I32(), thumbBlend = r.I32();
  for (Rect& x : thumbRects) x = ReadRect(r);
  total = r.I32(), position = r.I32(), page = r.I32(), variable = r.I32();
  // The drag, the last state and the thumb's place are not saved; they are reset here, and
  // ComputeThumb rebuilds the thumb and clamps a loaded position.
  dragOffset = -1;
  lastState = 0;
  ComputeThumb();
  return r.ok();
}

}  // namespace velka
