#include "engine/graphics/font.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "engine/graphics/window.h"
#include "platform/text/font_face.h"

namespace velka {
namespace {

int32_t AddClamped(int32_t a, int64_t b) {
  int64_t r = int64_t{a} + b;
  return static_cast<int32_t>(
      std::clamp<int64_t>(r, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The text up to its end or its first zero byte.
std::string_view UpToZero(std::string_view text) {
  size_t z = text.find('\0');
  return z == std::string_view::npos ? text : text.substr(0, z);
}

}  // namespace

// --- CTextFont ---

CTextFont::CTextFont() {
  for (int i = 0; i < kSlotCount; ++i) lru_[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
}

CTextFont::~CTextFont() { CTextFont::Release(); }

int CTextFont::Create(std::string_view faceName, int32_t size, int32_t shadowOffset, bool italic, bool bold) {
  Release();
  size_ = size;
  shadowOffset_ = shadowOffset;
  // Any size the font service renders; the glyph image's own limit (see
  // font.h) refuses the sizes whose cache would not fit in memory.
  int r =
      (size >= 1 && size <= platform::FontFace::kMaxPixelSize) ? Build(faceName, italic, bold) : kFontFailed;
  if (r != kOk) Release();
  return r;
}

int CTextFont::Build(std::string_view faceName, bool italic, bool bold) {
  face_ = platform::FontFace::Open(faceName, size_, bold, italic);
  if (!face_) return kFontFailed;
  // The bitmap the glyphs are rendered into is the glyph image itself: rows of
  // a multiple of 4 bytes plus 4, one band of `size` rows per slot.
  int32_t width = (size_ + 3) / 4 * 4 + 4;
  int32_t height = size_ * kSlotCount;
  if (!glyphImage_.CreateBlank(width, height, GT_ALPHA)) return kBitmapFailed;
  bandHeight_ = size_;
  for (int i = 0; i < kSlotCount; ++i) slots_[static_cast<size_t>(i)].row = i * bandHeight_;
  return kOk;
}

void CTextFont::Release() {
  face_.reset();
  glyphImage_.Clear();
  bandHeight_ = 0;
  for (GlyphSlot& s : slots_) s.code = 0;
}

Size CTextFont::Measure(std::string_view ch) {
  if (!face_) return {};
  platform::TextExtent e = face_->Measure(ch);
  return {e.cx, e.cy};
}

void CTextFont::RenderGlyph(GlyphSlot& slot, std::string_view ch) {
  platform::GreyBitmap bitmap{glyphImage_.pixels, glyphImage_.width, glyphImage_.height, glyphImage_.pitch};
  // Each glyph stays inside its own band, so no slot can spoil its neighbours.
  platform::ClipRect band{0, slot.row, glyphImage_.width, slot.row + bandHeight_};
  platform::TextExtent e = face_->Draw(bitmap, 0, slot.row, ch, band);
  slot.width = e.cx;
  slot.height = e.cy;
}

int32_t CTextFont::PaintedHeight(const GlyphSlot& slot) const { return std::min(slot.height, bandHeight_); }

int CTextFont::Lookup(std::string_view ch) {
  if (!face_ || ch.empty()) return -1;
  platform::SjisChar c = platform::NextSjisChar(ch);
  ch = ch.substr(0, c.length);
  int pos = 0;
  while (pos < kSlotCount && slots_[lru_[static_cast<size_t>(pos)]].code != c.code) ++pos;
  if (pos == kSlotCount) {
    pos = 0;  // the least recently used slot
    GlyphSlot& slot = slots_[lru_[0]];
    RenderGlyph(slot, ch);
    slot.code = c.code;
    ++renderCount_;
  }
  uint8_t index = lru_[static_cast<size_t>(pos)];
  std::rotate(lru_.begin() + pos, lru_.begin() + pos + 1, lru_.end());
  return index;
}

void CTextFont::DrawWith(Point& pen, uint32_t colour, uint32_t shadowColour, std::string_view text,
                         const GlyphPainter& paint) {
  if (!face_) return;
  text = UpToZero(text);
  std::array<int, kBatchSize> batch{};
  while (!text.empty()) {
    // A batch never holds more characters than the cache has slots, so its
    // glyphs are all still cached when it is painted.
    int n = 0;
    while (n < kBatchSize && !text.empty()) {
      platform::SjisChar c = platform::NextSjisChar(text);
      batch[static_cast<size_t>(n++)] = Lookup(text.substr(0, c.length));
      text.remove_prefix(c.length);
    }
    for (int i = 0; i < n; ++i) {
      const GlyphSlot& slot = slots_[static_cast<size_t>(batch[static_cast<size_t>(i)])];
      Rect src{0, slot.row, std::min(slot.width, glyphImage_.width), slot.row + PaintedHeight(slot)};
      if (!src.IsEmpty()) {
        if (shadowOffset_ != 0)
          paint(shadowColour, glyphImage_, src,
                Point{AddClamped(pen.x, shadowOffset_), AddClamped(pen.y, shadowOffset_)});
        paint(colour, glyphImage_, src, pen);
      }
      pen.x = AddClamped(pen.x, slot.width);
    }
  }
}

void CTextFont::DrawToWindow(CWindow& layer, Point& pen, uint32_t colour, uint32_t shadowColour,
                             std::string_view text) {
  DrawWith(pen, colour, shadowColour, text,
           [&layer](uint32_t c, const CImage& glyphs, const Rect& src, Point dest) {
             layer.FillAlpha(c, glyphs, src, dest, 4);
           });
}

void CTextFont::DrawToImage(CImage& image, Point& pen, uint32_t colour, uint32_t shadowColour,
                            std::string_view text) {
  if (image.kind != GT_RGB || !image.pixels) return;
  DrawWith(pen, colour, shadowColour, text,
           [&image](uint32_t c, const CImage& glyphs, const Rect& src, Point dest) {
             // The copy is limited to the image on every side: a pen left of or
             // above the image cuts the glyph instead of writing outside.
             int64_t l = std::max<int64_t>(dest.x, 0), t = std::max<int64_t>(dest.y, 0);
             int64_t r = std::min<int64_t>(int64_t{dest.x} + src.Width(), image.width);
             int64_t b = std::min<int64_t>(int64_t{dest.y} + src.Height(), image.height);
             if (l >= r || t >= b) return;
             Rect mask{
                 static_cast<int32_t>(src.left + (l - dest.x)), static_cast<int32_t>(src.top + (t - dest.y)),
                 static_cast<int32_t>(src.left + (r - dest.x)), static_cast<int32_t>(src.top + (b - dest.y))};
             image.TintWithMask(c, glyphs, mask, Point{static_cast<int32_t>(l), static_cast<int32_t>(t)});
           });
}

// --- CSmoothTextFont ---

CSmoothTextFont::CSmoothTextFont() = default;

CSmoothTextFont::~CSmoothTextFont() { CSmoothTextFont::Release(); }

int CSmoothTextFont::Build(std::string_view faceName, bool italic, bool bold) {
  // Rendered at twice the size.
  if (size_ > platform::FontFace::kMaxPixelSize / 2) return kFontFailed;
  face_ = platform::FontFace::Open(faceName, 2 * size_, bold, italic);
  if (!face_) return kFontFailed;
  // The glyph image, one band of size + 4 rows per slot, comes first: it is
  // the larger buffer, so a size whose cache cannot fit is refused before the
  // scratch bitmap is allocated.
  bandHeight_ = size_ + 4;
  if (!glyphImage_.CreateBlank(size_ + 4, bandHeight_ * kSlotCount, GT_ALPHA)) return kGlyphImageFailed;
  // A scratch bitmap for one double-size glyph.
  scratchWidth_ = (2 * size_ + 7) / 4 * 4 + 8;
  scratchHeight_ = 2 * size_ + 4;
  scratchBits_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(scratchWidth_) * scratchHeight_]);
  if (!scratchBits_) return kBitmapFailed;
  for (int i = 0; i < kSlotCount; ++i) slots_[static_cast<size_t>(i)].row = i * bandHeight_;
  return kOk;
}

void CSmoothTextFont::Release() {
  CTextFont::Release();
  scratchBits_.reset();
  scratchWidth_ = scratchHeight_ = 0;
}

Size CSmoothTextFont::Measure(std::string_view ch) {
  if (!face_) return {};
  platform::TextExtent e = face_->Measure(ch);
  return {(e.cx + 1) / 2, (e.cy + 1) / 2};
}

void CSmoothTextFont::RenderGlyph(GlyphSlot& slot, std::string_view ch) {
  std::memset(scratchBits_.get(), 0, static_cast<size_t>(scratchWidth_) * scratchHeight_);
  platform::GreyBitmap scratch{scratchBits_.get(), scratchWidth_, scratchHeight_, scratchWidth_};
  platform::TextExtent e =
      face_->Draw(scratch, 0, 0, ch, platform::ClipRect{0, 0, scratchWidth_, scratchHeight_});
  slot.width = (e.cx + 1) / 2;
  slot.height = (e.cy + 1) / 2;
  // Every row of the band is written, so no part of an earlier glyph stays below this one.
  Downsample(scratchBits_.get(), scratchWidth_, scratchHeight_, scratchWidth_,
             glyphImage_.pixels + static_cast<ptrdiff_t>(slot.row) * glyphImage_.pitch, glyphImage_.pitch,
             std::min(slot.width, glyphImage_.width), bandHeight_);
}

int32_t CSmoothTextFont::PaintedHeight(const GlyphSlot&) const { return bandHeight_; }

void CSmoothTextFont::Downsample(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcPitch,
                                 uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height) {
  auto at = [&](int32_t x, int32_t y) -> int {
    return (x < srcWidth && y < srcHeight) ? src[static_cast<ptrdiff_t>(y) * srcPitch + x] : 0;
  };
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dstPitch;
    for (int32_t x = 0; x < width; ++x)
      out[x] = static_cast<uint8_t>(
          (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) >> 2);
  }
}

// --- the font slots ---

CTextFont* CFontSlots::Get(int32_t n) const {
  return (n >= 0 && n < kCount) ? fonts_[static_cast<size_t>(n)].get() : nullptr;
}

void CFontSlots::Replace(int32_t n, std::unique_ptr<CTextFont> font) {
  if (n < 0 || n >= kCount) return;
  fonts_[static_cast<size_t>(n)].reset();  // the old font goes first
  fonts_[static_cast<size_t>(n)] = std::move(font);
}

void CFontSlots::DeleteAll() {
  for (auto& f : fonts_) f.reset();
}

}  // namespace velka
