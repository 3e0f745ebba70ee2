#pragma once
// Fonts with a glyph cache. A font renders each character once into one band
// of its glyph image (8-bit coverage, GT_ALPHA) and keeps the last 100
// characters there, reused least recently used first. Text is painted glyph by
// glyph through the coverage into a layer window (CWindow::FillAlpha, mode 4)
// or into a GT_RGB image (CImage::TintWithMask).
//
// CTextFont renders at the requested size with monochrome coverage (0 or 255).
// CSmoothTextFont renders at twice the size and averages 2 x 2 blocks, which
// gives smoothed edges.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/image/geometry.h"
#include "engine/image/image.h"

namespace velka {

namespace platform {
class FontFace;
}

class CWindow;

struct Size {
  int32_t cx = 0;
  int32_t cy = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// One cached glyph.
struct GlyphSlot {
  uint16_t code = 0;  // lead byte | trail byte << 8; 0 = empty
  int32_t width = 0;
  int32_t height = 0;
  int32_t row = 0;  // top of the slot's band in the glyph image
};

class CTextFont {
 public:
  static constexpr int kSlotCount = 100;
  static constexpr int kBatchSize = 100;

  // Create results.
  static constexpr int kOk = 0;
  static constexpr int kFontFailed = 1;
  static constexpr int kBitmapFailed = 2;
  static constexpr int kGlyphImageFailed = 3;

  CTextFont();
  virtual ~CTextFont();
  CTextFont(const CTextFont&) = delete;
  CTextFont& operator=(const CTextFont&) = delete;

  // Releases, then opens the face (CP932 name) at an em height of `size`
  // pixels. 0, or 1 (no font), 2 (no bitmap) or 3 (no glyph image); on
  // failure the font stays released.
  // Sizes from 1 up to what the font service renders are accepted, also those
  // taller than the screen. The one cap is memory: the glyph cache is one
  // image of 100 bands of about size x size bytes, and images are limited to
  // 1 GiB: sizes above 3273 (plain) fail with 2 (the bitmap) and above 3272
  // (smooth) with 3 (the glyph image), before anything that large is allocated.
  virtual int Create(std::string_view faceName, int32_t size, int32_t shadowOffset, bool italic, bool bold);
  // Drops the face, the bitmaps and every cached glyph.
  virtual void Release();
  // Paints `text` (CP932, ending at its end or at a zero byte) into the layer
  // with the pen at the top left of the first cell; the pen's x advances.
  virtual void DrawToWindow(CWindow& layer, Point& pen, uint32_t colour, uint32_t shadowColour,
                            std::string_view text);
  // The same into a GT_RGB image (other kinds are left alone).
  virtual void DrawToImage(CImage& image, Point& pen, uint32_t colour, uint32_t shadowColour,
                           std::string_view text);
  // The extent of one character (1 or 2 bytes); 0 x 0 when not created.
  virtual Size Measure(std::string_view ch);

  // Paints each glyph of `text` through `paint`(colour, glyph image, source
  // rectangle in the glyph image, destination point), shadow first; the
  // window and image drawing use it.
  using GlyphPainter =
      std::function<void(uint32_t colour, const CImage& glyphs, const Rect& src, Point dest)>;
  void DrawWith(Point& pen, uint32_t colour, uint32_t shadowColour, std::string_view text,
                const GlyphPainter& paint);

  bool IsCreated() const { return face_ != nullptr; }
  int32_t size() const { return size_; }
  int32_t shadowOffset() const { return shadowOffset_; }
  const CImage& glyphImage() const { return glyphImage_; }
  const GlyphSlot& slot(int i) const { return slots_[static_cast<size_t>(i)]; }
  // Height of each slot's band in the glyph image.
  int32_t bandHeight() const { return bandHeight_; }
  // Number of glyphs rendered since construction (cache misses).
  uint64_t renderCount() const { return renderCount_; }
  // Looks a character up in the cache, rendering it on a miss; the slot moves
  // to the most recently used end. Returns the slot index, or -1 when the font
  // is not created.
  int Lookup(std::string_view ch);

 protected:
  // Renders `ch` into `slot`'s band and stores its width and height.
  virtual void RenderGlyph(GlyphSlot& slot, std::string_view ch);
  // Rows of a slot's band that are painted: the glyph's cell.
  virtual int32_t PaintedHeight(const GlyphSlot& slot) const;

  std::unique_ptr<platform::FontFace> face_;
  int32_t size_ = 0;
  int32_t shadowOffset_ = 0;
  int32_t bandHeight_ = 0;
  CImage glyphImage_;
  std::array<GlyphSlot, kSlotCount> slots_{};
  std::array<uint8_t, kSlotCount> lru_{};  // slot indices, least recently used first
  uint64_t renderCount_ = 0;

 private:
  // Opens the face and lays out the glyph image; shared by both kinds.
  virtual int Build(std::string_view faceName, bool italic, bool bold);
};

class CSmoothTextFont : public CTextFont {
 public:
  CSmoothTextFont();
  ~CSmoothTextFont() override;

  void Release() override;
  Size Measure(std::string_view ch) override;

  int32_t scratchWidth() const { return scratchWidth_; }
  int32_t scratchHeight() const { return scratchHeight_; }

  // Averages 2 x 2 blocks of a double-size monochrome rendering: the output
  // pixel (x, y) is the sum of s(2x, 2y), s(2x+1, 2y), s(2x, 2y+1),
  // s(2x+1, 2y+1) shifted right by 2. Pixels outside the source read as 0 and
  // nothing is written outside the destination.
  static void Downsample(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcPitch,
                         uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height);

 protected:
  void RenderGlyph(GlyphSlot& slot, std::string_view ch) override;
  // The whole band: the rows below the cell keep the descenders that reach
  // under it (Latin "g", "j", "y" of proportional faces), and stay empty
  // for glyphs that end inside their cell.
  int32_t PaintedHeight(const GlyphSlot& slot) const override;

 private:
  int Build(std::string_view faceName, bool italic, bool bold) override;
  int32_t scratchWidth_ = 0;
  int32_t scratchHeight_ = 0;
  std::unique_ptr<uint8_t[]> scratchBits_;
};

// The four font slots of the scenario. Each slot owns its font; a slot is
// empty at start and after DeleteAll.
class CFontSlots {
 public:
  static constexpr int kCount = 4;
  // The font in slot `n`, or null for an empty slot or a number outside 0 to 3.
  CTextFont* Get(int32_t n) const;
  // Deletes the slot's font and stores `font` (which may be null).
  void Replace(int32_t n, std::unique_ptr<CTextFont> font);
  void DeleteAll();

 private:
  std::array<std::unique_ptr<CTextFont>, kCount> fonts_;
};

}  // namespace velka
