#pragma once
// Row kernels of the axis-aligned copy path. Pixels are 0xAARRGGBB words.
// Every division by 255 rounds exactly: round(x / 255) for 0 <= x <= 65025,
// the same arithmetic as the general rasterizer, so both paths agree to the bit.
#include <cstdint>
#include <vector>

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
// BlendRow for texels that are all opaque: the blend factor is the colour's
// alpha throughout.
void BlendOpaqueRow(uint32_t* dst, const uint32_t* src, int n, uint32_t colour);
// BlendOpaqueRow onto a row that holds `under` in every pixel, without reading
// it (a translucent picture over a clear that was not written yet).
void BlendOpaqueRowOver(uint32_t* dst, const uint32_t* src, int n, uint32_t colour, uint32_t under);
// Opaque 0xAARRGGBB from 24-bit B, G, R pixels (a decoded movie row).
void Bgr24ToArgbRow(uint32_t* dst, const uint8_t* src, int n);
// Opaque 0xAARRGGBB from 32-bit little-endian words whose top byte is
// ignored (a decoded 32-bit movie row, unaligned).
void OpaqueRow(uint32_t* dst, const uint8_t* src, int n);
// Widens A4R4G4B4 texels to 0xAARRGGBB by replicating each nibble.
void Expand4444Row(uint32_t* dst, const uint16_t* src, int n);

// A texel row summarised by alpha, made once when the texture is unlocked:
// runs of fully clear, fully opaque and mixed texels, each a word
// (length << 2 | kind), in order, covering the row. Blending a clear texel
// leaves the frame as it is and an opaque one replaces it, so the 2D path
// skips clear runs, copies opaque ones and blends only the mixed ones. Runs
// shorter than a few texels are folded into their mixed neighbours.
enum RunKind : uint32_t { kRunClear = 0, kRunOpaque = 1, kRunMixed = 2 };
inline uint32_t RunLength(uint32_t run) { return run >> 2; }
inline RunKind RunKindOf(uint32_t run) { return static_cast<RunKind>(run & 3); }
// Appends the runs of a row of `n` texels, 4 bytes (A8R8G8B8) or 2 bytes
// (A4R4G4B4) each.
void AppendAlphaRuns(const uint8_t* row, int n, bool is4444, std::vector<uint32_t>& runs);

inline uint32_t Expand4444(uint32_t p) {
  uint32_t x = ((p & 0xF000u) << 12) | ((p & 0x0F00u) << 8) | ((p & 0x00F0u) << 4) | (p & 0x000Fu);
  return x | (x << 4);
}

// Which vector unit the kernels use: 0 scalar, 1 SSE2, 2 AVX2. Tests may force
// a lower level to compare results.
int KernelLevel();
void SetKernelLevel(int level);

}  // namespace velka::render::detail
