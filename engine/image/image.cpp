// CImage: loading GGP pictures, blank and attached images, and the few pixel
// operations the scenario and the text renderer use on processor-side images.
#include "engine/image/image.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>
#include <new>

#include "engine/core/error.h"
#include "engine/core/log.h"
#include "engine/core/start_trace.h"
#include "engine/core/string_table.h"
#include "engine/files/archive.h"
#include "engine/image/ggp_format.h"
#include "platform/render/device.h"

namespace velka {

namespace {

// Upper bounds that keep a damaged header from asking for absurd blocks.
constexpr uint32_t kMaxPngLength = 1u << 30;
constexpr uint32_t kMaxCellTableLength = 16u << 20;
// zlib's deflate cannot expand data by more than about 1032 to 1, so a stream
// of n bytes cannot hold more than this many bytes of pixels.
constexpr uint64_t kMaxInflateRatio = 1032;

struct PngReadState {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

void PngRead(png_structp png, png_bytep out, size_t count) {
  auto* st = static_cast<PngReadState*>(png_get_io_ptr(png));
  // Never copy beyond the block: a stream that wants more is broken.
  if (count > st->size - st->pos) png_error(png, "PNG data ends early");
  std::memcpy(out, st->data + st->pos, count);
  st->pos += count;
}

[[noreturn]] void PngError(png_structp png, png_const_charp msg) {
  LogDiag("%s\n", msg);
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp msg) { LogDiag("%s\n", msg); }

struct PngImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t kind = GT_ARGB;
  uint8_t* pixels = nullptr;  // new[]; owned by the caller on success
  png_bytep* rows = nullptr;  // new[]; freed by DecodePng
};

// Decodes the unscrambled PNG block. Returns 0, or 7 (read structure),
// 8 (info structure), 9 (palette), 11 (not an 8-bit truecolour image, or too
// large for its data) or 12 (the stream is corrupt). Only plain locals live in
// this frame, so the error handler may jump back into it.
int DecodePng(const uint8_t* data, size_t size, PngImage* out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (png == nullptr) return 7;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return 8;
  }
  PngReadState state{data, size, 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    delete[] out->rows;
    out->rows = nullptr;
    delete[] out->pixels;
    out->pixels = nullptr;
    return 12;
  }
  png_set_read_fn(png, &state, PngRead);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colourType = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &colourType, nullptr, nullptr, nullptr);
  png_set_bgr(png);

  int stage = 0;
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    stage = 9;
  } else if (depth != 8 || (colourType != PNG_COLOR_TYPE_RGB && colourType != PNG_COLOR_TYPE_RGB_ALPHA)) {
    LogDiag("PNG: only 8-bit truecolour images are supported (depth %d, colour type %d)\n", depth,
            colourType);
    stage = 11;
  } else {
    uint64_t bpp = (colourType & PNG_COLOR_MASK_ALPHA) ? 4 : 3;
    uint64_t bytes = uint64_t{w} * h * bpp;
    if (w == 0 || h == 0 || w > 0x7FFFFFF || h > 0x7FFFFFF || bytes > CImage::kMaxPixelBytes ||
        bytes > uint64_t{size} * kMaxInflateRatio + 4096) {
      LogDiag("PNG: %ux%u image does not fit its data\n", static_cast<unsigned>(w), static_cast<unsigned>(h));
      stage = 11;
    }
  }
  if (stage != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    return stage;
  }

  out->width = static_cast<int32_t>(w);
  out->height = static_cast<int32_t>(h);
  out->kind = (colourType & PNG_COLOR_MASK_ALPHA) ? GT_ARGB : GT_RGB;
  size_t pitch = size_t{w} * static_cast<size_t>(BytesPerPixel(out->kind));
  // png_read_image writes every byte of every row, so the block needs no zeroing.
  out->pixels = new (std::nothrow) uint8_t[pitch * h];
  out->rows = new (std::nothrow) png_bytep[h];
  if (out->pixels == nullptr || out->rows == nullptr) png_error(png, "out of memory");
  for (png_uint_32 y = 0; y < h; ++y) out->rows[y] = out->pixels + pitch * y;
  png_read_image(png, out->rows);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  delete[] out->rows;
  out->rows = nullptr;
  return 0;
}

