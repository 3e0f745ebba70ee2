// Triangle rasterization. Vertex positions snap to 1/256 pixel; coverage is
// decided per row from integer edge functions: a pixel (i, j), whose centre is
// the point (i, j), is drawn when it lies inside all three edges, or exactly on
// a top or left edge. Adjacent triangles therefore share edge pixels without
// overlap or gaps, and a quad placed at x - 0.5, y - 0.5 covers exactly the
// pixels x .. x + w - 1.
//
// Attributes are plane equations over the screen: z linearly, everything else
// (texture coordinates, colour, fog) divided by w and restored exactly every
// 16 pixels, stepped linearly in fixed point between, which keeps them
// perspective-correct to well under a texel. The span function is one
// template specialised on the sampler, perspective, depth test, fog, blending
// and the texture stage, so nothing constant over a span is asked per pixel.
#include "platform/render/raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "platform/render/div255_lanes.h"
#include "platform/render/kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELKA_RASTER_SSE2 1
#endif

namespace velka::render::detail {
namespace {

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

enum class SamplerKind { None, Point8888, Point4444, Linear8888, Linear4444, kCount };

struct TexView {
  const uint8_t* data = nullptr;
  int w = 1, h = 1, pitch = 0;
  int pitchTexels = 0;  // the pitch in texels
};

template <bool k4444>
inline uint32_t Texel(const TexView& t, int x, int y) {
  const uint8_t* row = t.data + static_cast<size_t>(y) * t.pitch;
  if constexpr (k4444)
    return Expand4444(reinterpret_cast<const uint16_t*>(row)[x]);
  else
    return reinterpret_cast<const uint32_t*>(row)[x];
}

inline uint32_t Channel(uint32_t c, int sh) { return (c >> sh) & 0xFF; }

#if defined(__x86_64__) || defined(__i386__)
// One pixel in four 16-bit lanes (SSE2 is part of the baseline).
inline __m128i Widen(uint32_t c) {
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c)), _mm_setzero_si128());
}
inline uint32_t Narrow(__m128i v) { return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v))); }
inline uint32_t ModulateColour(uint32_t a, uint32_t b) {
  return Narrow(Div255Lanes(_mm_mullo_epi16(Widen(a), Widen(b))));
}
// Colour toward the fog colour by the fog factor fi (255 = no fog); alpha kept.
inline uint32_t FogColour(uint32_t c, uint32_t fog, uint32_t fi) {
  const __m128i f = _mm_set1_epi16(static_cast<short>(fi)), g = _mm_set1_epi16(static_cast<short>(255 - fi));
  const uint32_t rgb =
      Narrow(Div255Lanes(_mm_add_epi16(_mm_mullo_epi16(Widen(c), f), _mm_mullo_epi16(Widen(fog), g))));
  return (rgb & 0x00FFFFFFu) | (c & 0xFF000000u);
}
// Texel x diffuse, then toward the fog colour: one widening for both.
inline uint32_t ModulateFogColour(uint32_t tex, uint32_t diff, uint32_t fog, uint32_t fi) {
  const __m128i c = Div255Lanes(_mm_mullo_epi16(Widen(tex), Widen(diff)));
  // Alpha is weighted 255 : 0, which keeps it.
  const __m128i f =
      _mm_setr_epi16(static_cast<short>(fi), static_cast<short>(fi), static_cast<short>(fi), 255, 0, 0, 0, 0);
  const __m128i g = _mm_sub_epi16(_mm_setr_epi16(255, 255, 255, 255, 0, 0, 0, 0), f);
  return Narrow(Div255Lanes(_mm_add_epi16(_mm_mullo_epi16(c, f), _mm_mullo_epi16(Widen(fog), g))));
}
#else
inline uint32_t ModulateColour(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) out |= Div255Round(Channel(a, sh) * Channel(b, sh)) << sh;
  return out;
}
inline uint32_t FogColour(uint32_t c, uint32_t fog, uint32_t fi) {
  uint32_t out = c & 0xFF000000u;
  for (int sh = 0; sh < 24; sh += 8)
    out |= Div255Round(Channel(c, sh) * fi + Channel(fog, sh) * (255 - fi)) << sh;
  return out;
}
inline uint32_t ModulateFogColour(uint32_t tex, uint32_t diff, uint32_t fog, uint32_t fi) {
  return FogColour(ModulateColour(tex, diff), fog, fi);
}
#endif

inline uint32_t StageArg(uint32_t sel, uint32_t tex, uint32_t diff, uint32_t factor) {
  switch (sel & 0xF) {
    case kTaTexture:
      return tex;
    case kTaTFactor:
      return factor;
    default:
      return diff;  // diffuse, and "current" on the first stage
  }
}

inline uint32_t StageOp(uint32_t op, uint32_t x1, uint32_t x2) {
  switch (op) {
    case kTopSelectArg1:
      return x1;
    case kTopSelectArg2:
      return x2;
    case kTopModulate2x:
      return std::min<uint32_t>(255, Div255Round(x1 * x2) * 2);
    case kTopModulate4x:
      return std::min<uint32_t>(255, Div255Round(x1 * x2) * 4);
    case kTopAdd:
      return std::min<uint32_t>(255, x1 + x2);
    default:
      return Div255Round(x1 * x2);  // modulate
  }
}

uint32_t CombineGeneric(const TextureStageStates& s, uint32_t factor, uint32_t tex, uint32_t diff) {
  if (s.colorOp == kTopDisable) return diff;
  uint32_t c1 = StageArg(s.colorArg1, tex, diff, factor), c2 = StageArg(s.colorArg2, tex, diff, factor);
  uint32_t out = 0;
  for (int sh = 0; sh < 24; sh += 8) out |= StageOp(s.colorOp, Channel(c1, sh), Channel(c2, sh)) << sh;
  uint32_t alpha;
  if (s.alphaOp == kTopDisable) {
    alpha = diff >> 24;
  } else {
    uint32_t a1 = StageArg(s.alphaArg1, tex, diff, factor), a2 = StageArg(s.alphaArg2, tex, diff, factor);
    alpha = StageOp(s.alphaOp, a1 >> 24, a2 >> 24);
  }
  return out | (alpha << 24);
}

inline uint32_t BlendFactor(uint32_t sel, uint32_t s, uint32_t d, int sh) {
  switch (sel) {
    case kBlendZero:
      return 0;
    case kBlendOne:
      return 255;
    case kBlendSrcColor:
      return Channel(s, sh);
    case kBlendInvSrcColor:
      return 255 - Channel(s, sh);
    case kBlendSrcAlpha:
      return s >> 24;
    case kBlendInvSrcAlpha:
      return 255 - (s >> 24);
    case kBlendDestAlpha:
      return 255;  // the target keeps no alpha: it reads as opaque
    case kBlendInvDestAlpha:
      return 0;
    case kBlendDestColor:
      return Channel(d, sh);
    case kBlendInvDestColor:
      return 255 - Channel(d, sh);
    default:
      return 0;
  }
}

uint32_t BlendGeneric(uint32_t src, uint32_t dst, uint32_t srcSel, uint32_t dstSel) {
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    uint32_t x = Channel(src, sh) * BlendFactor(srcSel, src, dst, sh) +
                 Channel(dst, sh) * BlendFactor(dstSel, src, dst, sh);
    out |= std::min<uint32_t>(255, (x + 127) / 255) << sh;
  }
  return out;
}

// The depth test as a mask over the comparison's outcome (bit 0: not ordered,
// bit 1: less, bit 2: equal, bit 4: greater), so a span tests without a switch.
uint32_t DepthMask(uint32_t func) {
  constexpr uint32_t kUnordered = 1u << 0, kLess = 1u << 1, kEqual = 1u << 2, kGreater = 1u << 4;
  switch (func) {
    case kCmpNever:
      return 0;
    case kCmpLess:
      return kLess;
    case kCmpEqual:
      return kEqual;
    case kCmpLessEqual:
      return kLess | kEqual;
    case kCmpGreater:
      return kGreater;
    case kCmpNotEqual:
      return kLess | kGreater | kUnordered;
    case kCmpGreaterEqual:
      return kGreater | kEqual;
    default:
      return kUnordered | kLess | kEqual | kGreater;  // always
  }
}

