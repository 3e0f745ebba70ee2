/*
 * Integer geometry that places the 800 × 600 picture in the window and maps points both ways
 * between window and game pixels.
 */
#include "platform/real/picture_fit.h"

#include <algorithm>

namespace velka::platform {

PictureRect FitPicture(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  PictureRect r;
  // A 1920 × 1080 window gives min(2, 1) = 1, so the picture is 800 × 600 at (560, 240).
  const int scale = std::min(width / kScreenWidth, height / kScreenHeight);
  if (scale >= 1) {
    r.w = kScreenWidth * scale;
    r.h = kScreenHeight * scale;
  } else if (int64_t{width} * kScreenHeight <= int64_t{height} * kScreenWidth) {
    r.w = width;  // narrower than 4:3: bars above and below
    r.h = std::max(1, width * kScreenHeight / kScreenWidth);
  } else {
    r.h = height;  // wider than 4:3: bars left and right
    r.w = std::max(1, height * kScreenWidth / kScreenHeight);
  }
  r.x = (width - r.w) / 2;
  r.y = (height - r.h) / 2;
  return r;
}

Point WindowToGame(const PictureRect& p, int x, int y) {
  if (p.w <= 0 || p.h <= 0) return {};
  auto axis = [](int v, int origin, int extent, int size) {
    // The offset is scaled by size/extent and then clamped; points on a bar give negative or
    // oversized offsets that land on edge pixels.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{v - origin} * size / extent, 0, size - 1));
  };
  return Point{axis(x, p.x, p.w, kScreenWidth), axis(y, p.y, p.h, kScreenHeight)};
}

Point GameToWindow(const PictureRect& p, int x, int y) {
  auto axis = [](int g, int origin, int extent, int size) {
    // (2g + 1) / (2 size) is the centre of pixel g: g = 0 in a 1600-wide picture gives origin + 1.
    return static_cast<int32_t>(origin + (int64_t{g} * 2 + 1) * extent / (2 * size));
  };
  return Point{axis(x, p.x, p.w, kScreenWidth), axis(y, p.y, p.h, kScreenHeight)};
}

}  // namespace velka::platform