// Reads an opened archive member.
class MemberSource final : public IByteSource {
 public:
  explicit MemberSource(CArchive& a) : a_(a) {}
  uint32_t Read(void* buffer, uint32_t count) override { return a_.Read(buffer, count); }
  uint32_t SeekTo(uint32_t offset) override { return a_.Seek(static_cast<int32_t>(offset), 0); }

 private:
  CArchive& a_;
};

// Clips a copy of a w x h area between two images: `src` in an image of
// srcW x srcH, `dst` (the destination rectangle) in one of dstW x dstH.
// Cuts on either side move the other side along. False when nothing is left.
bool ClipCopy(Point& src, Rect& dst, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH) {
  int64_t sx = src.x, sy = src.y;
  int64_t l = dst.left, t = dst.top, r = dst.right, b = dst.bottom;
  if (l < 0) {
    sx -= l;
    l = 0;
  }
  if (t < 0) {
    sy -= t;
    t = 0;
  }
  r = std::min<int64_t>(r, dstW);
  b = std::min<int64_t>(b, dstH);
  if (sx < 0) {
    l -= sx;
    sx = 0;
  }
  if (sy < 0) {
    t -= sy;
    sy = 0;
  }
  r = std::min<int64_t>(r, l + (srcW - sx));
  b = std::min<int64_t>(b, t + (srcH - sy));
  if (r <= l || b <= t) return false;
  src = Point{static_cast<int32_t>(sx), static_cast<int32_t>(sy)};
  dst = Rect{static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r),
             static_cast<int32_t>(b)};
  return true;
}

}  // namespace

CImage::~CImage() { Clear(); }

void CImage::Clear() {
  owned_.reset();
  pixels = nullptr;
  ownsPixels = false;
  name.clear();
  width = height = pitch = 0;
  cellCount = 0;
  cells.clear();
  cells.shrink_to_fit();
  hasCellTable = false;
}

bool CImage::CreateBlank(int32_t w, int32_t h, int32_t k) {
  Clear();
  int32_t bpp = BytesPerPixel(k);
  if (bpp == 0 || w < 0 || h < 0) return false;
  uint64_t bytes = uint64_t(w) * uint64_t(h) * uint64_t(bpp);
  if (bytes > kMaxPixelBytes) return false;
  if (bytes > 0) {
    owned_.reset(new (std::nothrow) uint8_t[bytes]());
    if (!owned_) return false;
  }
  pixels = owned_.get();
  ownsPixels = true;
  width = w;
  height = h;
  kind = k;
  pitch = w * bpp;
  return true;
}

bool CImage::Attach(uint8_t* buffer, int32_t w, int32_t h, int32_t k) {
  Clear();
  int32_t bpp = BytesPerPixel(k);
  if (bpp == 0 || w < 0 || h < 0) return false;
  pixels = buffer;
  ownsPixels = false;
  width = w;
  height = h;
  kind = k;
  pitch = w * bpp;
  return true;
}

bool CImage::GetCell(int32_t n, CellRecord& out) const {
  if (!hasCellTable) return false;
  if (n == 0) {
    out = CellRecord{0, 0, 0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height)};
    return true;
  }
  if (n < 1 || n > cellCount || static_cast<size_t>(n) >= cells.size()) return false;
  out = cells[static_cast<size_t>(n)];
  return true;
}