inline bool DepthPasses(uint32_t mask, float z, float stored) {
  const uint32_t outcome = uint32_t{z < stored} | uint32_t{z == stored} << 1 | uint32_t{z > stored} << 2;
  return (mask >> outcome) & 1;
}

// Rounds a colour value to 0..255 without branches (NaN gives 0).
inline uint32_t ToByte(float f) {
  f = std::min(std::max(0.0f, f), 255.0f);  // max(0, NaN) is 0
  return static_cast<uint32_t>(static_cast<int32_t>(f + 0.5f));
}

#ifdef VELKA_RASTER_SSE2
// The depth test of four pixels: all ones in the lanes that pass.
inline __m128i DepthPasses4(uint32_t mask, __m128 z, __m128 stored) {
  __m128 pass = _mm_setzero_ps();
  if (mask & 1u) pass = _mm_or_ps(pass, _mm_cmpunord_ps(z, stored));
  if (mask & 2u) pass = _mm_or_ps(pass, _mm_cmplt_ps(z, stored));
  if (mask & 4u) pass = _mm_or_ps(pass, _mm_cmpeq_ps(z, stored));
  if (mask & 16u) pass = _mm_or_ps(pass, _mm_cmpgt_ps(z, stored));
  return _mm_castps_si128(pass);
}

// The rounded bytes of four 16.16 values, one per 32-bit lane.
inline __m128i ColourBytes4(__m128i f) { return _mm_srli_epi32(_mm_add_epi32(f, _mm_set1_epi32(32768)), 16); }

// Four diffuse colours from the 16.16 channels (b, g, r, a) of the first pixel
// and their step per pixel.
inline __m128i DiffuseQuad(__m128i c, __m128i d) {
  const __m128i c1 = _mm_add_epi32(c, d), c2 = _mm_add_epi32(c1, d), c3 = _mm_add_epi32(c2, d);
  const __m128i lo = _mm_packs_epi32(ColourBytes4(c), ColourBytes4(c1));
  const __m128i hi = _mm_packs_epi32(ColourBytes4(c2), ColourBytes4(c3));
  return _mm_packus_epi16(lo, hi);
}

// Two pixels' fog weights in 16-bit lanes: the factor on colour, 255 on alpha.
inline __m128i FogWeights(__m128i pair) {
  const __m128i rgb = _mm_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0);
  const __m128i alpha = _mm_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255);
  return _mm_or_si128(_mm_and_si128(pair, rgb), alpha);
}

// Texel x diffuse (or the texel alone), then toward the fog colour by the fog
// factors fi (one per 32-bit lane), for four pixels: the same arithmetic as
// ModulateColour and FogColour, so the results agree to the bit.
template <bool kModulate, bool kFog>
inline __m128i ShadeQuad(__m128i texel, __m128i diff, __m128i fog16, __m128i fi) {
  const __m128i zero = _mm_setzero_si128();
  __m128i lo = _mm_unpacklo_epi8(texel, zero), hi = _mm_unpackhi_epi8(texel, zero);
  if constexpr (kModulate) {
    lo = Div255Lanes(_mm_mullo_epi16(lo, _mm_unpacklo_epi8(diff, zero)));
    hi = Div255Lanes(_mm_mullo_epi16(hi, _mm_unpackhi_epi8(diff, zero)));
  }
  if constexpr (kFog) {
    const __m128i k255 = _mm_set1_epi16(255);
    __m128i f16 = _mm_packs_epi32(fi, fi);
    f16 = _mm_unpacklo_epi16(f16, f16);  // f0 f0 f1 f1 f2 f2 f3 f3
    const __m128i flo = FogWeights(_mm_unpacklo_epi32(f16, f16)),
                  fhi = FogWeights(_mm_unpackhi_epi32(f16, f16));
    const __m128i fogHalf = _mm_unpacklo_epi64(fog16, fog16);
    lo = Div255Lanes(
        _mm_add_epi16(_mm_mullo_epi16(lo, flo), _mm_mullo_epi16(fogHalf, _mm_sub_epi16(k255, flo))));
    hi = Div255Lanes(
        _mm_add_epi16(_mm_mullo_epi16(hi, fhi), _mm_mullo_epi16(fogHalf, _mm_sub_epi16(k255, fhi))));
  }
  return _mm_packus_epi16(lo, hi);
}
#endif

struct Plane {
  double dx = 0, dy = 0, c = 0;  // value(x, y) = c + dx x + dy y
  float At(double x, double y) const { return static_cast<float>(c + dx * x + dy * y); }
};

struct Setup {
  Plane z, q, u, v, r, g, b, a, f;
  TexView tex;
  const RasterState* st;
  bool stdModulate;
  bool stdBlend;
  bool flatDiffuse;     // one vertex colour over the whole triangle
  uint32_t flatColour;  // that colour
  bool passTexel;       // texture x white: the texel itself
  bool texLanes;        // point-sampled texel positions fit 32-bit lanes (TexLanes)

  // The planes side by side for the spans, in the order z, q, u, v, b, g, r,
  // a, f (one spare): each span evaluates them all at its first pixel.
  static constexpr int kPlanes = 10;
  alignas(16) double pc[kPlanes], pdx[kPlanes], pdy[kPlanes];
  alignas(16) float stepX[kPlanes];  // dx as float: the step per pixel
  void Gather() {
    const Plane* order[kPlanes - 1] = {&z, &q, &u, &v, &b, &g, &r, &a, &f};
    for (int j = 0; j < kPlanes; ++j) {
      const Plane& p = j < kPlanes - 1 ? *order[j] : f;
      pc[j] = p.c, pdx[j] = p.dx, pdy[j] = p.dy;
      stepX[j] = static_cast<float>(p.dx);
    }
  }
  // Plane::At of every plane (the same sums, in the same order).
  void ValuesAt(double x, double y, float* out) const {
    for (int j = 0; j < kPlanes; ++j) out[j] = static_cast<float>(pc[j] + pdx[j] * x + pdy[j] * y);
  }
};

constexpr int kChunk = 256;

// Texel positions in 16.16 fixed point, kept inside [0, size << 16).
struct WrapFixed {
  int64_t size = 1;   // the texture's width or height << 16
  int64_t mask = -1;  // size - 1 when the size is a power of two, else -1
  explicit WrapFixed(int texels) : size(int64_t{texels} << 16) {
    if ((texels & (texels - 1)) == 0) mask = size - 1;
  }
  int64_t operator()(int64_t v) const {
    if (mask >= 0) return v & mask;
    v %= size;
    return v < 0 ? v + size : v;
  }
  // The fixed-point value of `texels` (coordinates beyond any sensible range,
  // or not numbers at all, are taken as 0), wrapped.
  int64_t From(double texels) const {
    const double f = texels * 65536.0;
    // Rounded half away from zero (llround without the library call).
    return (*this)(f > -4e18 && f < 4e18 ? static_cast<int64_t>(f + (f < 0 ? -0.5 : 0.5)) : 0);
  }
  // One step forward of a wrapped position by a wrapped step.
  int64_t Step(int64_t v, int64_t d) const {
    v += d;
    return v >= size ? v - size : v;
  }
};

