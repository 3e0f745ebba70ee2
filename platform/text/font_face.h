#pragma once
// The font service: a face chosen through fontconfig and rasterised by
// FreeType with the metrics of the old bitmap-font service the engine was
// written for. The em height is the requested pixel size; a character drawn at
// (x, y) has the top of its cell at y and its baseline at y + ascent; the
// extent of a text is the sum of its advances by the cell height. Glyphs are
// rendered monochrome: every pixel is 0 or 255.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velka::platform {

struct TextExtent {
  int32_t cx = 0;
  int32_t cy = 0;
};

// An 8-bit grey bitmap owned by the caller, rows top to bottom.
struct GreyBitmap {
  uint8_t* bits = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;
};

// A clip rectangle in bitmap coordinates; right and bottom exclusive.
struct ClipRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

class FontFace {
 public:
  // Opens the face that best matches `faceNameCp932` for Japanese text, at an
  // em height of `pixelSize` pixels (1 to kMaxPixelSize). A name that matches
  // no Japanese font falls back to the installed Japanese Gothic face. Returns
  // nullptr when no usable font exists or the size is out of range.
  static std::unique_ptr<FontFace> Open(std::string_view faceNameCp932, int32_t pixelSize, bool bold,
                                        bool italic);
  // The largest em height FreeType renders (it clamps larger requests).
  static constexpr int32_t kMaxPixelSize = 0xFFFF;

  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  // The extent of a CP932 text: the sum of its characters' advances by the
  // cell height.
  TextExtent Measure(std::string_view cp932);

  // Draws a CP932 text white on black with an opaque background: the cells of
  // the characters are first filled with 0, then the glyph pixels become 255.
  // The top of the cells is at y. Nothing is written outside `clip` (itself
  // limited to the bitmap). Returns the text's extent.
  TextExtent Draw(GreyBitmap& dst, int32_t x, int32_t y, std::string_view cp932, const ClipRect& clip);

  int32_t PixelSize() const { return size_; }
  int32_t Ascent() const { return ascent_; }
  int32_t CellHeight() const { return cellHeight_; }
  // The family fontconfig chose (UTF-8), for logs and tests.
  const std::string& Family() const { return family_; }

 private:
  struct Impl;
  FontFace() = default;

  struct CharInfo {
    uint32_t glyphIndex = 0;
    int32_t advance = 0;
  };
  const CharInfo& Lookup(uint16_t code);
  void DrawChar(GreyBitmap& dst, int32_t x, int32_t y, const CharInfo& info, const ClipRect& clip);

  std::unique_ptr<Impl> impl_;
  int32_t size_ = 0;
  int32_t ascent_ = 0;
  int32_t cellHeight_ = 0;
  bool bold_ = false;
  bool italic_ = false;
  std::string family_;
  std::unordered_map<uint16_t, CharInfo> chars_;
};

// The code of the character at the start of a CP932 text (first byte | second
// byte << 8 for a double-byte character) and its length in bytes (0 for an
// empty text). A lead byte at the very end counts as a single byte.
struct SjisChar {
  uint16_t code = 0;
  size_t length = 0;
};
SjisChar NextSjisChar(std::string_view cp932);

}  // namespace velka::platform
