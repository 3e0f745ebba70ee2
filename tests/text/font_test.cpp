// Fonts with their glyph cache, drawing into images, and the text boxes.
#include "engine/graphics/font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/sjis.h"
#include "engine/graphics/text_box.h"

namespace velka {
namespace {

const std::string kGothic = Utf8ToCp932("ＭＳ ゴシック");

// `n` distinct double-byte characters: hiragana, then katakana.
std::string DistinctChars(int n) {
  std::string s;
  int made = 0;
  for (int trail = 0x9F; trail <= 0xF1 && made < n; ++trail, ++made) {
    s += static_cast<char>(0x82);
    s += static_cast<char>(trail);
  }
  for (int trail = 0x40; trail <= 0x96 && made < n; ++trail) {
    if (trail == 0x7F) continue;
    s += static_cast<char>(0x83);
    s += static_cast<char>(trail);
    ++made;
  }
  return s;
}

struct Paint {
  uint32_t colour;
  Rect src;
  Point dest;
};

std::vector<Paint> Record(CTextFont& font, Point& pen, std::string_view text, uint32_t colour = 0xFFFFFFFF,
                          uint32_t shadow = 0xFF000000) {
  std::vector<Paint> paints;
  font.DrawWith(pen, colour, shadow, text, [&](uint32_t c, const CImage&, const Rect& src, Point dest) {
    paints.push_back({c, src, dest});
  });
  return paints;
}

TEST(TextFont, CreateLaysOutTheGlyphImageOfEachKind) {
  CTextFont plain;
  ASSERT_EQ(plain.Create(kGothic, 18, 0, false, false), 0);
  EXPECT_EQ(plain.glyphImage().kind, GT_ALPHA);
  EXPECT_EQ(plain.glyphImage().width, (18 + 3) / 4 * 4 + 4);
  EXPECT_EQ(plain.glyphImage().height, 18 * 100);
  EXPECT_EQ(plain.slot(7).row, 7 * 18);

  CSmoothTextFont smooth;
  ASSERT_EQ(smooth.Create(kGothic, 18, 0, false, false), 0);
  EXPECT_EQ(smooth.glyphImage().width, 22);
  EXPECT_EQ(smooth.glyphImage().height, 22 * 100);
  EXPECT_EQ(smooth.slot(7).row, 7 * 22);
  EXPECT_EQ(smooth.scratchWidth(), (36 + 7) / 4 * 4 + 8);
  EXPECT_EQ(smooth.scratchHeight(), 40);
}

TEST(TextFont, CreateFailsWithResult1AndStaysReleased) {
  CTextFont font;
  ASSERT_EQ(font.Create(kGothic, 16, 0, false, false), 0);
  Point pen{0, 0};
  Record(font, pen, "AB");
  for (int size : {0, -3, 0x10000}) {  // the last is more than FreeType renders
    EXPECT_EQ(font.Create(kGothic, size, 0, false, false), 1) << size;
    EXPECT_FALSE(font.IsCreated());
    EXPECT_EQ(font.glyphImage().pixels, nullptr);
    EXPECT_EQ(font.slot(0).code, 0);
    EXPECT_EQ(font.Measure("A"), Size{});
    Point p{5, 5};
    EXPECT_TRUE(Record(font, p, "AB").empty());
  }
}

// Sizes taller than the screen are fonts like any other; only a glyph cache
// that could not fit in memory (an image over 1 GiB) is refused, before it is
// allocated, and sizes FreeType cannot render fail as no font.
TEST(TextFont, LargeSizesWorkUpToTheMemoryCap) {
  const std::string a = Utf8ToCp932("あ");
  for (bool smooth : {false, true}) {
    SCOPED_TRACE(smooth ? "smooth" : "plain");
    auto make = [&]() -> std::unique_ptr<CTextFont> {
      if (smooth) return std::make_unique<CSmoothTextFont>();
      return std::make_unique<CTextFont>();
    };
    for (int size : {601, 800}) {
      auto font = make();
      ASSERT_EQ(font->Create(kGothic, size, 0, false, false), 0) << size;
      EXPECT_EQ(font->Measure(a), (Size{size, size}));
      const GlyphSlot& slot = font->slot(font->Lookup(a));
      EXPECT_EQ(slot.height, size);
      // The glyph is drawn: some of its band is covered.
      const CImage& g = font->glyphImage();
      size_t lit = 0;
      for (int32_t y = slot.row; y < slot.row + slot.height; ++y)
        for (int32_t x = 0; x < g.width; ++x) lit += g.pixels[size_t(y) * size_t(g.pitch) + size_t(x)] != 0;
      EXPECT_GT(lit, size_t(size) * size_t(size) / 50);
    }
    const struct {
      int32_t size;
      int result;
    } caps[] = {{smooth ? 3273 : 3274, smooth ? 3 : 2},
                {30000, smooth ? 3 : 2},
                {40000, smooth ? 1 : 2},  // smooth renders at twice the size
                {70000, 1}};
    for (const auto& c : caps) {
      auto font = make();
      EXPECT_EQ(font->Create(kGothic, c.size, 0, false, false), c.result) << c.size;
      EXPECT_FALSE(font->IsCreated());
      EXPECT_EQ(font->glyphImage().pixels, nullptr);
    }
  }
}

TEST(TextFont, MeasureOfBothKinds) {
  CTextFont plain;
  ASSERT_EQ(plain.Create(kGothic, 16, 0, false, false), 0);
  EXPECT_EQ(plain.Measure(Utf8ToCp932("あ")), (Size{16, 16}));
  EXPECT_EQ(plain.Measure("A"), (Size{8, 16}));
  CSmoothTextFont smooth;
  ASSERT_EQ(smooth.Create(kGothic, 15, 0, false, false), 0);
  // Measured at 30 pixels and halved, rounding up.
  EXPECT_EQ(smooth.Measure(Utf8ToCp932("あ")), (Size{15, 15}));
  EXPECT_EQ(smooth.Measure("A"), (Size{8, 15}));
}

TEST(TextFont, DrawingTheSameCharacterTwiceRendersItOnce) {
  CTextFont font;
  ASSERT_EQ(font.Create(kGothic, 16, 0, false, false), 0);
  Point pen{0, 0};
  std::string a = Utf8ToCp932("あ");
  auto paints = Record(font, pen, a + a + "A" + a);
  EXPECT_EQ(font.renderCount(), 2u);
  ASSERT_EQ(paints.size(), 4u);
  EXPECT_EQ(paints[0].src, paints[1].src);
  EXPECT_EQ(paints[0].src, paints[3].src);
  EXPECT_EQ(pen.x, 16 * 3 + 8);
  EXPECT_EQ(pen.y, 0);
  Record(font, pen, a);
  EXPECT_EQ(font.renderCount(), 2u);  // still cached on the next call
}

TEST(TextFont, TheLeastRecentlyUsedSlotIsReplacedFirst) {
  CTextFont font;
  ASSERT_EQ(font.Create(kGothic, 12, 0, false, false), 0);
  std::string chars = DistinctChars(101);
  Point pen{0, 0};
  Record(font, pen, chars.substr(0, 200));  // fills all 100 slots
  EXPECT_EQ(font.renderCount(), 100u);
  Record(font, pen, chars.substr(0, 2));  // the first becomes the most recent
  EXPECT_EQ(font.renderCount(), 100u);
  Record(font, pen, chars.substr(200, 2));  // the 101st evicts the second, not the first
  EXPECT_EQ(font.renderCount(), 101u);
  Record(font, pen, chars.substr(0, 2));
  EXPECT_EQ(font.renderCount(), 101u);
  Record(font, pen, chars.substr(2, 2));
  EXPECT_EQ(font.renderCount(), 102u);
}

// Renders `text` into a fresh GT_RGB image.
std::vector<uint8_t> DrawImage(CTextFont& font, std::string_view text, int w, int h, Point pen,
                               Point* penOut = nullptr) {
  CImage image;
  EXPECT_TRUE(image.CreateBlank(w, h, GT_RGB));
  font.DrawToImage(image, pen, 0xFFFFFFFF, 0xFF0000FF, text);
  if (penOut) *penOut = pen;
  return std::vector<uint8_t>(image.pixels, image.pixels + static_cast<size_t>(image.pitch) * h);
}

// 150 distinct characters do not fit the cache at once: they are drawn in two
// batches of 100 and 50, and every glyph comes out as when drawn alone.
TEST(TextFont, OneHundredFiftyCharactersAreDrawnInTwoBatches) {
  CTextFont font;
  ASSERT_EQ(font.Create(kGothic, 12, 0, false, false), 0);
  std::string text = DistinctChars(150);
  Point pen{0, 0};
  std::vector<Paint> paints = Record(font, pen, text);
  ASSERT_EQ(paints.size(), 150u);
  EXPECT_EQ(font.renderCount(), 150u);
  EXPECT_EQ(pen.x, 150 * 12);

  CTextFont fresh;
  ASSERT_EQ(fresh.Create(kGothic, 12, 0, false, false), 0);
  std::vector<uint8_t> whole = DrawImage(fresh, text, 150 * 12, 12, Point{0, 0});
  CImage pieces;
  ASSERT_TRUE(pieces.CreateBlank(150 * 12, 12, GT_RGB));
  Point p{0, 0};
  for (size_t i = 0; i < text.size(); i += 2)
    fresh.DrawToImage(pieces, p, 0xFFFFFFFF, 0xFF0000FF, std::string_view(text).substr(i, 2));
  EXPECT_EQ(0, std::memcmp(whole.data(), pieces.pixels, whole.size()));
  size_t lit = 0;
  for (uint8_t v : whole) lit += v != 0;
  EXPECT_GT(lit, 1000u);
}

TEST(TextFont, AShadowIsPaintedFirstOffsetRightAndDown) {
  CTextFont font;
  ASSERT_EQ(font.Create(kGothic, 16, 2, false, false), 0);
  Point pen{10, 20};
  auto paints = Record(font, pen, "AB", 0xFFFFFFFF, 0x80000000);
  ASSERT_EQ(paints.size(), 4u);
  EXPECT_EQ(paints[0].colour, 0x80000000u);
  EXPECT_EQ(paints[0].dest, (Point{12, 22}));
  EXPECT_EQ(paints[1].colour, 0xFFFFFFFFu);
  EXPECT_EQ(paints[1].dest, (Point{10, 20}));
  EXPECT_EQ(paints[2].dest, (Point{20, 22}));
  EXPECT_EQ(paints[3].dest, (Point{18, 20}));
  EXPECT_EQ(paints[0].src, paints[1].src);
  EXPECT_EQ(paints[0].src.Width(), 8);
  EXPECT_EQ(paints[0].src.Height(), 16);
}

TEST(TextFont, PlainGlyphCoverageIsOnly0Or255) {
  CTextFont font;
  ASSERT_EQ(font.Create(Utf8ToCp932("ＭＳ 明朝"), 20, 0, true, true), 0);
  Point pen{0, 0};
  Record(font, pen, Utf8ToCp932("永遠のAbg"));
  const CImage& g = font.glyphImage();
  int on = 0;
  for (int i = 0; i < g.pitch * g.height; ++i) {
    ASSERT_TRUE(g.pixels[i] == 0 || g.pixels[i] == 255);
    on += g.pixels[i] == 255;
  }
  EXPECT_GT(on, 200);
}

TEST(SmoothTextFont, DownsampleAveragesTwoByTwoBlocks) {
  // A 4 x 4 source: one isolated pixel, then a full block.
  const uint8_t src[16] = {0,   255, 0,   0,    //
                           0,   0,   0,   0,    //
                           255, 255, 0,   255,  //
                           255, 255, 255, 0};
  uint8_t dst[4] = {1, 1, 1, 1};
  CSmoothTextFont::Downsample(src, 4, 4, 4, dst, 2, 2, 2);
  EXPECT_EQ(dst[0], 63);  // 255 / 4, rounded down
  EXPECT_EQ(dst[1], 0);
  EXPECT_EQ(dst[2], 255);
  EXPECT_EQ(dst[3], 127);
  // Columns beyond the source's width read as 0: of the lower right block
  // only one lit pixel remains inside a 3-pixel-wide source.
  uint8_t edge[2] = {9, 9};
  CSmoothTextFont::Downsample(src + 8, 3, 2, 4, edge, 2, 2, 1);
  EXPECT_EQ(edge[0], 255);
  EXPECT_EQ(edge[1], 63);
}

TEST(SmoothTextFont, GlyphsAreSmoothedFromTheDoubleSizeRendering) {
  CSmoothTextFont font;
  ASSERT_EQ(font.Create(kGothic, 16, 0, false, false), 0);
  Point pen{0, 0};
  Record(font, pen, Utf8ToCp932("永"));
  const CImage& g = font.glyphImage();
  int partial = 0;
  for (int i = 0; i < g.pitch * font.bandHeight(); ++i) {
    uint8_t v = g.pixels[i];
    ASSERT_TRUE(v == 0 || v == 63 || v == 127 || v == 191 || v == 255) << int(v);
    partial += v != 0 && v != 255;
  }
  EXPECT_GT(partial, 10);
}

// A proportional face's Latin descenders reach below the em cell: the
// smoothed font keeps them in the rows its band has to spare, while a kanji,
// which ends inside its cell, paints nothing there.
TEST(SmoothTextFont, DescendersBelowTheCellAreKept) {
  CSmoothTextFont font;
  ASSERT_EQ(font.Create("IPAPGothic", 24, 0, false, false), 0);
  auto litBelowTheCell = [&](const std::string& text) {
    const std::vector<uint8_t> px = DrawImage(font, text, 40, 40, Point{0, 0});
    const size_t pitch = px.size() / 40;
    int lit = 0;
    for (size_t i = 24 * pitch; i < px.size(); ++i) lit += px[i] != 0;
    return lit;
  };
  EXPECT_GT(litBelowTheCell("g"), 0);
  EXPECT_GT(litBelowTheCell("j"), 0);
  EXPECT_EQ(litBelowTheCell(Utf8ToCp932("月")), 0);
}

TEST(TextFont, DrawToImagePaintsOnlyRgbImagesAndStaysInside) {
  CTextFont font;
  ASSERT_EQ(font.Create(kGothic, 16, 1, false, false), 0);
  for (int32_t kind : {GT_ARGB, GT_ALPHA}) {
    CImage image;
    ASSERT_TRUE(image.CreateBlank(32, 32, kind));
    Point pen{0, 0};
    font.DrawToImage(image, pen, 0xFFFFFFFF, 0xFFFFFFFF, Utf8ToCp932("漢"));
    for (int i = 0; i < image.pitch * image.height; ++i) ASSERT_EQ(image.pixels[i], 0);
  }
  // A pen left of, above and beyond the image: the image's own buffer is
  // framed by guard bytes that must stay untouched.
  const int w = 20, h = 10, guard = 64;
  std::vector<uint8_t> buffer(guard + w * h * 3 + guard, 0xAB);
  CImage image;
  ASSERT_TRUE(image.Attach(buffer.data() + guard, w, h, GT_RGB));
  std::memset(image.pixels, 0, static_cast<size_t>(w) * h * 3);
  for (Point start : {Point{-6, -7}, Point{12, 4}, Point{-100, 0}, Point{0, 50}}) {
    Point pen = start;
    font.DrawToImage(image, pen, 0xFFFFFFFF, 0xFFFFFFFF, Utf8ToCp932("漢字W"));
  }
  for (int i = 0; i < guard; ++i) {
    ASSERT_EQ(buffer[static_cast<size_t>(i)], 0xAB);
    ASSERT_EQ(buffer[buffer.size() - 1 - static_cast<size_t>(i)], 0xAB);
  }
  int lit = 0;
  for (int i = 0; i < w * h * 3; ++i) lit += image.pixels[i] != 0;
  EXPECT_GT(lit, 20);
}

// --- text boxes ---

struct Line {
  Point pen;
  std::string text;
  friend bool operator==(const Line&, const Line&) = default;
};

std::vector<Line> Layout(CTextFont& font, std::string_view text, Rect rect, int spacing) {
  std::vector<Line> lines;
  LayoutTextBox(font, text, rect, spacing, [&](Point pen, std::string_view line) {
    lines.push_back({pen, std::string(line)});
  });
  return lines;
}

class TextBox : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(font.Create(kGothic, 16, 0, false, false), 0); }
  CTextFont font;  // "A" is 8 wide, "あ" 16
};