// The texel at a wrapped 16.16 position (for linear filtering the position is
// already moved half a texel back): the nearest texel, or the four around it
// weighted by the fraction bits.
template <SamplerKind K>
inline uint32_t FetchFixed(const TexView& tex, int64_t fu, int64_t fv) {
  constexpr bool k4444 = K == SamplerKind::Point4444 || K == SamplerKind::Linear4444;
  constexpr bool kLinear = K == SamplerKind::Linear8888 || K == SamplerKind::Linear4444;
  if constexpr (K == SamplerKind::None) {
    return 0xFFFFFFFFu;  // no texture: the stage sees opaque white
  } else {
    const int tx = static_cast<int>(fu >> 16), ty = static_cast<int>(fv >> 16);
    if constexpr (!kLinear) {
      return Texel<k4444>(tex, tx, ty);
    } else {
      const uint32_t wx = static_cast<uint32_t>(fu >> 8) & 0xFF, wy = static_cast<uint32_t>(fv >> 8) & 0xFF;
      const int tx1 = tx + 1 == tex.w ? 0 : tx + 1, ty1 = ty + 1 == tex.h ? 0 : ty + 1;
      const uint32_t c00 = Texel<k4444>(tex, tx, ty), c10 = Texel<k4444>(tex, tx1, ty);
      const uint32_t c01 = Texel<k4444>(tex, tx, ty1), c11 = Texel<k4444>(tex, tx1, ty1);
      const uint32_t w00 = (256 - wx) * (256 - wy), w10 = wx * (256 - wy), w01 = (256 - wx) * wy,
                     w11 = wx * wy;
      uint32_t out = 0;
      for (int sh = 0; sh < 32; sh += 8) {
        const uint32_t v =
            Channel(c00, sh) * w00 + Channel(c10, sh) * w10 + Channel(c01, sh) * w01 + Channel(c11, sh) * w11;
        out |= ((v + 32768) >> 16) << sh;
      }
      return out;
    }
  }
}

constexpr bool IsLinear(SamplerKind k) {
  return k == SamplerKind::Linear8888 || k == SamplerKind::Linear4444;
}

// The common scaled or moved 2D layer: affine texture coordinates, one
// colour, no depth and no fog. Texel positions step in 16.16 fixed point; the
// texels are gathered a chunk at a time and written by the row kernels.
template <SamplerKind K>
void AffineSpan(const Setup& s, const RasterTarget& t, int y, int x0, int x1, bool blend) {
  const TexView& tex = s.tex;
  const WrapFixed wu(tex.w), wv(tex.h);
  const double half = IsLinear(K) ? 0.5 : 0.0;
  int64_t fu = wu.From((s.u.c + s.u.dx * x0 + s.u.dy * y) * tex.w - half);
  int64_t fv = wv.From((s.v.c + s.v.dx * x0 + s.v.dy * y) * tex.h - half);
  const int64_t du = wu.From(s.u.dx * tex.w), dv = wv.From(s.v.dx * tex.h);
  uint32_t* row = t.color + static_cast<size_t>(y) * t.width;
  uint32_t buffer[kChunk];
  for (int x = x0; x < x1; x += kChunk) {
    const int n = std::min(kChunk, x1 - x);
    for (int i = 0; i < n; ++i) {
      buffer[i] = FetchFixed<K>(tex, fu, fv);
      fu = wu.Step(fu, du);
      fv = wv.Step(fv, dv);
    }
    uint32_t* out = row + x;
    const uint32_t c = s.passTexel ? 0xFFFFFFFFu : s.flatColour;
    if (blend)
      BlendRow(out, buffer, n, c);
    else if (c == 0xFFFFFFFFu)
      CopyRow(out, buffer, n);
    else
      ModulateRow(out, buffer, n, c);
  }
}

// Perspective-correct values are exact every kSegment pixels and stepped
// linearly in fixed point between, as software renderers have always done:
// one division per segment instead of one per pixel.
constexpr int kSegment = 16;

// 1 / n for the distances n across a segment, with 1 / 0 taken as 0: a look-up
// in place of a division (the table holds the same correctly rounded quotients).
constexpr std::array<float, kSegment + 1> kInverse = [] {
  std::array<float, kSegment + 1> a{};
  for (int n = 1; n <= kSegment; ++n) a[n] = 1.0f / static_cast<float>(n);
  return a;
}();

// A colour value 0..255 in 16.16 fixed point (NaN gives 0).
inline int32_t ColourFixed(float f) {
  f = std::min(std::max(0.0f, f), 255.0f);
  return static_cast<int32_t>(f * 65536.0f);
}
// The byte of a 16.16 colour value, rounded.
inline uint32_t ColourByte(int32_t f) { return static_cast<uint32_t>(f + 32768) >> 16; }

// The 16.16 colour channels (b, g, r, a) at a segment's start and their step
// per pixel, from the exact values at both ends; `inv` is 1 / the distance.
inline void ColourSteps(const float* e0, const float* e1, float inv, int32_t* c, int32_t* d) {
#ifdef VELKA_RASTER_SSE2
  // ColourFixed on four lanes (max with the value first: NaN gives 0).
  auto fixed = [](const float* f) {
    const __m128 v = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(f), _mm_setzero_ps()), _mm_set1_ps(255.0f));
    return _mm_cvttps_epi32(_mm_mul_ps(v, _mm_set1_ps(65536.0f)));
  };
  const __m128i a = fixed(e0), b = fixed(e1);
  const __m128i step = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(b, a)), _mm_set1_ps(inv)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(c), a);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), step);
#else
  for (int j = 0; j < 4; ++j) {
    c[j] = ColourFixed(e0[j]);
    d[j] = static_cast<int32_t>((ColourFixed(e1[j]) - c[j]) * inv);
  }
#endif
}

#ifdef VELKA_RASTER_SSE2
// Four texel coordinates in 16.16 fixed point, rounded half away from zero as
// WrapFixed::From does but two at a time; false (and the lanes left to From)
// when one of them does not fit 32 bits or is not a number.
inline bool FixedLanes(__m128 texels, int32_t* out) {
  const __m128d scale = _mm_set1_pd(65536.0), half = _mm_set1_pd(0.5), sign = _mm_set1_pd(-0.0);
  const __m128d limit = _mm_set1_pd(2147483647.0);
  auto round = [&](__m128d f) {
    f = _mm_mul_pd(f, scale);
    return _mm_add_pd(f, _mm_or_pd(_mm_and_pd(f, sign), half));  // (-0 rounds to 0 either way)
  };
  const __m128d lo = round(_mm_cvtps_pd(texels)), hi = round(_mm_cvtps_pd(_mm_movehl_ps(texels, texels)));
  const int fits = _mm_movemask_pd(_mm_cmplt_pd(_mm_andnot_pd(sign, lo), limit)) &
                   _mm_movemask_pd(_mm_cmplt_pd(_mm_andnot_pd(sign, hi), limit));
  if (fits != 3) return false;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi)));
  return true;
}

// The point-sampled texels of four pixels, their positions stepped in 32-bit
// lanes. Only for power-of-two textures of at most 2^14 texels a side whose
// pitch is under 2^15 texels: wrapping by the mask then commutes with 32-bit
// overflow, so the lanes hold exactly the positions stepped one by one, and a
// texel's index (ty x pitch + tx) is one 16-bit multiply-add.
struct TexLanes {
  __m128i u{}, v{}, du4{}, dv4{}, umask{}, vmask{}, pitch{};
  const uint8_t* data = nullptr;
  TexLanes() = default;
  TexLanes(const TexView& t, int64_t fu, int64_t fv, int64_t du, int64_t dv) : data(t.data) {
    umask = _mm_set1_epi32(static_cast<int>((uint32_t{static_cast<uint32_t>(t.w)} << 16) - 1));
    vmask = _mm_set1_epi32(static_cast<int>((uint32_t{static_cast<uint32_t>(t.h)} << 16) - 1));
    u = Start(fu, du, umask), v = Start(fv, dv, vmask);
    du4 = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(du) * 4u));
    dv4 = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(dv) * 4u));
    pitch = _mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(t.pitchTexels) << 16) | 1u));
  }
  static __m128i Start(int64_t f, int64_t d, __m128i mask) {
    const auto f32 = static_cast<uint32_t>(f), d32 = static_cast<uint32_t>(d);
    const __m128i lanes = _mm_setr_epi32(static_cast<int>(f32), static_cast<int>(f32 + d32),
                                         static_cast<int>(f32 + 2 * d32), static_cast<int>(f32 + 3 * d32));
    return _mm_and_si128(lanes, mask);
  }
  template <bool k4444>
  __m128i Fetch() const {
    const __m128i tytx =
        _mm_or_si128(_mm_and_si128(v, _mm_set1_epi32(static_cast<int>(0xFFFF0000u))), _mm_srli_epi32(u, 16));
    const __m128i index = _mm_madd_epi16(tytx, pitch);
    const int i0 = _mm_cvtsi128_si32(index), i1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(index, 1));
    const int i2 = _mm_cvtsi128_si32(_mm_shuffle_epi32(index, 2)),
              i3 = _mm_cvtsi128_si32(_mm_shuffle_epi32(index, 3));
    auto at = [this](int i) -> int {
      if constexpr (k4444)
        return static_cast<int>(Expand4444(reinterpret_cast<const uint16_t*>(data)[i]));
      else
        return static_cast<int>(reinterpret_cast<const uint32_t*>(data)[i]);
    };
    return _mm_setr_epi32(at(i0), at(i1), at(i2), at(i3));
  }
  void Advance() {
    u = _mm_and_si128(_mm_add_epi32(u, du4), umask);
    v = _mm_and_si128(_mm_add_epi32(v, dv4), vmask);
  }
  // The first lane's position, for the pixels after the last quad.
  void Position(int64_t& fu, int64_t& fv) const {
    fu = static_cast<uint32_t>(_mm_cvtsi128_si32(u));
    fv = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
  }
};
#endif