int CImage::DecodeGgp(IByteSource& in, bool cellTables) {
  Clear();
  std::array<uint8_t, ggp::kHeaderSize> bytes;
  if (in.Read(bytes.data(), ggp::kHeaderSize) < ggp::kHeaderSize) return 2;
  ggp::Header header;
  if (!ggp::ReadHeader(bytes, header)) return 3;
  const uint32_t pngLength = header.pngLength;

  // The block is filled by the read before anything looks at it, so it is not
  // zeroed: a bogus length then costs address space, not memory.
  std::unique_ptr<uint8_t[]> block;
  if (pngLength <= kMaxPngLength) block.reset(new (std::nothrow) uint8_t[pngLength ? pngLength : 1]);
  if (!block) return 4;
  if (in.SeekTo(header.pngOffset) != header.pngOffset || in.Read(block.get(), pngLength) < pngLength)
    return 5;

  ggp::Scramble(block.get(), pngLength, header.key.data());
  // A block shorter than the signature is not a PNG (and is not read past).
  if (pngLength < 8 || png_sig_cmp(block.get(), 0, 8) != 0) return 6;

  PngImage png;
  int stage = DecodePng(block.get(), pngLength, &png);
  block.reset();
  if (stage != 0) return stage;
  owned_.reset(png.pixels);
  pixels = png.pixels;
  ownsPixels = true;
  width = png.width;
  height = png.height;
  kind = png.kind;
  pitch = width * BytesPerPixel(kind);

  if (cellTables && (header.flags & ggp::kFlagCells) != 0) {
    uint32_t records = header.cellLength / ggp::kCellRecordSize;
    if (records > kMaxCellTableLength / ggp::kCellRecordSize) {
      Clear();
      return 10;
    }
    std::vector<uint8_t> raw(records * ggp::kCellRecordSize);
    // A short table keeps zero records at its end, as the zeroed block did.
    if (!raw.empty() && in.SeekTo(header.cellOffset) == header.cellOffset) {
      in.Read(raw.data(), static_cast<uint32_t>(raw.size()));
    }
    ByteReader r(raw);
    cells.resize(records);
    for (CellRecord& c : cells) c = ggp::ReadCellRecord(r);
    cellCount = static_cast<int32_t>(records) - 2;
    hasCellTable = true;
  }
  return 0;
}

bool CImage::LoadGgp(const std::string& memberName, const ImageSource& source) {
  Clear();
  int stage = 1;
  if (source.archive != nullptr && source.archive->OpenMember(memberName, true)) {
    MemberSource in(*source.archive);
    stage = DecodeGgp(in, source.cellTables);
    source.archive->CloseMember();
  }
  if (stage != 0) {
    Clear();
    uint32_t code = error_origin::kImages + static_cast<uint32_t>(stage);
    LogDiag("GGP %s: load failed at stage %d\n", memberName.c_str(), stage);
    if (source.reporter != nullptr) {
      std::string text =
          source.strings != nullptr ? source.strings->Format(text_id::kGraphicFile, memberName) : memberName;
      source.reporter->ReportError(text, code);
    }
    return false;
  }
  name = memberName;
  MarkStart("first picture decoded");
  return true;
}

int CImage::BlendOnto(CImage& dest, Point src, const Rect& destRect) const {
  if (kind != GT_ARGB || dest.kind != GT_RGB) return 1;
  if (pixels == nullptr || dest.pixels == nullptr) return 0;
  Rect r = destRect;
  if (!ClipCopy(src, r, width, height, dest.width, dest.height)) return 0;
  for (int32_t y = 0; y < r.Height(); ++y) {
    const uint8_t* s = pixels + size_t(src.y + y) * size_t(pitch) + size_t(src.x) * 4;
    uint8_t* d = dest.pixels + size_t(r.top + y) * size_t(dest.pitch) + size_t(r.left) * 3;
    for (int32_t x = 0; x < r.Width(); ++x, s += 4, d += 3) {
      uint32_t a = s[3];
      for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((d[c] * (255 - a) + s[c] * a) / 255);
    }
  }
  return 0;
}

int CImage::CopyRect(CImage& dest, Point src, const Rect& destRect) const {
  if (kind != dest.kind) return 1;
  if (pixels == nullptr || dest.pixels == nullptr) return 0;
  Rect r = destRect;
  if (!ClipCopy(src, r, width, height, dest.width, dest.height)) return 0;
  size_t bpp = static_cast<size_t>(BytesPerPixel(kind));
  for (int32_t y = 0; y < r.Height(); ++y) {
    std::memmove(dest.pixels + size_t(r.top + y) * size_t(dest.pitch) + size_t(r.left) * bpp,
                 pixels + size_t(src.y + y) * size_t(pitch) + size_t(src.x) * bpp, size_t(r.Width()) * bpp);
  }
  return 0;
}

