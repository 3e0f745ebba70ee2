// CTexture: conversions in both formats, clipping at the edges, blending,
// raw frames and the coverage fills with their five alpha modes.
#include "engine/graphics/texture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/error.h"
#include "engine/graphics/display.h"
#include "engine/image/image.h"

namespace velka {
namespace {

class CountingReporter : public IErrorReporter {
 public:
  void ReportError(std::string_view, uint32_t) override {}
  void ReportErrorId(int, uint32_t) override {}
  void ReportNotImplemented() override { ++notImplemented; }
  int notImplemented = 0;
};

// A display in a window over a 32-bit or a 16-bit desktop: A8R8G8B8 or
// A4R4G4B4 textures.
class TextureTest : public ::testing::TestWithParam<bool> {
 protected:
  TextureTest() {
    display.adapterConfig.desktopBits = Is16() ? 16 : 32;
    display.Bind(nullptr, &reporter);
    EXPECT_EQ(display.CreateDirect3D(), 0);
    EXPECT_EQ(display.CreateDevice(true, true), 0);
    EXPECT_EQ(display.textureFormat, Is16() ? render::Format::A4R4G4B4 : render::Format::A8R8G8B8);
    EXPECT_EQ(tex.Create(display, 8, 8), render::kOk);
  }
  bool Is16() const { return GetParam(); }

  // The texel as stored: 0xAARRGGBB, or the 16-bit value.
  uint32_t At(int x, int y) {
    const uint8_t* row = tex.texture->Data() + y * tex.texture->Pitch();
    if (Is16()) return reinterpret_cast<const uint16_t*>(row)[x];
    return reinterpret_cast<const uint32_t*>(row)[x];
  }
  // What a 32-bit colour is stored as in the format under test.
  uint32_t Stored(uint32_t argb) {
    if (!Is16()) return argb;
    return (argb >> 28) << 12 | ((argb >> 20) & 0xF) << 8 | ((argb >> 12) & 0xF) << 4 | ((argb >> 4) & 0xF);
  }

  static void SetArgb(CImage& img, int x, int y, uint32_t argb) {
    std::memcpy(img.pixels + y * img.pitch + x * 4, &argb, 4);
  }