// The stage's colour for one pixel: the texel, texel x diffuse, or the general
// texture stage, each fixed for the whole triangle.
enum class Combine { kTexel, kModulate, kGeneric };

// The exact attributes at one pixel of a span.
struct At {
  alignas(16) float c[4];  // b, g, r, a
  float u, v, f;
};

// A span's planes at its first pixel and their steps per pixel, which give
// the exact attributes at any pixel k of it.
template <SamplerKind K, bool kPersp, bool kFog, bool kFlat>
struct SpanPlanes {
  alignas(16) float at[Setup::kPlanes];  // z, q, u, v, b, g, r, a, f
  const float* dx;
  float texW, texH;
  SpanPlanes(const Setup& s, int x0, int y)
      : dx(s.stepX), texW(static_cast<float>(s.tex.w)), texH(static_cast<float>(s.tex.h)) {
    s.ValuesAt(x0, y, at);
  }
  // (written in place, field by field: a returned copy would be stored in
  // pieces and read back whole, which stalls)
  [[gnu::always_inline]] void Exact(int k, At& e) const {
    constexpr float half = IsLinear(K) ? 0.5f : 0.0f;
    const float kf = static_cast<float>(k);
    float w = 1.0f;
    if constexpr (kPersp) w = 1.0f / (at[1] + dx[1] * kf);
    if constexpr (K != SamplerKind::None) {
      e.u = (at[2] + dx[2] * kf) * w * texW - half;
      e.v = (at[3] + dx[3] * kf) * w * texH - half;
    }
    if constexpr (!kFlat) {
#ifdef VELKA_RASTER_SSE2
      // (one store of all four, which the segment's vector load of them takes
      // straight from the store)
      const __m128 c = _mm_add_ps(_mm_load_ps(at + 4), _mm_mul_ps(_mm_loadu_ps(dx + 4), _mm_set1_ps(kf)));
      _mm_store_ps(e.c, _mm_mul_ps(c, _mm_set1_ps(w)));
#else
      for (int j = 0; j < 4; ++j) e.c[j] = (at[4 + j] + dx[4 + j] * kf) * w;
#endif
    }
    if constexpr (kFog) e.f = (at[8] + dx[8] * kf) * w * 255.0f;
  }
};

// A segment's texel position, colour and fog at its first pixel in fixed
// point, and their steps per pixel.
struct Segment {
  int64_t fu = 0, fv = 0, du = 0, dv = 0;
  alignas(16) int32_t col[4] = {}, dcol[4] = {};  // b, g, r, a
  int32_t cf = 0, df = 0;
};

// The segment from the exact values at its ends; `inv` is 1 / the distance.
// (Exact and this are forced inline so that the AVX2 span, compiled for
// another target, takes them in too: a call per segment costs more than its
// pixels.)
template <bool kTextured, bool kFog, bool kFlat>
[[gnu::always_inline]] inline void StartSegment(const At& e0, const At& e1, float inv, const WrapFixed& wu,
                                                const WrapFixed& wv, Segment& g) {
  if constexpr (kTextured) {
    const float eu = (e1.u - e0.u) * inv, ev = (e1.v - e0.v) * inv;
#ifdef VELKA_RASTER_SSE2
    int32_t q[4];
    if (FixedLanes(_mm_setr_ps(e0.u, e0.v, eu, ev), q)) {
      g.fu = wu(q[0]), g.fv = wv(q[1]), g.du = wu(q[2]), g.dv = wv(q[3]);
    } else
#endif
    {
      g.fu = wu.From(e0.u), g.fv = wv.From(e0.v), g.du = wu.From(eu), g.dv = wv.From(ev);
    }
  }
  if constexpr (!kFlat) ColourSteps(e0.c, e1.c, inv, g.col, g.dcol);
  if constexpr (kFog) {
    g.cf = ColourFixed(e0.f);
    g.df = static_cast<int32_t>((ColourFixed(e1.f) - g.cf) * inv);
  }
}

// The far end `e1` of the segment from pixel k to kEnd (the near end's values
// when they are the same pixel), then the segment itself.
template <bool kTextured, bool kFog, bool kFlat, class Planes>
[[gnu::always_inline]] inline void BeginSegment(const Planes& planes, int k, int kEnd, const At& e0, At& e1,
                                                const WrapFixed& wu, const WrapFixed& wv, Segment& g) {
  if (kEnd > k)
    planes.Exact(kEnd, e1);
  else
    e1 = e0;
  StartSegment<kTextured, kFog, kFlat>(e0, e1, kInverse[kEnd - k], wu, wv, g);
}

