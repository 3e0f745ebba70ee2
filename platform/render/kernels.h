#pragma once
// Row kernels of the axis-aligned copy path. Pixels are 0xAARRGGBB words.
// Every division by 255 rounds exactly: round(x / 255) for 0 <= x <= 65025,
// the same arithmetic as the general rasterizer, so both paths agree to the bit.
#include <cstdint>

namespace velka::render::detail {

// round(x / 255), exact for 0 <= x <= 65025.
inline uint32_t Div255Round(uint32_t x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

// dst = src (opaque copy).
void CopyRow(uint32_t* dst, const uint32_t* src, int n);
// dst = src × colour per channel (opaque, tinted).
void ModulateRow(uint32_t* dst, const uint32_t* src, int n, uint32_t colour);
// s = src × colour (skipped for white); dst = s·a + dst·(255 − a), a = alpha of s.
void BlendRow(uint32_t* dst, const uint32_t* src, int n, uint32_t colour);
// Opaque 0xAARRGGBB from 24-bit B, G, R pixels (a decoded movie row).
void Bgr24ToArgbRow(uint32_t* dst, const uint8_t* src, int n);
// Opaque 0xAARRGGBB from 32-bit little-endian words whose top byte is
// ignored (a decoded 32-bit movie row, unaligned).
void OpaqueRow(uint32_t* dst, const uint8_t* src, int n);
// Widens A4R4G4B4 texels to 0xAARRGGBB by replicating each nibble.
void Expand4444Row(uint32_t* dst, const uint16_t* src, int n);

inline uint32_t Expand4444(uint32_t p) {
  uint32_t x = ((p & 0xF000u) << 12) | ((p & 0x0F00u) << 8) | ((p & 0x00F0u) << 4) | (p & 0x000Fu);
  return x | (x << 4);
}

// Which vector unit the kernels use: 0 scalar, 1 SSE2, 2 AVX2. Tests may force
// a lower level to compare results.
int KernelLevel();
void SetKernelLevel(int level);

}  // namespace velka::render::detail
