#pragma once
// Operand helpers shared by the image and layer command groups: colours given
// as four values, durations scaled by the animation time scale, and image
// cells addressed by signed numbers.
#include <cstdint>
#include <cstdlib>

#include "engine/image/image.h"
#include "engine/script/script.h"

namespace velka::layer_operands {

// A colour 0xAARRGGBB from four script numbers, each limited to 0 .. 255 so
// that no part reaches into another.
inline uint32_t ColourFromParts(int32_t a, int32_t r, int32_t g, int32_t b) {
  auto part = [](int32_t v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  return part(a) << 24 | part(r) << 16 | part(g) << 8 | part(b);
}

// A colour operand: four values A, R, G, B.
inline uint32_t ReadColour(CScript& s) {
  const int32_t a = s.ReadValue();
  const int32_t r = s.ReadValue();
  const int32_t g = s.ReadValue();
  const int32_t b = s.ReadValue();
  return ColourFromParts(a, r, g, b);
}

// Script milliseconds times the animation time scale (per mille), in 64 bits.
// A negative result means no time at all; a result beyond 32 bits is capped.
inline uint32_t ScaledDuration(const CScript& s, int32_t ms) {
  int64_t d = int64_t{ms} * int64_t{s.animationTimeScale} / 1000;
  if (d < 0) return 0;
  if (d > 0xFFFFFFFFll) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(d);
}

// Cell |c| of `image`; when c is negative the cell's placement replaces (x, y).
inline bool CellFor(const CImage& image, int32_t c, int32_t& x, int32_t& y, CellRecord& cell) {
  int64_t n = c < 0 ? -int64_t{c} : int64_t{c};
  if (n > INT32_MAX || !image.GetCell(static_cast<int32_t>(n), cell)) return false;
  if (c < 0) {
    x = cell.x;
    y = cell.y;
  }
  return true;
}

}  // namespace velka::layer_operands