TEST_F(TextBox, ALineEndsBeforeTheCharacterThatReachesTheRightEdge) {
  // Two "A"s would end exactly at the right edge: the test is >=.
  EXPECT_EQ(Layout(font, "AAA", Rect{10, 0, 26, 100}, 20),
            (std::vector<Line>{{{10, 0}, "A"}, {{10, 20}, "A"}, {{10, 40}, "A"}}));
  EXPECT_EQ(Layout(font, "AAA", Rect{10, 0, 27, 100}, 20),
            (std::vector<Line>{{{10, 0}, "AA"}, {{10, 20}, "A"}}));
}

TEST_F(TextBox, ALineFeedStartsANewLineAtTheLeft) {
  std::string a = Utf8ToCp932("あ");
  EXPECT_EQ(Layout(font, "AB\n" + a + "\n\nC", Rect{5, 7, 200, 200}, 18),
            (std::vector<Line>{{{5, 7}, "AB"}, {{5, 25}, a}, {{5, 61}, "C"}}));
}

TEST_F(TextBox, LinesStopWhenTheNextWouldPassTheBottomOrAtAZeroByte) {
  EXPECT_EQ(Layout(font, "A\nB\nC", Rect{0, 0, 100, 36}, 20),
            (std::vector<Line>{{{0, 0}, "A"}, {{0, 20}, "B"}}));
  EXPECT_EQ(Layout(font, std::string("A\nB\0C", 5), Rect{0, 0, 100, 100}, 20),
            (std::vector<Line>{{{0, 0}, "A"}, {{0, 20}, "B"}}));
}

