// The control kinds: painting by state, toggles, sliders and scroll bars with
// their arithmetic and its degenerate sizes, decoration parts.
#include "engine/core/sjis.h"
#include "engine/graphics/font.h"
#include "tests/controls/controls_fixture.h"

namespace velka {
namespace {

using testing_controls::ControlTest;

std::unique_ptr<CControl> Make(const ControlEnv& env, int32_t type, Rect r) {
  auto c = CControl::Create(env, type, 0, r);
  EXPECT_NE(c, nullptr);
  return c;
}

TEST_F(ControlTest, TypesFiveSixAndUnknownMakeNothing) {
  ControlEnv env = Env();
  for (int32_t t : {5, 6, 8, -1}) EXPECT_EQ(CControl::Create(env, t, 0, Rect{}), nullptr) << t;
  for (int32_t t : {0, 1, 2, 3, 4, 7}) {
    auto c = CControl::Create(env, t, 0, Rect{});
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->type(), t);
    EXPECT_EQ(c->enabled, 0);  // constructed disabled, without an action or parts
    EXPECT_FALSE(c->action.Exists());
    EXPECT_EQ(c->firstPart, 0xFFFF);
  }
}

TEST_F(ControlTest, SliderClickAt55Of100WithMaximum10GivesFive) {
  ControlEnv env = Env();
  auto c = Make(env, kSlider, Rect{20, 10, 120, 30});
  auto& s = static_cast<CSlider&>(*c);
  s.enabled = 1;
  s.SetMaximum(10);
  s.SetVariable(7);
  cursor = {20 + 55, 15};
  EXPECT_FALSE(s.OnPress());  // without an action a slider does nothing
  EXPECT_EQ(s.value, 1);
  s.SetAction("A.SNR", 3, 0);
  EXPECT_TRUE(s.OnPress());
  EXPECT_EQ(s.value, 5);
  EXPECT_EQ(vars[7], 5);
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_EQ(entered[0].entry, 3);
  EXPECT_FALSE(s.OnPress());  // unchanged value: no second firing
  EXPECT_EQ(entered.size(), 1u);
}

TEST_F(ControlTest, SliderPaintsFilledThenRestPartsAndSurvivesDegenerateSizes) {
  ControlEnv env = Env();
  auto c = Make(env, kSlider, Rect{0, 0, 100, 10});
  auto& s = static_cast<CSlider&>(*c);
  for (int i = 0; i < 4; ++i) s.SetImage(i, i, Point{}, false);
  s.SetMaximum(10);
  s.SetValue(3);
  s.Paint(kNormal);  // images 0 (rest) and 1 (filled)
  EXPECT_EQ(Pixel(29, 5), kColours[1] & 0xFFFFFF);
  EXPECT_EQ(Pixel(30, 5), kColours[0] & 0xFFFFFF);
  s.Paint(kHover);  // images 2 (rest) and 3 (filled)
  EXPECT_EQ(Pixel(29, 5), kColours[3] & 0xFFFFFF);
  EXPECT_EQ(Pixel(30, 5), kColours[2] & 0xFFFFFF);
  // Maximum 0 paints all rest; width 0 takes no value from a click.
  s.SetMaximum(0);
  s.Paint(kNormal);
  EXPECT_EQ(Pixel(0, 5), kColours[0] & 0xFFFFFF);
  auto z = Make(env, kSlider, Rect{50, 50, 50, 60});
  z->enabled = 1;
  z->SetMaximum(10);
  z->SetAction("A.SNR", 1, 0);
  cursor = {60, 55};
  EXPECT_FALSE(z->OnPress());
}

TEST_F(ControlTest, ToggleWithoutActionFlipsAndWritesButDoesNotFire) {
  ControlEnv env = Env();
  auto c = Make(env, kToggleButton, Rect{0, 0, 10, 10});
  auto& t = static_cast<CToggleButton&>(*c);
  t.SetVariable(4);
  t.SetEnabled(1);
  EXPECT_FALSE(t.checked);
  EXPECT_FALSE(t.OnRelease());
  EXPECT_TRUE(t.checked);
  EXPECT_EQ(vars[4], 1);
  EXPECT_TRUE(entered.empty());
  t.SetAction("A.SNR", 2, 1);
  EXPECT_TRUE(t.OnRelease());
  EXPECT_FALSE(t.checked);
  EXPECT_EQ(vars[4], 0);
  EXPECT_EQ(entered.size(), 1u);
  // SetEnabled checks the toggle for every value but 1 (2: checked and enabled).
  t.SetEnabled(2);
  EXPECT_TRUE(t.checked);
}

TEST_F(ControlTest, CheckedToggleLooksPressedAtRestAndNormalWhenPressed) {
  ControlEnv env = Env();
  auto c = Make(env, kToggleButton, Rect{0, 0, 20, 20});
  for (int i = 0; i < 4; ++i) c->SetImage(i, i, Point{}, false);
  c->SetEnabled(2);  // checked
  c->Paint(kNormal);
  EXPECT_EQ(Pixel(5, 5), kColours[2] & 0xFFFFFF);
  c->Paint(kPressed);
  EXPECT_EQ(Pixel(5, 5), kColours[0] & 0xFFFFFF);
  c->Paint(kHover);
  EXPECT_EQ(Pixel(5, 5), kColours[1] & 0xFFFFFF);
  c->SetEnabled(1);  // unchecked: the looks of an image button
  c->Paint(kNormal);
  EXPECT_EQ(Pixel(5, 5), kColours[0] & 0xFFFFFF);
}

TEST_F(ControlTest, ImageButtonsPaintByStateAndIgnoreBadStatesAndImages) {
  ControlEnv env = Env();
  auto c = Make(env, kImageButton, Rect{0, 0, 20, 20});
  c->SetImage(0, 1, Point{}, false);
  c->SetImage(1, 99, Point{}, false);  // no such image: paints nothing
  c->SetImage(7, 2, Point{}, false);   // no such state: refused
  c->Paint(kNormal);
  EXPECT_EQ(Pixel(5, 5), kColours[1] & 0xFFFFFF);
  c->Paint(kHover);
  c->Paint(9);
  EXPECT_EQ(Pixel(5, 5), kColours[1] & 0xFFFFFF);
  // A press button acts on press, an image button on release.
  c->SetAction("A.SNR", 0, 0);
  EXPECT_FALSE(c->OnPress());
  EXPECT_TRUE(c->OnRelease());
  auto p = Make(env, kPressButton, Rect{});
  p->SetAction("A.SNR", 0, 0);
  EXPECT_TRUE(p->OnPress());
  EXPECT_FALSE(p->OnRelease());
  // A call flag other than 0 or 1 clears the action.
  p->SetAction("A.SNR", 5, 2);
  EXPECT_FALSE(p->OnPress());
}

TEST_F(ControlTest, TextButtonWithoutUsableFontPaintsOnlyItsBackground) {
  ControlEnv env = Env();
  CFontSlots fonts;
  env.fonts = &fonts;
  windows.GetWindow(0)->SetBackgroundColor(0xFF000000);
  auto c = Make(env, kTextButton, Rect{0, 0, 20, 20});
  c->SetText("ABC");
  for (int32_t slot : {-1, 4, 0}) {  // negative, above 3, an empty slot
    c->SetTextStyle(slot, 0, 0xFFFFFFFF, 0, false);
    c->Paint(kNormal);
    EXPECT_EQ(Pixel(15, 10), 0u) << slot;
  }
  c->SetTextStyle(0, 1, 0xFFFFFFFF, 0, true);
  c->Paint(kHover);  // invert: the background xor 255
  EXPECT_EQ(Pixel(15, 10), 0xFFFFFFu);
}

TEST_F(ControlTest, TextButtonDrawsItsTextTwelvePixelsInAndCentredInHeight) {
  ControlEnv env = Env();
  CFontSlots fonts;
  auto font = std::make_unique<CTextFont>();
  ASSERT_EQ(font->Create(Utf8ToCp932("ＭＳ ゴシック"), 16, 0, false, false), 0);
  fonts.Replace(0, std::move(font));
  env.fonts = &fonts;
  windows.GetWindow(0)->SetBackgroundColor(0xFF000000);
  auto c = Make(env, kTextButton, Rect{40, 50, 140, 90});
  c->SetText("WW");
  c->SetTextStyle(0, 0, 0xFFFFFFFF, 0, false);
  c->Paint(kNormal);
  // The cell of the first character: (52, 62) to (68, 78).
  int inside = 0, outside = 0;
  for (int y = 50; y < 90; ++y)
    for (int x = 40; x < 140; ++x) {
      if (Pixel(x, y) == 0) continue;
      (x >= 52 && y >= 62 && y < 78 ? inside : outside)++;
    }
  EXPECT_GT(inside, 20);
  EXPECT_EQ(outside, 0);
}

struct ThumbCase {
  int height, total, page, position, caps;
  int length, pos;
};

TEST_F(ControlTest, ScrollBarThumbArithmetic) {
  const ThumbCase cases[] = {
      {200, 100, 10, 0, 8, 20, 0},      // the 20-pixel thumb
      {200, 100, 10, 90, 8, 20, 180},   // at the end
      {200, 100, 10, 500, 8, 20, 180},  // position limited to total - page
      {200, 100, 10, -5, 8, 20, 0},     // and to at least 0
      {200, 100, 1, 0, 30, 30, 0},      // at least both caps
      {200, 10, 10, 3, 8, 200, 0},      // page >= total: as tall as the bar
      {200, 0, -5, 0, 8, 200, 0},       // no total
  };
  ControlEnv env = Env();
  for (const ThumbCase& k : cases) {
    auto c = Make(env, kScrollBar, Rect{0, 0, 16, k.height});
    auto& b = static_cast<CScrollBar&>(*c);
    b.SetThumbRect(0, Rect{0, 0, 16, k.caps / 2});
    b.SetThumbRect(3, Rect{0, 0, 16, k.caps - k.caps / 2});
    b.SetTotal(k.total);
    b.SetPage(k.page);
    b.SetPosition(k.position);
    EXPECT_EQ(b.thumbLength, k.length) << k.total << "/" << k.page;
    EXPECT_EQ(b.thumbPos, k.pos) << k.total << "/" << k.page << "@" << k.position;
  }
}

TEST_F(ControlTest, ScrollBarPagesWhileHeldDragsAndIgnoresPressesWhenAllFits) {
  ControlEnv env = Env();
  auto c = Make(env, kScrollBar, Rect{100, 0, 116, 200});
  auto& b = static_cast<CScrollBar&>(*c);
  b.SetThumbRect(0, Rect{0, 0, 16, 8});
  b.SetThumbRect(3, Rect{0, 0, 16, 8});
  b.SetTotal(100);
  b.SetPage(10);
  b.SetVariable(2);
  b.SetAction("A.SNR", 1, 0);
  cursor = {105, 150};  // below the thumb
  for (int frame = 1; frame <= 3; ++frame) {
    EXPECT_TRUE(b.OnPress());
    EXPECT_EQ(b.position, 10 * frame);
    EXPECT_EQ(vars[2], 10 * frame);
  }
  cursor = {105, 10};  // above it: pages up
  EXPECT_TRUE(b.OnPress());
  EXPECT_EQ(b.position, 20);
  // On the thumb (at 40 .. 60): starts dragging without moving.
  cursor = {105, 45};
  EXPECT_FALSE(b.OnPress());
  EXPECT_EQ(b.dragOffset, 5);
  cursor = {105, 95};  // (95 - 5) * 90 / 180
  EXPECT_TRUE(b.OnPress());
  EXPECT_EQ(b.position, 45);
  b.Paint(kNormal);  // a state other than 2 ends the drag
  EXPECT_EQ(b.dragOffset, -1);
  b.SetPage(100);
  EXPECT_FALSE(b.OnPress());
  EXPECT_EQ(b.position, 0);
}

TEST_F(ControlTest, ScrollBarWhoseCapsFillItAndFlatMiddleNeverDivideOrLoop) {
  ControlEnv env = Env();
  auto c = Make(env, kScrollBar, Rect{0, 0, 16, 40});
  auto& b = static_cast<CScrollBar&>(*c);
  b.SetThumbImage(1, false);
  for (int k = 0; k < 3; ++k) {
    b.SetThumbRect(k, Rect{0, 0, 16, 20});
    b.SetThumbRect(3 + k, Rect{0, 0, 16, 20});
    b.SetThumbRect(6 + k, Rect{0, 0, 16, 0});  // a middle segment without height
  }
  b.SetTotal(100);
  b.SetPage(50);
  b.SetAction("A.SNR", 1, 0);
  EXPECT_EQ(b.thumbLength, 40);
  cursor = {5, 10};
  EXPECT_FALSE(b.OnPress());  // on the thumb: drag starts
  cursor = {5, 30};
  EXPECT_FALSE(b.OnPress());  // no room to drag in
  EXPECT_EQ(b.position, 0);
  b.SetThumbRect(0, Rect{0, 0, 16, 4});
  b.SetThumbRect(3, Rect{0, 0, 16, 4});
  b.Paint(kNormal);  // 32 pixels of a flat middle: painted as nothing
  EXPECT_EQ(Pixel(5, 2), kColours[1] & 0xFFFFFF);
  b.Paint(42);  // outside 0-3: the last state again
  EXPECT_EQ(b.lastState, 0);
  b.SetThumbRect(9, Rect{0, 0, 1, 1});  // refused
  b.SetThumbRect(-1, Rect{0, 0, 1, 1});
  EXPECT_EQ(b.thumbRects[0].Height(), 4);
}

TEST_F(ControlTest, RectanglesBeyondAnyLayerAreBoundedAndStillPaintQuickly) {
  ControlEnv env = Env();
  auto c = Make(env, kScrollBar, Rect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
  auto& b = static_cast<CScrollBar&>(*c);
  EXPECT_EQ(b.rect.Width(), 1 << 20);
  EXPECT_EQ(b.rect.Height(), 1 << 20);
  b.SetThumbImage(1, false);
  for (int k = 0; k < 9; ++k) b.SetThumbRect(k, Rect{0, 0, 16, 1});
  b.SetTotal(INT32_MAX);
  b.SetPage(INT32_MAX - 1);
  b.Paint(kNormal);  // a million-pixel middle of one-pixel pieces, cut at the bar's end
  b.SetAction("A.SNR", 1, 0);
  cursor = {INT32_MAX, INT32_MAX};
  EXPECT_TRUE(b.OnPress());
  EXPECT_EQ(b.position, 1);
  auto r = Make(env, kImageButton, Rect{10, 10, 5, 5});  // reversed: empty
  EXPECT_TRUE(r->rect.IsEmpty());
  r->MoveTo(Point{INT32_MAX, INT32_MAX});
  EXPECT_TRUE(r->rect.IsEmpty());
}

TEST_F(ControlTest, DecorationPartsPaintOnEnterAndClearOnLeave) {
  ControlEnv env = Env();
  windows.GetWindow(0)->SetBackgroundColor(0xFF000000);
  auto c = Make(env, kImageButton, Rect{0, 0, 10, 10});
  DecorationPart p{0, Rect{50, 50, 60, 60}, 2, Point{}, 0};
  EXPECT_TRUE(c->SetPart(5, p));
  p.rect = Rect{70, 50, 80, 60};
  EXPECT_TRUE(c->SetPart(3, p));
  EXPECT_FALSE(c->SetPart(24, p));
  EXPECT_FALSE(c->SetPart(-1, p));
  EXPECT_EQ(c->firstPart, 3);
  EXPECT_EQ(c->lastPart, 5);
  c->OnEnter();
  EXPECT_EQ(Pixel(55, 55), kColours[2] & 0xFFFFFF);
  EXPECT_EQ(Pixel(75, 55), kColours[2] & 0xFFFFFF);
  c->OnLeave();
  EXPECT_EQ(Pixel(55, 55), 0u);
  c->PaintParts(-100, 100, true);  // a range beyond the parts is limited
  EXPECT_EQ(Pixel(75, 55), kColours[2] & 0xFFFFFF);
  c->ResetParts();
  EXPECT_EQ(c->firstPart, 0xFFFF);
  EXPECT_EQ(c->parts[5].layer, -1);
  // VelkaSys: one hover decoration.
  ControlEnv sys = Env(false);
  auto h = Make(sys, kImageButton, Rect{0, 0, 10, 10});
  p.rect = Rect{100, 100, 110, 110};
  p.mode = 1;
  EXPECT_TRUE(h->SetPart(0, p));
  EXPECT_FALSE(h->SetPart(1, p));
  EXPECT_EQ(h->parts[0].mode, 0);
  h->OnEnter();
  EXPECT_EQ(Pixel(105, 105), kColours[2] & 0xFFFFFF);
  h->OnLeave();
  EXPECT_EQ(Pixel(105, 105), 0u);
}

TEST_F(ControlTest, MoveToKeepsTheSize) {
  ControlEnv env = Env();
  auto c = Make(env, kTextButton, Rect{10, 20, 40, 30});
  c->MoveTo(Point{100, 200});
  EXPECT_EQ(c->rect, (Rect{100, 200, 130, 210}));
}

}  // namespace
}  // namespace velka