template <SamplerKind K, bool kPersp, bool kDepth, bool kFog, bool kBlend, Combine kCombine, bool kFlat>
void SpanSegments(const Setup& s, const RasterTarget& t, int y, int x0, int x1) {
  uint32_t* row = t.color + static_cast<size_t>(y) * t.width;
  float* zrow = t.depth + static_cast<size_t>(y) * t.width;
  const SpanPlanes<K, kPersp, kFog, kFlat> planes(s, x0, y);
  const float z0 = planes.at[0], zdx = s.stepX[0];
  const RasterState& st = *s.st;
  const TexView& tex = s.tex;
  const WrapFixed wu(tex.w), wv(tex.h);
  constexpr bool kTextured = K != SamplerKind::None;
  // Blended spans without depth go through the row kernel a chunk at a time.
  constexpr bool kKernelBlend = kBlend && !kDepth;
  const bool stdBlend = s.stdBlend;
  const uint32_t depthMask = DepthMask(st.zFunc);
#ifdef VELKA_RASTER_SSE2
  // Opaque spans through the plain texture stage go four pixels at a time.
  constexpr bool kQuads = !kBlend && kCombine != Combine::kGeneric;
  constexpr bool kPointLanes = K == SamplerKind::Point8888 || K == SamplerKind::Point4444;
  const __m128i fog16 = Widen(st.fogColor);
#endif

  alignas(16) uint32_t out[kChunk];
  int pending = 0;  // pixels in `out` not yet blended into the row
  // The exact values at both ends of a segment, the far end becoming the
  // next segment's near one (alternating places: no copy).
  At ends[2] = {};
  planes.Exact(0, ends[0]);
  int near = 0;
  for (int k = 0, n = x1 - x0; k < n;) {
    const int len = std::min(kSegment, n - k);
    // The segment's far end: the next segment's first pixel, or the last pixel.
    const int kEnd = k + len < n ? k + len : n - 1;
    Segment g;
    BeginSegment<kTextured, kFog, kFlat>(planes, k, kEnd, ends[near], ends[near ^ 1], wu, wv, g);
    int64_t fu = g.fu, fv = g.fv;
    const int64_t du = g.du, dv = g.dv;
    int32_t* col = g.col;
    const int32_t* dcol = g.dcol;
    int32_t cf = g.cf;
    const int32_t df = g.df;
    int i = 0;
#ifdef VELKA_RASTER_SSE2
    if constexpr (kQuads) {
      // Colour and fog of the quad's first pixel and their steps (per pixel
      // for the colour, per quad for the fog), stepped in the lanes.
      const __m128i dc = _mm_load_si128(reinterpret_cast<const __m128i*>(dcol)), dc4 = _mm_slli_epi32(dc, 2);
      __m128i cq = _mm_load_si128(reinterpret_cast<const __m128i*>(col));
      __m128i fq = _mm_setr_epi32(cf, cf + df, cf + 2 * df, cf + 3 * df);
      const __m128i df4 = _mm_set1_epi32(4 * df);
      // Texel positions of the quad, when the lanes can hold them.
      const bool lanes = kPointLanes && s.texLanes;
      TexLanes tl;
      if (lanes) tl = TexLanes(s.tex, fu, fv, du, dv);
      for (; i + 4 <= len; i += 4, k += 4) {
        const int x = x0 + k;
        __m128i pass = _mm_set1_epi32(-1);
        __m128 z = _mm_setzero_ps();
        if constexpr (kDepth) {
          const __m128 kf = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(k), _mm_setr_epi32(0, 1, 2, 3)));
          z = _mm_add_ps(_mm_set1_ps(z0), _mm_mul_ps(_mm_set1_ps(zdx), kf));
          pass = DepthPasses4(depthMask, z, _mm_loadu_ps(zrow + x));
        }
        const int passed = _mm_movemask_ps(_mm_castsi128_ps(pass));
        if (passed != 0) {
          // (gathered in registers: a vector load of four scalar stores would
          // wait for the stores to retire)
          __m128i texels;
          if (lanes) {
            texels = tl.Fetch<K == SamplerKind::Point4444>();
          } else {
            uint32_t t4[4];
            for (uint32_t& texel : t4) {
              texel = FetchFixed<K>(tex, fu, fv);
              if constexpr (kTextured) fu = wu.Step(fu, du), fv = wv.Step(fv, dv);
            }
            texels = _mm_setr_epi32(static_cast<int>(t4[0]), static_cast<int>(t4[1]), static_cast<int>(t4[2]),
                                    static_cast<int>(t4[3]));
          }
          __m128i diff = _mm_set1_epi32(static_cast<int>(s.flatColour));
          if constexpr (!kFlat) diff = DiffuseQuad(cq, dc);
          const __m128i fi = kFog ? ColourBytes4(fq) : _mm_setzero_si128();
          __m128i c = ShadeQuad<kCombine == Combine::kModulate, kFog>(texels, diff, fog16, fi);
          if (kDepth && passed != 0xF) {
            const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            c = _mm_or_si128(_mm_and_si128(pass, c), _mm_andnot_si128(pass, old));
          }
          _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), c);
          if (kDepth && st.depthWrite) {
            const __m128 m = _mm_castsi128_ps(pass);
            _mm_storeu_ps(zrow + x, _mm_or_ps(_mm_and_ps(m, z), _mm_andnot_ps(m, _mm_loadu_ps(zrow + x))));
          }
        } else if constexpr (kTextured) {
          if (!lanes)
            for (int j = 0; j < 4; ++j) fu = wu.Step(fu, du), fv = wv.Step(fv, dv);
        }
        if (lanes) tl.Advance();
        if constexpr (!kFlat) cq = _mm_add_epi32(cq, dc4);
        if constexpr (kFog) fq = _mm_add_epi32(fq, df4);
      }
      if (lanes) tl.Position(fu, fv);
      if constexpr (!kFlat) _mm_store_si128(reinterpret_cast<__m128i*>(col), cq);
      if constexpr (kFog) cf = _mm_cvtsi128_si32(fq);
    }
#endif
    for (; i < len; ++i, ++k) {
      const int x = x0 + k;
      bool draw = true;
      float z = 0;
      if constexpr (kDepth) {
        z = z0 + zdx * static_cast<float>(k);
        draw = DepthPasses(depthMask, z, zrow[x]);
      }
      if (draw) {
        const uint32_t texel = FetchFixed<K>(tex, fu, fv);
        uint32_t diff = s.flatColour;
        // (the general stage is rare: it asks whether the colour is flat per pixel)
        if (!kFlat && (kCombine != Combine::kGeneric || !s.flatDiffuse))
          diff = ColourByte(col[0]) | ColourByte(col[1]) << 8 | ColourByte(col[2]) << 16 |
                 ColourByte(col[3]) << 24;
        uint32_t c;
        if constexpr (kCombine == Combine::kModulate && kFog) {
          c = ModulateFogColour(texel, diff, st.fogColor, ColourByte(cf));
        } else {
          if constexpr (kCombine == Combine::kTexel)
            c = texel;
          else if constexpr (kCombine == Combine::kModulate)
            c = ModulateColour(texel, diff);
          else
            c = CombineGeneric(st.stage, st.textureFactor, texel, diff);
          if constexpr (kFog) c = FogColour(c, st.fogColor, ColourByte(cf));
        }
        if constexpr (kKernelBlend) {
          if (stdBlend) {
            out[pending++] = c;
            if (pending == kChunk) {
              BlendRow(row + x + 1 - pending, out, pending, 0xFFFFFFFFu);
              pending = 0;
            }
          } else {
            row[x] = BlendGeneric(c, row[x], st.srcBlend, st.destBlend);
          }
        } else {
          if constexpr (kBlend) {
            const uint32_t d = row[x];
            if (stdBlend) {
              uint32_t al = c >> 24, ia = 255 - al, blended = 0;
              for (int sh = 0; sh < 32; sh += 8)
                blended |= Div255Round(Channel(c, sh) * al + Channel(d, sh) * ia) << sh;
              c = blended;
            } else {
              c = BlendGeneric(c, d, st.srcBlend, st.destBlend);
            }
          }
          row[x] = c;
          if constexpr (kDepth) {
            if (st.depthWrite) zrow[x] = z;
          }
        }
      }
      if constexpr (kTextured) {
        fu = wu.Step(fu, du);
        fv = wv.Step(fv, dv);
      }
      if constexpr (!kFlat)
        for (int j = 0; j < 4; ++j) col[j] += dcol[j];
      if constexpr (kFog) cf += df;
    }
    near ^= 1;
  }
  if constexpr (kKernelBlend) {
    if (pending > 0) BlendRow(row + x1 - pending, out, pending, 0xFFFFFFFFu);
  }
}

template <SamplerKind K, bool kPersp, bool kDepth, bool kFog, bool kBlend>
void Span(const Setup& s, const RasterTarget& t, int y, int x0, int x1) {
  if constexpr (!kPersp && !kDepth && !kFog && K != SamplerKind::None) {
    if (s.flatDiffuse && (s.stdModulate || s.passTexel) && (!kBlend || s.stdBlend))
      return AffineSpan<K>(s, t, y, x0, x1, kBlend);
  }
  // Everything constant over the triangle is decided here, once per span.
  const Combine combine = s.passTexel     ? Combine::kTexel
                          : s.stdModulate ? Combine::kModulate
                                          : Combine::kGeneric;
  auto run = [&]<Combine C, bool F>() {
    SpanSegments<K, kPersp, kDepth, kFog, kBlend, C, F>(s, t, y, x0, x1);
  };
  if (combine == Combine::kTexel)
    run.template operator()<Combine::kTexel, true>();
  else if (combine == Combine::kModulate && s.flatDiffuse)
    run.template operator()<Combine::kModulate, true>();
  else if (combine == Combine::kModulate)
    run.template operator()<Combine::kModulate, false>();
  else
    run.template operator()<Combine::kGeneric, false>();
}

#ifdef VELKA_RASTER_SSE2
// Eight pixels a step with AVX2, for the common case of the view: opaque,
// point-sampled 32-bit power-of-two textures (the texel positions in lanes, as
// TexLanes), texel or texel x diffuse, perspective-correct, depth-tested and
// fogged. The arithmetic is the four-pixel path's lane for lane, so both draw
// the same pixels. A segment's last pixels go as one group of eight whose
// lanes past the span are masked off, in memory too.

