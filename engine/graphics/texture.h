#pragma once
// CTexture: one device texture in the run's texture format (A8R8G8B8 or
// A4R4G4B4, chosen by CDisplay) and the processor-side pixel work on it:
// fills, image copies and blends, raw 24- and 32-bit frames and coverage-mapped colour.
// Every pixel operation locks the whole texture for its duration (which also
// holds the device lock, so a movie frame written on the decoder thread never
// meets a frame being composed).
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/image/geometry.h"
#include "platform/render/device.h"

namespace velka {

class CDisplay;
class CImage;

class CTexture {
 public:
  CTexture() = default;
  ~CTexture() { Release(); }
  CTexture(const CTexture&) = delete;
  CTexture& operator=(const CTexture&) = delete;
  CTexture(CTexture&& other) noexcept;
  CTexture& operator=(CTexture&& other) noexcept;

  // --- fields ---
  std::shared_ptr<render::Texture> texture;  // null when empty
  int32_t width = 0;
  int32_t height = 0;

  // Creates a width x height texture (one level) in the display's texture
  // format and fills it with 0xFFFFFFFF. The size is stored even when creation
  // fails. Returns the device's result.
  render::Result Create(CDisplay& display, int32_t w, int32_t h);
  void Release();
  bool Empty() const { return texture == nullptr; }
  render::Format Format() const;

  // Paints `rect` (clipped to the texture; null = everything) with `colour`
  // 0xAARRGGBB; without replaceAlpha every texel keeps its alpha.
  void Fill(uint32_t colour, bool replaceAlpha, const Rect* rect);
  // Copies src (a rectangle of the image) to dest. GT_ARGB and GT_RGB only.
  void CopyFromImage(const CImage& image, const Rect& src, Point dest);
  // As CopyFromImage with red, green and blue XORed with `value`.
  void CopyFromImageXor(const CImage& image, const Rect& src, Point dest, uint8_t value);
  // Source-over blend of a GT_ARGB image; GT_RGB copies.
  void BlendFromImage(const CImage& image, const Rect& src, Point dest);
  // Copies from a block of 24-bit B, G, R pixels of srcWidth x srcHeight with
  // `pitch` bytes a row; every texel gets alpha 255.
  void CopyFromRaw24(const uint8_t* pixels, int32_t srcWidth, int32_t srcHeight, int32_t pitch,
                     const Rect& src, Point dest);
  // As CopyFromRaw24 from 32-bit B, G, R, X pixels (little-endian 0xXXRRGGBB
  // words, the 32-bit texel layout); every texel gets alpha 255.
  void CopyFromRaw32(const uint8_t* pixels, int32_t srcWidth, int32_t srcHeight, int32_t pitch,
                     const Rect& src, Point dest);
  // Has `write` fill the top-left w x h texels of an A8R8G8B8 texture in
  // place, given the first row and the bytes between rows, under the lock.
  // False (nothing called) for another format or a larger area.
  bool WriteRows32(int32_t w, int32_t h, const std::function<void(uint8_t* rows, int32_t pitch)>& write);
  // Paints `colour` through the GT_ALPHA coverage image from srcPoint over a
  // w x h area at dest; `mode` 0..4 chooses how the texel's alpha changes.
  void FillAlpha(uint32_t colour, const CImage& coverage, Point srcPoint, Point dest, int32_t w, int32_t h,
                 int mode);

 private:
  // CopyFromRaw24 / CopyFromRaw32 by pixel size (3 or 4 bytes).
  void CopyFromRaw(const uint8_t* pixels, int32_t srcWidth, int32_t srcHeight, int32_t pitch, const Rect& src,
                   Point dest, int bytesPerPixel);
  CDisplay* display_ = nullptr;
};

}  // namespace velka