void CImage::TintWithMask(uint32_t colour, const CImage& mask, const Rect& maskRect, Point dest) {
  if (kind != GT_RGB || mask.kind != GT_ALPHA || pixels == nullptr || mask.pixels == nullptr) return;
  // Clip as a copy from the mask (source) into this image (destination).
  Point src{maskRect.left, maskRect.top};
  Rect r{dest.x, dest.y, dest.x + std::max(0, maskRect.Width()), dest.y + std::max(0, maskRect.Height())};
  if (!ClipCopy(src, r, mask.width, mask.height, width, height)) return;
  uint32_t alpha = colour >> 24;
  // Byte 0 takes bits 16-23 of the colour and byte 2 bits 0-7, the channel
  // order the text renderer hands its colours in.
  const uint32_t c[3] = {(colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF};
  for (int32_t y = 0; y < r.Height(); ++y) {
    const uint8_t* m = mask.pixels + size_t(src.y + y) * size_t(mask.pitch) + size_t(src.x);
    uint8_t* d = pixels + size_t(r.top + y) * size_t(pitch) + size_t(r.left) * 3;
    for (int32_t x = 0; x < r.Width(); ++x, d += 3) {
      uint32_t l = m[x] * alpha;
      if (l == 0) continue;
      for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>((d[k] * (65025 - l) + c[k] * l) / 65025);
    }
  }
}

int CImage::CaptureScreen(render::Device* device, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0 || !CreateBlank(w, h, GT_RGB)) {
    Clear();
    return 1;
  }
  render::DisplayMode mode;
  if (device == nullptr || render::Failed(device->GetDisplayMode(mode))) return 2;
  // The device keeps the presented game frame itself (800 x 600); the
  // window's place on the desktop does not matter here.
  const size_t words = size_t(render::kTargetWidth) * render::kTargetHeight;
  std::unique_ptr<uint32_t[]> surface(new (std::nothrow) uint32_t[words]);
  if (!surface) return 3;
  if (render::Failed(device->GetFrontBufferData(surface.get(), render::kTargetWidth))) return 4;
  return CaptureFrom(surface.get(), render::kTargetWidth, render::kTargetHeight, render::kTargetWidth, 0, 0,
                     w, h);
}

int CImage::CaptureFrom(const uint32_t* frame, int32_t frameWidth, int32_t frameHeight, int32_t stride,
                        int32_t left, int32_t top, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0 || !CreateBlank(w, h, GT_RGB)) {
    Clear();
    return 1;
  }
  if (frame == nullptr || left < 0 || top < 0 || left + 800 > frameWidth || top + 600 > frameHeight) {
    return 5;
  }
  const int32_t bw = 799 / w + 1;
  const int32_t bh = 599 / h + 1;
  const uint32_t area = static_cast<uint32_t>(bw * bh);
  for (int32_t y = 0; y < h; ++y) {
    int32_t row = static_cast<int32_t>(std::min<int64_t>(int64_t(y) * 600 / h, 600 - bh)) + top;
    uint8_t* d = pixels + size_t(y) * size_t(pitch);
    for (int32_t x = 0; x < w; ++x, d += 3) {
      int32_t col = static_cast<int32_t>(std::min<int64_t>(int64_t(x) * 800 / w, 800 - bw)) + left;
      uint32_t sb = 0, sg = 0, sr = 0;
      for (int32_t j = 0; j < bh; ++j) {
        const uint32_t* s = frame + size_t(row + j) * size_t(stride) + size_t(col);
        for (int32_t i = 0; i < bw; ++i) {
          sb += s[i] & 0xFF;
          sg += (s[i] >> 8) & 0xFF;
          sr += (s[i] >> 16) & 0xFF;
        }
      }
      d[0] = static_cast<uint8_t>(sb / area);
      d[1] = static_cast<uint8_t>(sg / area);
      d[2] = static_cast<uint8_t>(sr / area);
    }
  }
  return 0;
}

}  // namespace velka