// ColourBytes4 on eight lanes.
__attribute__((target("avx2"))) inline __m256i ColourBytes8(__m256i f) {
  return _mm256_srli_epi32(_mm256_add_epi32(f, _mm256_set1_epi32(32768)), 16);
}

__attribute__((target("avx2"))) inline __m256 DepthPasses8(uint32_t mask, __m256 z, __m256 stored) {
  __m256 pass = _mm256_setzero_ps();
  if (mask & 1u) pass = _mm256_or_ps(pass, _mm256_cmp_ps(z, stored, _CMP_UNORD_Q));
  if (mask & 2u) pass = _mm256_or_ps(pass, _mm256_cmp_ps(z, stored, _CMP_LT_OQ));
  if (mask & 4u) pass = _mm256_or_ps(pass, _mm256_cmp_ps(z, stored, _CMP_EQ_OQ));
  if (mask & 16u) pass = _mm256_or_ps(pass, _mm256_cmp_ps(z, stored, _CMP_GT_OQ));
  return pass;
}

// Two pixels per 128-bit half in 16-bit lanes, as _mm256_unpack{lo,hi}_epi8
// lay out a group (pixels 0, 1 | 4, 5 and 2, 3 | 6, 7): the fog weights, the
// factor on colour and 255 on alpha.
__attribute__((target("avx2"))) inline __m256i FogWeights8(__m256i pairs) {
  const __m256i rgb = _mm256_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0);
  const __m256i alpha = _mm256_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255);
  return _mm256_or_si256(_mm256_and_si256(pairs, rgb), alpha);
}

// Eight texel positions, pixel j's at start + j x step in 32-bit lanes, wrapped.
__attribute__((target("avx2"))) inline __m256i TexelLanes8(int64_t start, int64_t step, __m256i mask) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i f = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(start)));
  const __m256i d = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(step)));
  return _mm256_and_si256(_mm256_add_epi32(f, _mm256_mullo_epi32(lane, d)), mask);
}

template <bool kPersp, bool kDepth, bool kFog, Combine kCombine, bool kFlat>
__attribute__((target("avx2"))) void SpanOctets(const Setup& s, const RasterTarget& t, int y, int x0,
                                                int x1) {
  constexpr bool kModulate = kCombine == Combine::kModulate;
  uint32_t* row = t.color + static_cast<size_t>(y) * t.width;
  float* zrow = t.depth + static_cast<size_t>(y) * t.width;
  const SpanPlanes<SamplerKind::Point8888, kPersp, kFog, kFlat> planes(s, x0, y);
  const RasterState& st = *s.st;
  const TexView& tex = s.tex;
  const WrapFixed wu(tex.w), wv(tex.h);
  const uint32_t depthMask = DepthMask(st.zFunc);
  const bool depthWrite = kDepth && st.depthWrite;

  const __m256i zero = _mm256_setzero_si256(), k255 = _mm256_set1_epi16(255);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256 z0 = _mm256_set1_ps(planes.at[0]), zdx = _mm256_set1_ps(s.stepX[0]);
  const __m256i fog16 = _mm256_broadcastq_epi64(Widen(st.fogColor));
  const __m256i flat16 = _mm256_broadcastq_epi64(Widen(s.flatColour));
  const __m256i umask = _mm256_set1_epi32(static_cast<int>((static_cast<uint32_t>(tex.w) << 16) - 1));
  const __m256i vmask = _mm256_set1_epi32(static_cast<int>((static_cast<uint32_t>(tex.h) << 16) - 1));
  const __m256i pitch =
      _mm256_set1_epi32(static_cast<int>((static_cast<uint32_t>(tex.pitchTexels) << 16) | 1u));
  const __m256i rowBits = _mm256_set1_epi32(static_cast<int>(0xFFFF0000u));
  const int* texels = reinterpret_cast<const int*>(tex.data);

  // The exact values at both ends of a segment, the far end becoming the
  // next segment's near one (alternating places: no copy); `nearAt` is the
  // pixel whose values ends[near] holds, -1 for none yet.
  At ends[2] = {};
  int near = 0, nearAt = -1;
  static_assert(kSegment == 16, "a segment is two groups");
  for (int k = 0, n = x1 - x0; k < n;) {
    const int len = std::min(kSegment, n - k);
    const int kEnd = k + len < n ? k + len : n - 1;
    // The depth test of the segment's groups comes first: a segment hidden
    // throughout (behind a wall drawn before) skips its setup.
    __m256i pass[2];
    __m256 z[2] = {_mm256_setzero_ps(), _mm256_setzero_ps()};
    int groups = 0, any = 0;
    for (int i = 0; i < len; i += 8, ++groups) {
      const int x = x0 + k + i;
      const bool whole = i + 8 <= len;  // all eight pixels in the span
      __m256i p = whole ? _mm256_set1_epi32(-1) : _mm256_cmpgt_epi32(_mm256_set1_epi32(len - i), lane);
      if constexpr (kDepth) {
        z[groups] = _mm256_add_ps(
            z0, _mm256_mul_ps(zdx, _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(k + i), lane))));
        // (the lanes past the span are not read: they may lie past the row)
        const __m256 stored = whole ? _mm256_loadu_ps(zrow + x) : _mm256_maskload_ps(zrow + x, p);
        p = _mm256_and_si256(p, _mm256_castps_si256(DepthPasses8(depthMask, z[groups], stored)));
      }
      pass[groups] = p;
      any |= _mm256_movemask_ps(_mm256_castsi256_ps(p));
    }
    if (any == 0) {
      k += len;
      continue;
    }
    if (nearAt != k) planes.Exact(k, ends[near]);
    Segment g;
    BeginSegment<true, kFog, kFlat>(planes, k, kEnd, ends[near], ends[near ^ 1], wu, wv, g);
    __m256i u = TexelLanes8(g.fu, g.du, umask), v = TexelLanes8(g.fv, g.dv, vmask);
    const __m256i du8 = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(g.du) * 8u));
    const __m256i dv8 = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(g.dv) * 8u));
    // Colour: pixels 0 | 4 of the group, the others a step or three on.
    __m256i c04 = zero, dc = zero;
    if constexpr (!kFlat) {
      const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(g.col));
      const __m128i d = _mm_load_si128(reinterpret_cast<const __m128i*>(g.dcol));
      const __m128i c4 = _mm_add_epi32(c, _mm_slli_epi32(d, 2));
      c04 = _mm256_inserti128_si256(_mm256_castsi128_si256(c), c4, 1);
      dc = _mm256_broadcastsi128_si256(d);
    }
    const __m256i dc8 = _mm256_slli_epi32(dc, 3);
    __m256i fq = _mm256_add_epi32(_mm256_set1_epi32(g.cf), _mm256_mullo_epi32(lane, _mm256_set1_epi32(g.df)));
    const __m256i df8 = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(g.df) * 8u));

    for (int gi = 0; gi < groups; ++gi) {
      const int x = x0 + k + 8 * gi;
      const bool whole = 8 * gi + 8 <= len;
      const int passed = _mm256_movemask_ps(_mm256_castsi256_ps(pass[gi]));
      if (passed != 0) {
        const __m256i tytx = _mm256_or_si256(_mm256_and_si256(v, rowBits), _mm256_srli_epi32(u, 16));
        const __m256i texel = _mm256_i32gather_epi32(texels, _mm256_madd_epi16(tytx, pitch), 4);
        __m256i lo = _mm256_unpacklo_epi8(texel, zero), hi = _mm256_unpackhi_epi8(texel, zero);
        if constexpr (kModulate) {
          __m256i dlo = flat16, dhi = flat16;
          if constexpr (!kFlat) {
            // (the saturating packs and the 255 cap give what packing to bytes does)
            const __m256i c15 = _mm256_add_epi32(c04, dc), c26 = _mm256_add_epi32(c15, dc),
                          c37 = _mm256_add_epi32(c26, dc);
            dlo = _mm256_min_epi16(_mm256_packs_epi32(ColourBytes8(c04), ColourBytes8(c15)), k255);
            dhi = _mm256_min_epi16(_mm256_packs_epi32(ColourBytes8(c26), ColourBytes8(c37)), k255);
          }
          lo = Div255LanesAvx2(_mm256_mullo_epi16(lo, dlo));
          hi = Div255LanesAvx2(_mm256_mullo_epi16(hi, dhi));
        }
        if constexpr (kFog) {
          __m256i f16 = _mm256_packs_epi32(ColourBytes8(fq), ColourBytes8(fq));
          f16 = _mm256_unpacklo_epi16(f16, f16);  // f0 f0 f1 f1 f2 f2 f3 f3 | f4 f4 ... f7 f7
          const __m256i flo = FogWeights8(_mm256_unpacklo_epi32(f16, f16)),
                        fhi = FogWeights8(_mm256_unpackhi_epi32(f16, f16));
          lo = Div255LanesAvx2(_mm256_add_epi16(_mm256_mullo_epi16(lo, flo),
                                                _mm256_mullo_epi16(fog16, _mm256_sub_epi16(k255, flo))));
          hi = Div255LanesAvx2(_mm256_add_epi16(_mm256_mullo_epi16(hi, fhi),
                                                _mm256_mullo_epi16(fog16, _mm256_sub_epi16(k255, fhi))));
        }
        __m256i c = _mm256_packus_epi16(lo, hi);
        const __m256i m = pass[gi];
        const __m256 zg = z[gi];
        __m256* zp = reinterpret_cast<__m256*>(zrow + x);
        __m256i* cp = reinterpret_cast<__m256i*>(row + x);
        if (passed == 0xFF) {
          _mm256_storeu_si256(cp, c);
          if (depthWrite) _mm256_storeu_ps(reinterpret_cast<float*>(zp), zg);
        } else if (whole) {
          c = _mm256_blendv_epi8(_mm256_loadu_si256(cp), c, m);
          _mm256_storeu_si256(cp, c);
          if (depthWrite)
            _mm256_storeu_ps(reinterpret_cast<float*>(zp),
                             _mm256_blendv_ps(_mm256_loadu_ps(reinterpret_cast<const float*>(zp)), zg,
                                              _mm256_castsi256_ps(m)));
        } else {
          _mm256_maskstore_epi32(reinterpret_cast<int*>(row + x), m, c);
          if (depthWrite) _mm256_maskstore_ps(zrow + x, m, zg);
        }
      }
      u = _mm256_and_si256(_mm256_add_epi32(u, du8), umask);
      v = _mm256_and_si256(_mm256_add_epi32(v, dv8), vmask);
      c04 = _mm256_add_epi32(c04, dc8);
      fq = _mm256_add_epi32(fq, df8);
    }
    k += len;
    near ^= 1;
    nearAt = kEnd;
  }
}