TEST_F(TextBox, ACharacterWiderThanTheBoxIsNeverDrawn) {
  EXPECT_TRUE(Layout(font, Utf8ToCp932("あい"), Rect{0, 0, 16, 1000}, 1).empty());
  EXPECT_TRUE(Layout(font, "A", Rect{0, 0, 0, 1000}, 20).empty());
}

TEST_F(TextBox, ALineSpacingOfZeroOrLessStepsOnePixel) {
  for (int spacing : {0, -5}) {
    EXPECT_EQ(Layout(font, "A\nB\nC", Rect{0, 0, 100, 17}, spacing),
              (std::vector<Line>{{{0, 0}, "A"}, {{0, 1}, "B"}}))
        << spacing;
  }
}

TEST_F(TextBox, DrawsIntoAnImageThroughTheFontSlotModulo4) {
  CFontSlots slots;
  auto owned = std::make_unique<CTextFont>();
  ASSERT_EQ(owned->Create(kGothic, 16, 0, false, false), 0);
  slots.Replace(1, std::move(owned));
  auto drawn = [&](int32_t slot, std::string_view text, Rect rect) {
    CImage image;
    EXPECT_TRUE(image.CreateBlank(64, 64, GT_RGB));
    DrawTextBoxToImage(slots, image, text, rect, 16, slot, 0xFFFFFFFF, 0);
    int lit = 0;
    for (int i = 0; i < image.pitch * image.height; ++i) lit += image.pixels[i] != 0;
    return lit;
  };
  EXPECT_GT(drawn(1, "AB\nC", Rect{0, 0, 64, 64}), 0);
  EXPECT_GT(drawn(5, "AB\nC", Rect{0, 0, 64, 64}), 0);   // 5 mod 4 = 1
  EXPECT_GT(drawn(-3, "AB\nC", Rect{0, 0, 64, 64}), 0);  // -3 names slot 1 as well
  EXPECT_EQ(drawn(0, "AB\nC", Rect{0, 0, 64, 64}), 0);   // an empty slot draws nothing
  EXPECT_EQ(drawn(1, Utf8ToCp932("あ"), Rect{0, 0, 16, 64}), 0);
}

}  // namespace
}  // namespace velka