  CountingReporter reporter;
  CDisplay display;
  CTexture tex;
};

TEST_P(TextureTest, CreateFillsOpaqueWhiteAndReleaseEmpties) {
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(At(x, y), Stored(0xFFFFFFFFu));
  tex.Release();
  EXPECT_TRUE(tex.Empty());
  EXPECT_EQ(tex.width, 0);
  CTexture bad;
  EXPECT_NE(bad.Create(display, 0, 8), render::kOk);
  EXPECT_EQ(bad.height, 8);  // the size is kept even when creation fails
}

TEST_P(TextureTest, CopyConvertsEachPixelKind) {
  CImage argb;
  ASSERT_TRUE(argb.CreateBlank(2, 1, GT_ARGB));
  SetArgb(argb, 0, 0, 0x80FF7F01u);
  SetArgb(argb, 1, 0, 0x00123456u);
  tex.CopyFromImage(argb, Rect{0, 0, 2, 1}, Point{3, 4});
  EXPECT_EQ(At(3, 4), Is16() ? 0x8F70u : 0x80FF7F01u);
  EXPECT_EQ(At(4, 4), Stored(0x00123456u));
  EXPECT_EQ(At(5, 4), Stored(0xFFFFFFFFu));

  CImage rgb;
  ASSERT_TRUE(rgb.CreateBlank(1, 1, GT_RGB));
  rgb.pixels[0] = 0x11, rgb.pixels[1] = 0x22, rgb.pixels[2] = 0x33;
  tex.CopyFromImage(rgb, Rect{0, 0, 1, 1}, Point{0, 0});
  EXPECT_EQ(At(0, 0), Stored(0xFF332211u));

  // XOR inverts colour, keeps alpha (255 for GT_RGB).
  tex.CopyFromImageXor(argb, Rect{0, 0, 1, 1}, Point{0, 1}, 0xFF);
  EXPECT_EQ(At(0, 1), Stored(0x800080FEu));
  tex.CopyFromImageXor(rgb, Rect{0, 0, 1, 1}, Point{1, 1}, 0x0F);
  EXPECT_EQ(At(1, 1), Stored(0xFF3C2D1Eu));

  // Coverage images cannot be copied: the message, nothing copied.
  CImage alpha;
  ASSERT_TRUE(alpha.CreateBlank(2, 2, GT_ALPHA));
  tex.CopyFromImage(alpha, Rect{0, 0, 2, 2}, Point{6, 6});
  tex.CopyFromImageXor(alpha, Rect{0, 0, 2, 2}, Point{6, 6}, 1);
  EXPECT_EQ(reporter.notImplemented, 2);
  EXPECT_EQ(At(6, 6), Stored(0xFFFFFFFFu));
}

// Copies are cut at the right and bottom edges; a destination at or past an
// edge, or a corner before the start of either surface, writes nothing
// outside.
TEST_P(TextureTest, CopiesClipAtTheEdges) {
  CImage img;
  ASSERT_TRUE(img.CreateBlank(4, 4, GT_ARGB));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) SetArgb(img, x, y, 0xFF000000u | (y * 4 + x) * 0x10);
  tex.CopyFromImage(img, Rect{0, 0, 4, 4}, Point{8, 0});
  tex.CopyFromImage(img, Rect{0, 0, 4, 4}, Point{0, 8});
  tex.CopyFromImage(img, Rect{0, 0, 4, 4}, Point{100, 100});
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(At(x, y), Stored(0xFFFFFFFFu));
  // Partly over the bottom-right corner: 2 x 2 pixels.
  tex.CopyFromImage(img, Rect{0, 0, 4, 4}, Point{6, 6});
  EXPECT_EQ(At(7, 7), Stored(0xFF000050u));
  // A source rectangle wider than what is left of the image.
  tex.CopyFromImage(img, Rect{3, 0, 9, 1}, Point{0, 0});
  EXPECT_EQ(At(0, 0), Stored(0xFF000030u));
  EXPECT_EQ(At(1, 0), Stored(0xFFFFFFFFu));
  // A destination before the left edge drops the columns that fall outside.
  tex.CopyFromImage(img, Rect{0, 1, 4, 2}, Point{-2, 3});
  EXPECT_EQ(At(0, 3), Stored(0xFF000060u));
  EXPECT_EQ(At(1, 3), Stored(0xFF000070u));
  EXPECT_EQ(At(2, 3), Stored(0xFFFFFFFFu));
  // A source corner before the image start.
  tex.CopyFromImage(img, Rect{-1, -1, 2, 2}, Point{4, 4});
  EXPECT_EQ(At(4, 4), Stored(0xFFFFFFFFu));
  EXPECT_EQ(At(5, 5), Stored(0xFF000000u));
  // No pixels: nothing.
  CImage empty;
  tex.CopyFromImage(empty, Rect{0, 0, 4, 4}, Point{0, 0});
  tex.BlendFromImage(empty, Rect{0, 0, 4, 4}, Point{0, 0});
}

TEST_P(TextureTest, FillWithAndWithoutAlpha) {
  Rect outside{20, 20, 30, 30};
  tex.Fill(0x12345678u, true, &outside);
  EXPECT_EQ(At(7, 7), Stored(0xFFFFFFFFu));
  Rect part{-3, 6, 2, 100};
  tex.Fill(0x00000000u, true, &part);
  EXPECT_EQ(At(0, 6), 0u);
  EXPECT_EQ(At(1, 7), 0u);
  EXPECT_EQ(At(2, 7), Stored(0xFFFFFFFFu));
  EXPECT_EQ(At(0, 5), Stored(0xFFFFFFFFu));
  // Keep alpha: a texel of alpha 0 stays alpha 0 and takes the colour.
  tex.Fill(0xFFA0B0C0u, false, &part);
  EXPECT_EQ(At(0, 6), Stored(0x00A0B0C0u));
  tex.Fill(0x40506070u, false, nullptr);
  EXPECT_EQ(At(5, 5), Stored(0xFF506070u));
  EXPECT_EQ(At(1, 7), Stored(0x00506070u));
  tex.Fill(0x40506070u, true, nullptr);
  EXPECT_EQ(At(1, 7), Stored(0x40506070u));
}

TEST_P(TextureTest, BlendFromImage) {
  Rect all{0, 0, 8, 8};
  tex.Fill(0x80204060u, true, &all);
  CImage img;
  ASSERT_TRUE(img.CreateBlank(3, 1, GT_ARGB));
  SetArgb(img, 0, 0, 0x00FFFFFFu);  // alpha 0: unchanged
  SetArgb(img, 1, 0, 0xFF0A0B0Cu);  // alpha 255: copied, alpha 255
  SetArgb(img, 2, 0, 0x66F0E0D0u);  // 40 %
  tex.BlendFromImage(img, Rect{0, 0, 3, 1}, Point{0, 0});
  EXPECT_EQ(At(0, 0), Stored(0x80204060u));
  EXPECT_EQ(At(1, 0), Stored(0xFF0A0B0Cu));
  // (d (255 - a) + s a) / 255 truncated; alpha d + (255 - d) a / 255. In 16
  // bits the destination enters as nibble x 16.
  auto ch = [&](uint32_t d, uint32_t s) { return (d * (255 - 0x66) + s * 0x66) / 255; };
  auto al = [&](uint32_t d) { return d + (255 - d) * 0x66 / 255; };
  uint32_t want = al(0x80) << 24 | ch(0x20, 0xF0) << 16 | ch(0x40, 0xE0) << 8 | ch(0x60, 0xD0);
  EXPECT_EQ(At(2, 0), Stored(want));
  // GT_RGB copies opaque; GT_ALPHA does nothing and says nothing.
  CImage rgb, alpha;
  ASSERT_TRUE(rgb.CreateBlank(1, 1, GT_RGB));
  ASSERT_TRUE(alpha.CreateBlank(1, 1, GT_ALPHA));
  tex.BlendFromImage(rgb, Rect{0, 0, 1, 1}, Point{5, 5});
  EXPECT_EQ(At(5, 5), Stored(0xFF000000u));
  tex.BlendFromImage(alpha, Rect{0, 0, 1, 1}, Point{6, 6});
  EXPECT_EQ(At(6, 6), Stored(0x80204060u));
  EXPECT_EQ(reporter.notImplemented, 0);
}

// 24- and 32-bit rows copy alike; the fourth byte of a 32-bit pixel never
// reaches the texel, which is opaque.
TEST_P(TextureTest, RawRowsCopyExactlyTheWidthOpaque) {
  for (int bytes : {3, 4}) {
    SCOPED_TRACE(bytes);
    ASSERT_EQ(tex.Create(display, 8, 8), render::kOk);  // opaque white again
    const int pitch = 8 * bytes;
    uint8_t frame[2 * 32 + 1];
    for (int i = 0; i < 65; ++i) frame[i] = static_cast<uint8_t>(i * 7 + 3);
    const uint8_t* rows = frame + 1;  // rows need not be aligned
    auto copy = [&](const uint8_t* from, Rect src, Point to) {
      if (bytes == 3)
        tex.CopyFromRaw24(from, 8, 2, pitch, src, to);
      else
        tex.CopyFromRaw32(from, 8, 2, pitch, src, to);
    };
    // 7 pixels wide (not a multiple of 4), from (0, 1) to (1, 2).
    copy(rows, Rect{0, 1, 7, 2}, Point{1, 2});
    EXPECT_EQ(At(0, 2), Stored(0xFFFFFFFFu));
    for (int x = 0; x < 7; ++x) {
      const uint8_t* s = rows + pitch + x * bytes;
      EXPECT_EQ(At(1 + x, 2), Stored(0xFF000000u | s[2] << 16 | s[1] << 8 | s[0])) << x;
    }
    EXPECT_EQ(At(1, 3), Stored(0xFFFFFFFFu));
    copy(rows, Rect{0, 0, 8, 2}, Point{8, 0});  // past the edge
    copy(nullptr, Rect{0, 0, 8, 2}, Point{0, 0});
    EXPECT_EQ(At(0, 0), Stored(0xFFFFFFFFu));
  }
}

// Coverage 0 leaves the texel alone except for the alpha of modes 1 and 2.
TEST_P(TextureTest, FillAlphaCoverageZeroPerMode) {
  CImage cov;
  ASSERT_TRUE(cov.CreateBlank(1, 1, GT_ALPHA));
  cov.pixels[0] = 0;
  const uint32_t start = 0x80506070u;
  const uint32_t d = Is16() ? 0x80 : 0x80;
  const uint32_t alphaAfter[5] = {d, 0, d / 2, d, d};
  for (int mode = 0; mode < 5; ++mode) {
    Rect all{0, 0, 8, 8};
    tex.Fill(start, true, &all);
    tex.FillAlpha(0xFFFFFFFFu, cov, Point{0, 0}, Point{2, 2}, 1, 1, mode);
    EXPECT_EQ(At(2, 2), Stored((alphaAfter[mode] << 24) | (start & 0xFFFFFF))) << mode;
  }
  // An unknown mode writes nothing.
  tex.FillAlpha(0xFF000000u, cov, Point{0, 0}, Point{2, 2}, 1, 1, 5);
  cov.pixels[0] = 255;
  tex.FillAlpha(0xFF000000u, cov, Point{0, 0}, Point{3, 3}, 1, 1, 7);
  EXPECT_EQ(At(3, 3), Stored(start));
}

TEST_P(TextureTest, FillAlphaFullCoverageAndChannelOrder) {
  CImage cov;
  ASSERT_TRUE(cov.CreateBlank(2, 1, GT_ALPHA));
  cov.pixels[0] = 255;
  cov.pixels[1] = 128;
  Rect all{0, 0, 8, 8};
  tex.Fill(0x00000000u, true, &all);
  // Red in the 16-bit format, blue in the 32-bit one.
  tex.FillAlpha(0xFFFF0000u, cov, Point{0, 0}, Point{0, 0}, 1, 1, 4);
  EXPECT_EQ(At(0, 0), Is16() ? 0xFF00u : 0xFF0000FFu);
  // Grey at half coverage: the same in both formats (up to 4-bit precision).
  tex.FillAlpha(0xFF808080u, cov, Point{1, 0}, Point{1, 0}, 1, 1, 1);
  const uint32_t w = 255 * 128, g = 0x80 * w / 65025, s = w / 255;
  EXPECT_EQ(At(1, 0), Stored(s << 24 | g << 16 | g << 8 | g));
  // Mode 3 adds and limits; mode 2 averages.
  tex.Fill(0xC0000000u, true, &all);
  tex.FillAlpha(0xFF000000u, cov, Point{0, 0}, Point{4, 4}, 1, 1, 3);
  EXPECT_EQ(At(4, 4) >> (Is16() ? 12 : 24), Is16() ? 0xFu : 0xFFu);
  tex.FillAlpha(0xFF000000u, cov, Point{0, 0}, Point{5, 5}, 1, 1, 2);
  EXPECT_EQ(At(5, 5), Stored(((0xC0 + 0xFF) / 2) << 24));
  // Colour images as coverage: the message, nothing painted.
  CImage rgb;
  ASSERT_TRUE(rgb.CreateBlank(1, 1, GT_RGB));
  tex.FillAlpha(0xFFFFFFFFu, rgb, Point{0, 0}, Point{6, 6}, 1, 1, 4);
  EXPECT_EQ(reporter.notImplemented, 1);
  EXPECT_EQ(At(6, 6), Stored(0xC0000000u));
  // The area is limited by the texture and by the coverage image.
  tex.FillAlpha(0xFFFFFFFFu, cov, Point{0, 0}, Point{7, 7}, 5, 5, 1);
  tex.FillAlpha(0xFFFFFFFFu, cov, Point{-4, 0}, Point{0, 7}, 8, 1, 1);
  EXPECT_EQ(At(7, 7), Stored(0xFFFFFFFFu));
  EXPECT_EQ(At(3, 7), Stored(0xC0000000u));
  EXPECT_EQ(At(4, 7), Stored(0xFFFFFFFFu));
}

INSTANTIATE_TEST_SUITE_P(Formats, TextureTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "A4R4G4B4" : "A8R8G8B8"; });

}  // namespace
}  // namespace velka
