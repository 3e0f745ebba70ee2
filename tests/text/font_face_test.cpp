// The font service: face matching, the old service's cell metrics and
// monochrome rasterisation.
#include "platform/text/font_face.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/sjis.h"

namespace velka::platform {
namespace {

std::unique_ptr<FontFace> Open(const char* faceUtf8, int size, bool bold = false, bool italic = false) {
  return FontFace::Open(Utf8ToCp932(faceUtf8), size, bold, italic);
}

TEST(FontFace, FaceNamesMatchJapaneseFontsAndFallBackToGothic) {
  struct Case {
    const char* name;
    const char* family;
  } cases[] = {
      {"ＭＳ ゴシック", "IPAGothic"}, {"ＭＳ 明朝", "IPAMincho"}, {"IPAMincho", "IPAMincho"},
      {"No Such Face", "IPAGothic"},  {"", "IPAGothic"},
  };
  for (const Case& c : cases) {
    auto face = Open(c.name, 16);
    ASSERT_NE(face, nullptr) << c.name;
    EXPECT_EQ(face->Family(), c.family) << c.name;
  }
}

TEST(FontFace, SizesOutsideTheRangeAreRefused) {
  EXPECT_EQ(Open("ＭＳ ゴシック", 0), nullptr);
  EXPECT_EQ(Open("ＭＳ ゴシック", -16), nullptr);
  EXPECT_EQ(Open("ＭＳ ゴシック", FontFace::kMaxPixelSize + 1), nullptr);
}

// The cell is one em tall and the extents are advances by cell height, as
// with the old service: full-width characters are one em wide, half-width
// ones half an em.
TEST(FontFace, CellsAreOneEmAndExtentsAreAdvancesByCellHeight) {
  for (int size : {12, 13, 16, 20, 24, 32}) {
    auto face = Open("ＭＳ ゴシック", size);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->CellHeight(), size) << size;
    EXPECT_EQ(face->Measure(Utf8ToCp932("あ")).cx, size) << size;
    EXPECT_EQ(face->Measure(Utf8ToCp932("あ")).cy, size) << size;
    EXPECT_EQ(face->Measure("A").cx, (size + 1) / 2) << size;  // half an em, rounded
    EXPECT_EQ(face->Measure(Utf8ToCp932("あいA")).cx, 2 * size + (size + 1) / 2) << size;
  }
  auto bold = Open("ＭＳ ゴシック", 16, true);
  EXPECT_EQ(bold->Measure(Utf8ToCp932("あ")).cx, 17);  // synthetic bold is one pixel wider
}

TEST(FontFace, NextSjisCharReadsLeadAndTrailBytes) {
  std::string a = Utf8ToCp932("あ");
  EXPECT_EQ(NextSjisChar(a).code, 0x82 | 0xA0 << 8);
  EXPECT_EQ(NextSjisChar(a).length, 2u);
  EXPECT_EQ(NextSjisChar("Ab").code, 'A');
  EXPECT_EQ(NextSjisChar("Ab").length, 1u);
  EXPECT_EQ(NextSjisChar(std::string_view("\x82", 1)).length, 1u);  // a lone lead byte at the end
  EXPECT_EQ(NextSjisChar("").length, 0u);
}

struct Canvas {
  Canvas(int w, int h, uint8_t fill) : pixels(static_cast<size_t>(w) * h, fill), w(w), h(h) {}
  GreyBitmap bitmap() { return {pixels.data(), w, h, w}; }
  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * w + x]; }
  std::vector<uint8_t> pixels;
  int w, h;
};

TEST(FontFace, GlyphCoverageIsOnly0Or255InEveryStyle) {
  for (bool bold : {false, true}) {
    for (bool italic : {false, true}) {
      auto face = Open("ＭＳ 明朝", 24, bold, italic);
      ASSERT_NE(face, nullptr);
      Canvas canvas(200, 24, 7);  // 7 marks pixels the background fill must reach
      GreyBitmap bm = canvas.bitmap();
      TextExtent e = face->Draw(bm, 0, 0, Utf8ToCp932("永あ漢Ag"), ClipRect{0, 0, 200, 24});
      int on = 0;
      for (int y = 0; y < 24; ++y)
        for (int x = 0; x < e.cx; ++x) {
          uint8_t v = canvas.at(x, y);
          ASSERT_TRUE(v == 0 || v == 255) << "bold " << bold << " italic " << italic;
          on += v == 255;
        }
      EXPECT_GT(on, 100);
    }
  }
}

TEST(FontFace, DrawWritesNothingOutsideTheClip) {
  auto face = Open("ＭＳ ゴシック", 16);
  Canvas canvas(40, 40, 9);
  GreyBitmap bm = canvas.bitmap();
  // The text starts above and left of the clip and its cells extend below it.
  face->Draw(bm, -5, 2, Utf8ToCp932("漢字"), ClipRect{3, 10, 20, 14});
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      if (!(x >= 3 && x < 20 && y >= 10 && y < 14)) {
        ASSERT_EQ(canvas.at(x, y), 9) << x << "," << y;
      }
  // A pen entirely outside the bitmap writes nothing and still measures.
  std::vector<uint8_t> before = canvas.pixels;
  TextExtent e = face->Draw(bm, -1000, -1000, Utf8ToCp932("漢"), ClipRect{0, 0, 40, 40});
  EXPECT_EQ(e.cx, 16);
  EXPECT_EQ(canvas.pixels, before);
}

}  // namespace
}  // namespace velka::platform