// The eight-pixel span for the stage at hand.
template <bool kPersp, bool kDepth, bool kFog>
void WideSpan(const Setup& s, const RasterTarget& t, int y, int x0, int x1) {
  if (s.passTexel)
    SpanOctets<kPersp, kDepth, kFog, Combine::kTexel, true>(s, t, y, x0, x1);
  else if (s.flatDiffuse)
    SpanOctets<kPersp, kDepth, kFog, Combine::kModulate, true>(s, t, y, x0, x1);
  else
    SpanOctets<kPersp, kDepth, kFog, Combine::kModulate, false>(s, t, y, x0, x1);
}
#endif

using SpanFn = void (*)(const Setup&, const RasterTarget&, int, int, int);

template <SamplerKind K, int kFlags>
constexpr SpanFn MakeSpan() {
  return &Span<K, (kFlags & 8) != 0, (kFlags & 4) != 0, (kFlags & 2) != 0, (kFlags & 1) != 0>;
}

template <SamplerKind K, int... F>
constexpr auto SpanRow(std::integer_sequence<int, F...>) {
  return std::array<SpanFn, sizeof...(F)>{MakeSpan<K, F>()...};
}

const std::array<std::array<SpanFn, 16>, 5> kSpans = {
    SpanRow<SamplerKind::None>(std::make_integer_sequence<int, 16>{}),
    SpanRow<SamplerKind::Point8888>(std::make_integer_sequence<int, 16>{}),
    SpanRow<SamplerKind::Point4444>(std::make_integer_sequence<int, 16>{}),
    SpanRow<SamplerKind::Linear8888>(std::make_integer_sequence<int, 16>{}),
    SpanRow<SamplerKind::Linear4444>(std::make_integer_sequence<int, 16>{}),
};

#ifdef VELKA_RASTER_SSE2
// WideSpan by perspective, depth test and fog (flags >> 1).
const std::array<SpanFn, 8> kWideSpans = {
    &WideSpan<false, false, false>, &WideSpan<false, false, true>, &WideSpan<false, true, false>,
    &WideSpan<false, true, true>,   &WideSpan<true, false, false>, &WideSpan<true, false, true>,
    &WideSpan<true, true, false>,   &WideSpan<true, true, true>,
};
#endif

Plane MakePlane(const double* x, const double* y, double a0, double a1, double a2, double det) {
  double dx1 = x[1] - x[0], dy1 = y[1] - y[0], dx2 = x[2] - x[0], dy2 = y[2] - y[0];
  double da1 = a1 - a0, da2 = a2 - a0;
  Plane p;
  p.dx = (da1 * dy2 - da2 * dy1) / det;
  p.dy = (da2 * dx1 - da1 * dx2) / det;
  p.c = a0 - p.dx * x[0] - p.dy * y[0];
  return p;
}

bool IsStdModulate(const TextureStageStates& s) {
  auto texDiff = [](uint32_t a1, uint32_t a2) {
    a1 &= 0xF;
    a2 &= 0xF;
    bool d1 = a1 == kTaDiffuse || a1 == kTaCurrent, d2 = a2 == kTaDiffuse || a2 == kTaCurrent;
    return (a1 == kTaTexture && d2) || (a2 == kTaTexture && d1);
  };
  return s.colorOp == kTopModulate && s.alphaOp == kTopModulate && texDiff(s.colorArg1, s.colorArg2) &&
         texDiff(s.alphaArg1, s.alphaArg2);
}

}  // namespace

