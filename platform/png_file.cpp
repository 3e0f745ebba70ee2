/*
 * Converts between arrays of 0xAARRGGBB pixels and 8-bit PNG files through libpng, one row at a
 * time. Both writers go through WritePng and differ only in whether alpha is kept. The reader
 * accepts only 8-bit RGB or RGBA images of at most 16384 pixels a side. When libpng reports an
 * error it jumps back to the setjmp point, which frees its structures and returns false. The File
 * handle closes the file on every return.
 */
#include "platform/png_file.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace velka::platform {
namespace {

// Used as File's deleter, so the FILE opened at the top of each function is closed on every
// return, including the error branch after setjmp.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

}  // namespace

namespace {

bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height, bool alpha) {
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  const int channels = alpha ? 4 : 3;
  // One image row in PNG byte order, `channels` bytes a pixel: a width of 800 with alpha gives
  // 3200 bytes.
  std::vector<uint8_t> row(static_cast<size_t>(width) * channels);
  // setjmp returns zero now and nonzero when a later libpng call reports an error; both structures
  // are then destroyed here.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f.get());
  png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint32_t* src = pixels + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      uint8_t* d = &row[static_cast<size_t>(x) * channels];
      // 0xAARRGGBB splits into R from bits 16-23, G from 8-15 and B from 0-7, with A from 24-31
      // only when kept: 0x80FF2010 gives FF 20 10 80.
      d[0] = static_cast<uint8_t>(src[x] >> 16);
      d[1] = static_cast<uint8_t>(src[x] >> 8);
      d[2] = static_cast<uint8_t>(src[x]);
      if (alpha) d[3] = static_cast<uint8_t>(src[x] >> 24);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Success depends on the buffered bytes reaching the file; the fclose in File's deleter comes
  // later and gives back nothing.
  return std::fflush(f.get()) == 0;
}

}  // namespace

bool WriteRgbPng(const std::string& path, const uint32_t* pixels, int width, int height) {
  return WritePng(path, pixels, width, height, false);
}

bool WriteRgbaPng(const std::string& path, const uint32_t* pixels, int width, int height) {
  return WritePng(path, pixels, width, height, true);
}

bool ReadPng(const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> row;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, f.get());
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info);
  png_uint_32 h = png_get_image_height(png, info);
  int type = png_get_color_type(png, info);
  int depth = png_get_bit_depth(png, info);
  // Palette, grey and 16-bit images and oversized ones are refused before any pixel memory is
  // allocated.
  if (depth != 8 || (type != PNG_COLOR_TYPE_RGB && type != PNG_COLOR_TYPE_RGBA) || w > 16384 || h > 16384) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  int channels = type == PNG_COLOR_TYPE_RGBA ? 4 : 3;
  row.resize(static_cast<size_t>(w) * channels);
  pixels.assign(static_cast<size_t>(w) * h, 0);
  for (png_uint_32 y = 0; y < h; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (png_uint_32 x = 0; x < w; ++x) {
      const uint8_t* p = &row[x * channels];
      // RGB files get opaque pixels: bytes 10 20 30 become 0xFF102030.
      uint32_t a = channels == 4 ? p[3] : 0xFF;
      pixels[y * w + x] = (a << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

}  // namespace velka::platform
