/*
 * Draws the icon by supersampling: each pixel tests a 4 × 4 grid of points, in units of the icon's
 * side, against a rounded square and a "V" of two thick strokes. The share of points inside the
 * square becomes alpha. The share of those points that also lie in the letter mixes the letter's
 * colour into a top-to-bottom blue gradient.
 */
#include "platform/real/icon.h"

#include <algorithm>
#include <cmath>

namespace velka::platform {
namespace {

// Distance from (px, py) to the segment (ax, ay)-(bx, by).
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
  float dx = bx - ax, dy = by - ay;
  // t is the projection onto the segment, clamped to 0..1 so the nearest point lies on the segment
  // itself and not on its extension.
  float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Whether the point (in units of the icon's side) lies in the rounded square.
bool InBackground(float x, float y) {
  constexpr float kInset = 0.04f, kRadius = 0.18f;
  // Clamping to the inner square (0.22 to 0.78) gives its nearest point; anything within kRadius
  // of that point lies inside the rounded square.
  float cx = std::clamp(x, kInset + kRadius, 1 - kInset - kRadius);
  float cy = std::clamp(y, kInset + kRadius, 1 - kInset - kRadius);
  return std::hypot(x - cx, y - cy) <= kRadius;
}

bool InLetter(float x, float y) {
  constexpr float kHalfStroke = 0.065f;
  // Two strokes, from the top corners (0.27, 0.26) and (0.73, 0.26) down to the tip (0.5, 0.76),
  // each 0.13 wide.
  return SegmentDistance(x, y, 0.27f, 0.26f, 0.5f, 0.76f) <= kHalfStroke ||
         SegmentDistance(x, y, 0.73f, 0.26f, 0.5f, 0.76f) <= kHalfStroke;
}

uint32_t Mix(uint32_t a, uint32_t b, float t) {
  auto ch = [&](int shift) {
    // Each channel is blended linearly and rounded; the alpha bits of a and b are dropped, so the
    // result has alpha 0.
    float v = ((a >> shift) & 0xFF) * (1 - t) + ((b >> shift) & 0xFF) * t;
    return static_cast<uint32_t>(std::lround(v)) << shift;
  };
  return ch(16) | ch(8) | ch(0);
}

}  // namespace

std::vector<uint32_t> DrawIcon(int size) {
  constexpr int kSamples = 4;  // per axis, for smooth edges
  constexpr uint32_t kTop = 0x2D3380, kBottom = 0x121640, kLetter = 0xF4EAD2;
  std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int background = 0, letter = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // Sample centres sit at 1/8, 3/8, 5/8 and 7/8 of the pixel.
          float fx = (x + (sx + 0.5f) / kSamples) / size;
          float fy = (y + (sy + 0.5f) / kSamples) / size;
          if (!InBackground(fx, fy)) continue;
          ++background;
          letter += InLetter(fx, fy);
        }
      }
      constexpr int kAll = kSamples * kSamples;
      uint32_t base = Mix(kTop, kBottom, (y + 0.5f) / size);
      uint32_t rgb = background ? Mix(base, kLetter, float(letter) / background) : 0;
      // Eight of the 16 samples inside gives alpha 8 × 255 / 16 = 127.
      uint32_t alpha = static_cast<uint32_t>(background * 255 / kAll);
      pixels[static_cast<size_t>(y) * size + x] = alpha << 24 | rgb;
    }
  }
  return pixels;
}

}  // namespace velka::platform