void RasterizeTriangle(const RasterTarget& target, const RasterState& state, const RasterVertex& v0,
                       const RasterVertex& v1, const RasterVertex& v2) {
  const RasterVertex* v[3] = {&v0, &v1, &v2};
  int64_t X[3], Y[3];
  constexpr float kLimit = 32768.0f;
  for (int i = 0; i < 3; ++i) {
    if (!(std::fabs(v[i]->x) < 1e30f && std::fabs(v[i]->y) < 1e30f)) return;
    float x = std::clamp(v[i]->x, -kLimit, kLimit), y = std::clamp(v[i]->y, -kLimit, kLimit);
    X[i] = std::llround(static_cast<double>(x) * (1 << kSubPixelBits));
    Y[i] = std::llround(static_cast<double>(y) * (1 << kSubPixelBits));
  }
  int64_t cross = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (cross == 0) return;
  if (cross < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
  }

  // Edge a -> b: E(p) = A px + B py + C, positive inside.
  struct Edge {
    int64_t A, B, C;
    bool inclusive;
  } edges[3];
  for (int i = 0; i < 3; ++i) {
    int a = i, b = (i + 1) % 3;
    Edge& e = edges[i];
    e.A = Y[a] - Y[b];
    e.B = X[b] - X[a];
    e.C = -(e.A * X[a] + e.B * Y[a]);
    e.inclusive = e.A > 0 || (e.A == 0 && e.B > 0);  // left edge, or top edge
  }

  constexpr int64_t kOne = 1 << kSubPixelBits;
  int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
  int64_t yStart = std::max<int64_t>(CeilDiv(minY, kOne), 0);
  int64_t yEnd = std::min<int64_t>(FloorDiv(maxY, kOne), target.height - 1);
  if (yStart > yEnd) return;
  // Nor when it lies wholly left or right of the target (the clipper's guard
  // band lets such triangles through).
  const int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
  if (CeilDiv(minX, kOne) > target.width - 1 || FloorDiv(maxX, kOne) < 0) return;

  // Attribute planes over the snapped positions.
  double px[3], py[3];
  for (int i = 0; i < 3; ++i) {
    px[i] = static_cast<double>(X[i]) / kOne;
    py[i] = static_cast<double>(Y[i]) / kOne;
  }
  double det = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
  bool persp = !(v[0]->rhw == v[1]->rhw && v[1]->rhw == v[2]->rhw);
  double q[3];
  for (int i = 0; i < 3; ++i) q[i] = persp ? v[i]->rhw : 1.0;
  auto plane = [&](float RasterVertex::*m, bool perspective) {
    double s0 = perspective ? q[0] : 1.0, s1 = perspective ? q[1] : 1.0, s2 = perspective ? q[2] : 1.0;
    return MakePlane(px, py, v[0]->*m * s0, v[1]->*m * s1, v[2]->*m * s2, det);
  };
  Setup s;
  s.st = &state;
  s.z = plane(&RasterVertex::z, false);
  s.q = MakePlane(px, py, q[0], q[1], q[2], det);
  s.u = plane(&RasterVertex::u, true);
  s.v = plane(&RasterVertex::v, true);
  s.r = plane(&RasterVertex::r, true);
  s.g = plane(&RasterVertex::g, true);
  s.b = plane(&RasterVertex::b, true);
  s.a = plane(&RasterVertex::a, true);
  s.f = plane(&RasterVertex::fog, true);
  s.Gather();
  s.stdModulate = IsStdModulate(state.stage);
  s.stdBlend = state.srcBlend == kBlendSrcAlpha && state.destBlend == kBlendInvSrcAlpha;
  s.flatDiffuse = false;
  s.flatColour = 0;
  if (v[0]->r == v[1]->r && v[0]->r == v[2]->r && v[0]->g == v[1]->g && v[0]->g == v[2]->g &&
      v[0]->b == v[1]->b && v[0]->b == v[2]->b && v[0]->a == v[1]->a && v[0]->a == v[2]->a) {
    s.flatDiffuse = true;
    s.flatColour = ToByte(v[0]->b) | ToByte(v[0]->g) << 8 | ToByte(v[0]->r) << 16 | ToByte(v[0]->a) << 24;
  }
  s.passTexel = s.stdModulate && s.flatDiffuse && s.flatColour == 0xFFFFFFFFu;
  s.texLanes = false;

  SamplerKind kind = SamplerKind::None;
  if (state.texture && state.stage.colorOp != kTopDisable) {
    const Texture& t = *state.texture;
    const int texelBytes = t.GetFormat() == Format::A4R4G4B4 ? 2 : 4;
    s.tex = TexView{t.Data(), t.Width(), t.Height(), t.Pitch(), t.Pitch() / texelBytes};
    auto smallPow2 = [](int n) { return n > 0 && n <= (1 << 14) && (n & (n - 1)) == 0; };
    s.texLanes = smallPow2(t.Width()) && smallPow2(t.Height()) && t.Pitch() % texelBytes == 0 &&
                 s.tex.pitchTexels < (1 << 15);
    // Magnification or minification, from the texel-to-pixel ratio at the centroid.
    double cx = (px[0] + px[1] + px[2]) / 3, cy = (py[0] + py[1] + py[2]) / 3;
    double qc = s.q.c + s.q.dx * cx + s.q.dy * cy;
    double uc = (s.u.c + s.u.dx * cx + s.u.dy * cy) / qc, vc = (s.v.c + s.v.dx * cx + s.v.dy * cy) / qc;
    double dudx = (s.u.dx - uc * s.q.dx) / qc * t.Width(), dvdx = (s.v.dx - vc * s.q.dx) / qc * t.Height();
    double dudy = (s.u.dy - uc * s.q.dy) / qc * t.Width(), dvdy = (s.v.dy - vc * s.q.dy) / qc * t.Height();
    double rho2 = std::max(dudx * dudx + dvdx * dvdx, dudy * dudy + dvdy * dvdy);
    uint32_t filter = rho2 <= 1.0 + 1e-9 ? state.sampler.magFilter : state.sampler.minFilter;
    bool is4444 = t.GetFormat() == Format::A4R4G4B4;
    if (filter == kTexfLinear)
      kind = is4444 ? SamplerKind::Linear4444 : SamplerKind::Linear8888;
    else
      kind = is4444 ? SamplerKind::Point4444 : SamplerKind::Point8888;
  }
  int flags = (persp ? 8 : 0) | (state.depthTest ? 4 : 0) | (state.fog ? 2 : 0) | (state.blend ? 1 : 0);
  SpanFn span = kSpans[static_cast<int>(kind)][flags];
#ifdef VELKA_RASTER_SSE2
  // Opaque perspective, depth-tested or fogged spans of the plain stage over
  // point-sampled texels in lanes go eight pixels at a time where AVX2 is there.
  if (kind == SamplerKind::Point8888 && s.texLanes && !state.blend && (flags & 14) != 0 &&
      (s.passTexel || s.stdModulate) && KernelLevel() >= 2)
    span = kWideSpans[flags >> 1];
#endif

  // A sloped edge bounds each row's span at floor(n / s), with a numerator n
  // that changes by the same amount from row to row: the quotient and the
  // remainder are stepped instead of divided anew on every row.
  struct Bound {
    int64_t q, r, s, dq, dr;
    int64_t Next() {
      const int64_t out = q;
      q += dq, r += dr;
      // (without a branch: the carry follows the edge's slope, not a pattern)
      const int64_t carry = r >= s;
      q += carry, r -= s & -carry;
      return out;
    }
  };
  auto bound = [](int64_t n, int64_t s, int64_t dn) {
    Bound b{FloorDiv(n, s), 0, s, FloorDiv(dn, s), 0};
    b.r = n - b.q * s;
    b.dr = dn - b.dq * s;
    return b;
  };
  Bound lower[3], upper[3];
  const Edge* level[3];
  int lowers = 0, uppers = 0, levels = 0;
  for (const Edge& e : edges) {
    const int64_t k = e.B * yStart * kOne + e.C, dk = e.B * kOne;  // E at (0, y) and its step
    if (e.A > 0) {  // the first pixel x with E >= 0 (inclusive) or E > 0
      lower[lowers++] = bound(-k + e.A * kOne - (e.inclusive ? 1 : 0), e.A * kOne, -dk);
    } else if (e.A < 0) {  // one past the last pixel with E > 0
      upper[uppers++] = bound(k - e.A * kOne - 1, -e.A * kOne, dk);
    } else {
      level[levels++] = &e;
    }
  }
  for (int64_t y = yStart; y <= yEnd; ++y) {
    int64_t lo = 0, hi = target.width;
    for (int i = 0; i < lowers; ++i) lo = std::max(lo, lower[i].Next());
    for (int i = 0; i < uppers; ++i) hi = std::min(hi, upper[i].Next());
    bool empty = false;
    for (int i = 0; i < levels; ++i) {
      const int64_t k = level[i]->B * y * kOne + level[i]->C;
      empty |= k < 0 || (k == 0 && !level[i]->inclusive);
    }
    if (empty || lo >= hi) continue;
#ifdef VELKA_RASTER_SSE2
    // The next row's span lies about under this one: its colour and depth are
    // asked for now, to arrive while this row is drawn.
    if (y < yEnd) {
      const size_t next = static_cast<size_t>(y + 1) * target.width;
      for (int64_t x = lo & ~int64_t{15}; x < hi; x += 16) {
        _mm_prefetch(reinterpret_cast<const char*>(target.color + next + x), _MM_HINT_T0);
        if (state.depthTest)
          _mm_prefetch(reinterpret_cast<const char*>(target.depth + next + x), _MM_HINT_T0);
      }
    }
#endif
    span(s, target, static_cast<int>(y), static_cast<int>(lo), static_cast<int>(hi));
  }
}

}  // namespace velka::render::detail
