// Text painted into layer windows through their FillAlpha (mode 4).
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/sjis.h"
#include "engine/graphics/display.h"
#include "engine/graphics/font.h"
#include "engine/graphics/text_box.h"
#include "engine/graphics/window_manager.h"
#include "engine/image/image.h"

namespace velka {
namespace {

class WindowText : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(display.CreateDirect3D(), 0);
    ASSERT_EQ(display.CreateDevice(true, true), 0);
    windows.Bind(&display, &images);
    windows.Init(2);
    layer = windows.GetWindow(0);
    ASSERT_EQ(layer->Create(0, 0, 64, 40), 0);
    layer->SetBackgroundColor(0x00000000);
    layer->Clear(nullptr, true);
  }

  uint32_t Texel(int x, int y) {
    CTexture& t = layer->tiles[size_t((y / layer->tileSize) * layer->tilesAcross + x / layer->tileSize)];
    render::LockedRect lr;
    EXPECT_EQ(t.texture->LockRect(lr), render::kOk);
    uint32_t v;
    std::memcpy(
        &v, static_cast<uint8_t*>(lr.bits) + (y % layer->tileSize) * lr.pitch + (x % layer->tileSize) * 4, 4);
    t.texture->UnlockRect();
    return v;
  }

  CDisplay display;
  CImageTable images;
  CWindowManager windows;
  CWindow* layer = nullptr;
};

// Coverage of glyph slot `slot` at glyph pixel (x, y); 0 outside the glyph.
int Coverage(const CTextFont& font, int slot, int x, int y) {
  const GlyphSlot& g = font.slot(slot);
  if (x < 0 || y < 0 || x >= g.width || y >= std::min(g.height, font.bandHeight())) return 0;
  return font.glyphImage().pixels[(g.row + y) * font.glyphImage().pitch + x];
}

// The shadow is painted first, 2 pixels right and down, and the text over it;
// a pen partly outside the layer paints the visible part only.
TEST_F(WindowText, ShadowFirstThenTextWithThePenOnOrOffTheLayer) {
  CTextFont font;
  ASSERT_EQ(font.Create(Utf8ToCp932("ＭＳ ゴシック"), 16, 2, false, false), 0);
  const uint32_t white = 0xFFFFFFFF, grey = 0xFF404040;
  for (Point start : {Point{10, 8}, Point{-6, -5}, Point{56, 30}}) {
    layer->Clear(nullptr, true);
    Point pen = start;
    font.DrawToWindow(*layer, pen, white, grey, Utf8ToCp932("■"));
    EXPECT_EQ(pen.x, start.x + 16);
    EXPECT_EQ(pen.y, start.y);
    int slot = font.Lookup(Utf8ToCp932("■"));
    int text = 0, shadow = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 64; ++x) {
        uint32_t expected = 0;
        if (Coverage(font, slot, x - start.x, y - start.y) == 255)
          expected = white;
        else if (Coverage(font, slot, x - start.x - 2, y - start.y - 2) == 255)
          expected = grey;
        text += expected == white;
        shadow += expected == grey;
        ASSERT_EQ(Texel(x, y), expected) << "pen " << start.x << "," << start.y << " at " << x << "," << y;
      }
    EXPECT_GT(text, 10);
    if (start.x == 10) {
      EXPECT_GT(shadow, 4);  // elsewhere the layer's edge hides the shadow's rim
    }
  }
}

TEST_F(WindowText, TextBoxesDrawLinesIntoTheLayer) {
  CFontSlots slots;
  auto font = std::make_unique<CTextFont>();
  ASSERT_EQ(font->Create(Utf8ToCp932("ＭＳ ゴシック"), 16, 0, false, false), 0);
  slots.Replace(2, std::move(font));
  DrawTextBox(slots, *layer, Utf8ToCp932("■■■\n■"), Rect{0, 0, 40, 40}, 20, 2, 0xFFFFFFFF, 0);
  auto lit = [&](int x0, int y0) {
    int n = 0;
    for (int y = y0; y < y0 + 16; ++y)
      for (int x = x0; x < x0 + 16; ++x) n += Texel(x, y) != 0;
    return n;
  };
  // Two squares fit a 40-pixel line (16 + 16 < 40; a third would reach 48).
  EXPECT_GT(lit(0, 0), 50);
  EXPECT_GT(lit(16, 0), 50);
  // The third square goes to the second line, which the line feed ends; a third
  // line would start at y = 40 and no longer fits, so the last square is not drawn.
  EXPECT_GT(lit(0, 20), 50);
  EXPECT_EQ(lit(16, 20), 0);
  for (int x = 32; x < 64; ++x)
    for (int y = 0; y < 40; ++y) ASSERT_EQ(Texel(x, y), 0u) << x << "," << y;
}

}  // namespace
}  // namespace velka
