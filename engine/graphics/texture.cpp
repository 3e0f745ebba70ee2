// Processor-side pixel work on textures. Each operation exists for both
// texture formats: A8R8G8B8 texels are 0xAARRGGBB words, A4R4G4B4 texels keep
// the top four bits of every channel. Divisions by 255 and 65025 truncate.
#include "engine/graphics/texture.h"

#include <algorithm>
#include <cstring>

#include "engine/core/byte_io.h"
#include "engine/core/log.h"
#include "engine/graphics/display.h"
#include "engine/image/image.h"
#include "platform/render/kernels.h"

namespace velka {

using render::Format;

namespace {

// Keeps the top four bits of each channel and packs them as alpha, red, green, blue nibbles; for
// example a 0xFF, r 0x80, g 0x40, b 0x0F gives 0xF840, because the low nibble of blue is dropped.
inline uint16_t To4444(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint16_t>((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
}
// Splits a 0xAARRGGBB word into its four channels before packing, so 0xFFFFFFFF becomes 0xFFFF.
inline uint16_t To4444(uint32_t argb) {
  return To4444(argb >> 24, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

// A locked texture: the lock (and the device lock with it) is held for the
// object's lifetime.
class TexelLock {
 public:
  // On a null texture or a failed lock, bits_ stays null. The object then tests false and the
  // destructor does not unlock, so every caller checks it before using Row32 or Row16.
  explicit TexelLock(render::Texture* t) : texture_(t) {
    render::LockedRect lr;
    if (t && !render::Failed(t->LockRect(lr))) {
      bits_ = static_cast<uint8_t*>(lr.bits);
      pitch_ = lr.pitch;
    }
  }
  // Unlocks only a lock that succeeded, so a failed LockRect is never paired with an UnlockRect.
  ~TexelLock() {
    if (bits_) texture_->UnlockRect();
  }
  TexelLock(const TexelLock&) = delete;
  TexelLock& operator=(const TexelLock&) = delete;
  explicit operator bool() const { return bits_ != nullptr; }
  // Rows are reached through the locked pitch, not the width, since the driver's pitch may be
  // wider than the texels. There is no bounds check: callers keep y inside the clipped area.
  uint32_t* Row32(int y) const {
    return reinterpret_cast<uint32_t*>(bits_ + static_cast<size_t>(y) * pitch_);
  }
  uint16_t* Row16(int y) const {
    return reinterpret_cast<uint16_t*>(bits_ + static_cast<size_t>(y) * pitch_);
  }

 private:
  render::Texture* texture_;
  uint8_t* bits_ = nullptr;
  int pitch_ = 0;
};

// The area a copy touches: `w` x `h` pixels from (sx, sy) in the source to
// (dx, dy) in the texture. Empty when w or h is not positive.
struct CopyArea {
  // The source corner, the destination corner and the size, already clipped so that every texel
  // addressed lies inside both surfaces.
  int32_t sx, sy, dx, dy, w, h;
  bool Empty() const { return w <= 0 || h <= 0; }
};

// The copy size: the least of the source rectangle, what is left of the
// source from the rectangle's corner, and what is left of the texture from
// the destination. A corner before the start of either surface would address
// memory outside it: the cut part is skipped on both sides.
CopyArea ComputeCopy(const Rect& src, Point dest, int32_t srcW, int32_t srcH, int32_t texW, int32_t texH) {
  // The cut is the same on both sides, so source and destination stay aligned. Example: src
  // {-3,0,7,5}, dest (2,-1), source 8x8, texture 6x4 gives cutX 3 and cutY 1. That yields w 7, h 4
  // and corners (0,1) to (5,0), then w = min(7, 8, 6-5) = 1, h = min(4, 7, 4) = 4. The 64-bit sums
  // keep extreme negative corners from overflowing.
  CopyArea a{src.left, src.top, dest.x, dest.y, src.Width(), src.Height()};
  int64_t cutX = std::max<int64_t>({0, -int64_t{a.sx}, -int64_t{a.dx}});
  int64_t cutY = std::max<int64_t>({0, -int64_t{a.sy}, -int64_t{a.dy}});
  int64_t w = int64_t{a.w} - cutX, h = int64_t{a.h} - cutY;
  int64_t sx = a.sx + cutX, sy = a.sy + cutY, dx = a.dx + cutX, dy = a.dy + cutY;
  w = std::min({w, int64_t{srcW} - sx, int64_t{texW} - dx});
  h = std::min({h, int64_t{srcH} - sy, int64_t{texH} - dy});
  // An area clipped away entirely comes back as all zeros, which Empty reports.
  if (w <= 0 || h <= 0) return CopyArea{0, 0, 0, 0, 0, 0};
  return CopyArea{static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(dx),
                  static_cast<int32_t>(dy), static_cast<int32_t>(w),  static_cast<int32_t>(h)};
}

}  // namespace

// The moved-from object keeps no size, so its Fill and copy calls see no area. display_ is shared,
// not cleared.
CTexture::CTexture(CTexture&& other) noexcept
    : texture(std::move(other.texture)), width(other.width), height(other.height), display_(other.display_) {
  other.width = other.height = 0;
}

// The self-move check matters: Release would otherwise drop the texture before it is moved.
CTexture& CTexture::operator=(CTexture&& other) noexcept {
  if (this != &other) {
    Release();
    texture = std::move(other.texture);
    width = other.width;
    height = other.height;
    display_ = other.display_;
    other.width = other.height = 0;
  }
  return *this;
}

// Unknown when no texture exists, so the A4R4G4B4 tests fail and such calls take the 32-bit path
// only after their own texture check.
render::Format CTexture::Format() const { return texture ? texture->GetFormat() : Format::Unknown; }

// The size and display are stored before any check, so a failed Create leaves them set with no
// texture. Each pixel method tests texture first for that reason.
render::Result CTexture::Create(CDisplay& display, int32_t w, int32_t h) {
  width = w;
  height = h;
  display_ = &display;
  texture.reset();
  if (!display.device) return render::kErrInvalidCall;
  if (w <= 0 || h <= 0) return render::kErrInvalidCall;
  render::Result r = display.device->CreateTexture(static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1, 0,
                                                   display.textureFormat, render::Pool::Managed, texture);
  if (render::Failed(r)) return r;
  // A new texture starts opaque white, alpha included.
  Fill(0xFFFFFFFFu, true, nullptr);
  return r;
}

void CTexture::Release() {
  texture.reset();
  width = height = 0;
}

// A null rect means the whole texture. A given rect is clamped to the texture and does nothing
// when the clamp leaves it empty.
void CTexture::Fill(uint32_t colour, bool replaceAlpha, const Rect* rect) {
  if (!texture) return;
  Rect r{0, 0, width, height};
  if (rect) {
    r = Rect{std::max(rect->left, 0), std::max(rect->top, 0), std::min(rect->right, width),
             std::min(rect->bottom, height)};
    if (r.IsEmpty()) return;
  }
  TexelLock lock(texture.get());
  if (!lock) return;
  // The colour is packed once. Without replaceAlpha, the 0xF000 nibble, the existing alpha, is
  // kept and only colour nibbles change.
  if (Format() == Format::A4R4G4B4) {
    const uint16_t c = To4444(colour);
    for (int y = r.top; y < r.bottom; ++y) {
      uint16_t* row = lock.Row16(y);
      if (replaceAlpha)
        std::fill(row + r.left, row + r.right, c);
      else
        for (int x = r.left; x < r.right; ++x)
          row[x] = static_cast<uint16_t>((row[x] & 0xF000) | (c & 0x0FFF));
    }
  } else {
    for (int y = r.top; y < r.bottom; ++y) {
      uint32_t* row = lock.Row32(y);
      if (replaceAlpha)
        std::fill(row + r.left, row + r.right, colour);
      else
        for (int x = r.left; x < r.right; ++x) row[x] = (row[x] & 0xFF000000u) | (colour & 0x00FFFFFFu);
    }
  }
}

namespace {

// The two image copies share everything but the XOR value (0 for a plain copy).
void CopyImage(CTexture& t, CDisplay* display, const CImage& image, const Rect& src, Point dest, uint8_t x) {
  // GT_ALPHA sources are reported as not implemented and logged. Kinds other than GT_ARGB and
  // GT_RGB are ignored without a report.
  if (!t.texture || !image.pixels) return;
  CopyArea a = ComputeCopy(src, dest, image.width, image.height, t.width, t.height);
  if (a.Empty()) return;
  const bool is16 = t.Format() == Format::A4R4G4B4;
  if (image.kind == GT_ALPHA) {
    if (display) display->ReportNotImplemented();
    LogDiag(is16 ? "CopyAlphaTo16" : "CopyAlphaTo32");
    return;
  }
  if (image.kind != GT_ARGB && image.kind != GT_RGB) return;
  TexelLock lock(t.texture.get());
  if (!lock) return;
  const int bpp = image.kind == GT_ARGB ? 4 : 3;
  // The XOR byte repeated over blue, green and red, leaving the alpha byte alone; x = 0x20 gives
  // 0x202020.
  const uint32_t mask = x * 0x010101u;
  for (int y = 0; y < a.h; ++y) {
    const uint8_t* s =
        image.pixels + static_cast<size_t>(a.sy + y) * image.pitch + static_cast<size_t>(a.sx) * bpp;
    if (is16) {
      uint16_t* d = lock.Row16(a.dy + y) + a.dx;
      for (int i = 0; i < a.w; ++i, s += bpp) {
        // Three-byte pixels have no alpha and count as opaque. In 16-bit texels, the XOR acts on
        // the full byte before its low nibble is dropped.
        uint32_t alpha = bpp == 4 ? s[3] : 255;
        d[i] = To4444(alpha, s[2] ^ x, s[1] ^ x, s[0] ^ x);
      }
    } else {
      uint32_t* d = lock.Row32(a.dy + y) + a.dx;
      if (bpp == 4 && x == 0) {
        // The image stores b, g, r, a bytes, the same order the texel word holds, so a plain copy
        // is a row copy.
        std::memcpy(d, s, static_cast<size_t>(a.w) * 4);
      } else if (bpp == 4) {
        for (int i = 0; i < a.w; ++i, s += 4) {
          uint32_t p;
          std::memcpy(&p, s, 4);
          d[i] = p ^ mask;
        }
      } else {
        for (int i = 0; i < a.w; ++i, s += 3)
          d[i] = (0xFF000000u | uint32_t{s[2]} << 16 | uint32_t{s[1]} << 8 | s[0]) ^ mask;
      }
    }
  }
}

}  // namespace

void CTexture::CopyFromImage(const CImage& image, const Rect& src, Point dest) {
  CopyImage(*this, display_, image, src, dest, 0);
}

void CTexture::CopyFromImageXor(const CImage& image, const Rect& src, Point dest, uint8_t value) {
  CopyImage(*this, display_, image, src, dest, value);
}

void CTexture::BlendFromImage(const CImage& image, const Rect& src, Point dest) {
  if (!texture || !image.pixels) return;
  // GT_RGB has no alpha to blend with, so it is copied as opaque.
  if (image.kind == GT_RGB) return CopyFromImage(image, src, dest);
  if (image.kind != GT_ARGB) return;
  CopyArea a = ComputeCopy(src, dest, image.width, image.height, width, height);
  if (a.Empty()) return;
  TexelLock lock(texture.get());
  if (!lock) return;
  const bool is16 = Format() == Format::A4R4G4B4;
  for (int y = 0; y < a.h; ++y) {
    const uint8_t* s =
        image.pixels + static_cast<size_t>(a.sy + y) * image.pitch + static_cast<size_t>(a.sx) * 4;
    for (int i = 0; i < a.w; ++i, s += 4) {
      // Source-over blending. Example: destination 100, source 200, alpha 128 gives (100*127 +
      // 200*128)/255 = 150. Alpha rises from 0 to 0 + 255*128/255 = 128.
      const uint32_t sa = s[3], inv = 255 - sa;
      uint32_t dc[4];  // b, g, r, a
      if (is16) {
        uint16_t p = lock.Row16(a.dy + y)[a.dx + i];
        // 16-bit channels are widened by a shift, so nibble 0xF reads as 0xF0, not 0xFF.
        dc[0] = (p & 0xF) << 4, dc[1] = ((p >> 4) & 0xF) << 4, dc[2] = ((p >> 8) & 0xF) << 4,
        dc[3] = ((p >> 12) & 0xF) << 4;
      } else {
        uint32_t p = lock.Row32(a.dy + y)[a.dx + i];
        dc[0] = p & 0xFF, dc[1] = (p >> 8) & 0xFF, dc[2] = (p >> 16) & 0xFF, dc[3] = p >> 24;
      }
      uint32_t out[4];
      for (int c = 0; c < 3; ++c) out[c] = std::min<uint32_t>(255, (dc[c] * inv + s[c] * sa) / 255);
      out[3] = std::min<uint32_t>(255, dc[3] + (255 - dc[3]) * sa / 255);
      if (is16)
        lock.Row16(a.dy + y)[a.dx + i] = To4444(out[3], out[2], out[1], out[0]);
      else
        lock.Row32(a.dy + y)[a.dx + i] = out[3] << 24 | out[2] << 16 | out[1] << 8 | out[0];
    }
  }
}

void CTexture::CopyFromRaw(const uint8_t* pixels, int32_t srcWidth, int32_t srcHeight, int32_t pitch,
                           const Rect& src, Point dest, int bytesPerPixel) {
  // A pixel size of 3 uses the 24-bit row kernel and any other size the 32-bit one. In 16-bit
  // texels, only the first three bytes are read and alpha is forced to 255.
  if (!texture || !pixels) return;
  CopyArea a = ComputeCopy(src, dest, srcWidth, srcHeight, width, height);
  if (a.Empty()) return;
  TexelLock lock(texture.get());
  if (!lock) return;
  const bool is16 = Format() == Format::A4R4G4B4;
  for (int y = 0; y < a.h; ++y) {
    const uint8_t* s =
        pixels + static_cast<ptrdiff_t>(a.sy + y) * pitch + static_cast<ptrdiff_t>(a.sx) * bytesPerPixel;
    if (is16) {
      uint16_t* d = lock.Row16(a.dy + y) + a.dx;
      for (int i = 0; i < a.w; ++i, s += bytesPerPixel) d[i] = To4444(255, s[2], s[1], s[0]);
    } else if (bytesPerPixel == 3) {
      render::detail::Bgr24ToArgbRow(lock.Row32(a.dy + y) + a.dx, s, a.w);
    } else {
      render::detail::OpaqueRow(lock.Row32(a.dy + y) + a.dx, s, a.w);
    }
  }
}

void CTexture::CopyFromRaw24(const uint8_t* pixels, int32_t srcWidth, int32_t srcHeight, int32_t pitch,
                             const Rect& src, Point dest) {
  CopyFromRaw(pixels, srcWidth, srcHeight, pitch, src, dest, 3);
}

void CTexture::CopyFromRaw32(const uint8_t* pixels, int32_t srcWidth, int32_t srcHeight, int32_t pitch,
                             const Rect& src, Point dest) {
  CopyFromRaw(pixels, srcWidth, srcHeight, pitch, src, dest, 4);
}

// w and h are only checked against the texture size. The callback gets the locked base and pitch
// and must itself stay inside w x h rows.
bool CTexture::WriteRows32(int32_t w, int32_t h, const std::function<void(uint8_t*, int32_t)>& write) {
  if (!texture || Format() != Format::A8R8G8B8 || w > width || h > height) return false;
  render::LockedRect lr;
  if (render::Failed(texture->LockRect(lr))) return false;
  write(static_cast<uint8_t*>(lr.bits), lr.pitch);
  texture->UnlockRect();
  return true;
}

void CTexture::FillAlpha(uint32_t colour, const CImage& coverage, Point srcPoint, Point dest, int32_t w,
                         int32_t h, int mode) {
  if (!texture) return;
  const bool is16 = Format() == Format::A4R4G4B4;
  // Only the right and bottom edges are cut here. Negative corners and the coverage image's extent
  // are left to ComputeCopy below.
  w = std::min(w, width - dest.x);
  h = std::min(h, height - dest.y);
  if (w <= 0 || h <= 0) return;
  if (coverage.kind == GT_ARGB || coverage.kind == GT_RGB) {
    if (display_) display_->ReportNotImplemented();
    LogDiag("CTexture::FillAlpha %s %s", coverage.kind == GT_ARGB ? "GT_ARGB" : "GT_RGB",
            is16 ? "D3DFMT_A4R4G4B4" : "D3DFMT_A8R8G8B8");
    return;
  }
  if (coverage.kind != GT_ALPHA || !coverage.pixels) return;
  if (mode < 0 || mode > 4) {
    LogDiag(is16 ? "CTexture::FillAlphaTo16 NotSupport" : "CTexture::FillAlphaTo32 NotSupport");
    return;
  }
  // Neither corner may lie before the start of its surface, nor the area
  // reach past the coverage image.
  CopyArea a = ComputeCopy(Rect{srcPoint.x, srcPoint.y, srcPoint.x + w, srcPoint.y + h}, dest, coverage.width,
                           coverage.height, width, height);
  if (a.Empty()) return;
  TexelLock lock(texture.get());
  if (!lock) return;

  const uint32_t ca = colour >> 24, c16 = (colour >> 16) & 0xFF, c8 = (colour >> 8) & 0xFF,
                 c0 = colour & 0xFF;
  // Which colour byte each texel channel (b, g, r) takes: the two formats
  // differ in red and blue.
  const uint32_t src[3] = {is16 ? c0 : c16, c8, is16 ? c16 : c0};
  for (int y = 0; y < a.h; ++y) {
    const uint8_t* k = coverage.pixels + static_cast<size_t>(a.sy + y) * coverage.pitch + a.sx;
    for (int i = 0; i < a.w; ++i) {
      // wgt runs from 0 to 65025 and s is its alpha share on a 0 to 255 scale. Colour alpha 255
      // over coverage 128 gives wgt 32640 and s 128, so a channel of 255 over 0 becomes
      // 255*32640/65025 = 128.
      const uint32_t wgt = ca * k[i], inv = 65025 - wgt, s = wgt / 255;
      uint32_t dc[4];
      if (is16) {
        uint16_t p = lock.Row16(a.dy + y)[a.dx + i];
        dc[0] = (p & 0xF) << 4, dc[1] = ((p >> 4) & 0xF) << 4, dc[2] = ((p >> 8) & 0xF) << 4,
        dc[3] = ((p >> 12) & 0xF) << 4;
      } else {
        uint32_t p = lock.Row32(a.dy + y)[a.dx + i];
        dc[0] = p & 0xFF, dc[1] = (p >> 8) & 0xFF, dc[2] = (p >> 16) & 0xFF, dc[3] = p >> 24;
      }
      uint32_t out[4];
      for (int c = 0; c < 3; ++c) out[c] = (src[c] * wgt + dc[c] * inv) / 65025;
      const uint32_t d = dc[3];
      // Alpha modes: 0 keeps the destination, 1 takes s, 2 averages, 3 adds and saturates, 4
      // blends source-over. Mode 4 with d 0 and the weight above gives 128.
      switch (mode) {
        case 0:
          out[3] = d;
          break;
        case 1:
          out[3] = s;
          break;
        case 2:
          out[3] = (d + s) / 2;
          break;
        case 3:
          out[3] = std::min<uint32_t>(255, d + s);
          break;
        default:
          out[3] = std::min<uint32_t>(255, d + (255 - d) * wgt / 65025);
          break;
      }
      if (is16)
        lock.Row16(a.dy + y)[a.dx + i] = To4444(out[3], out[2], out[1], out[0]);
      else
        lock.Row32(a.dy + y)[a.dx + i] = out[3] << 24 | out[2] << 16 | out[1] << 8 | out[0];
    }
  }
}

}  // namespace velka
