// Row kernels of the axis-aligned copy path: scalar, SSE2 and AVX2, chosen at
// run time. The vector versions work on 16-bit lanes, where the exact rounding
// division by 255 is an add and a high multiply (div255_lanes.h).
#include "platform/render/kernels.h"

#include <algorithm>
#include <cstring>

#include "platform/render/div255_lanes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Set only on x86 targets. Every vector kernel and the CPU checks compile only under it, so
// elsewhere DetectLevel returns 0 and all rows take the scalar loops.
#define VELKA_X86 1
#endif

namespace velka::render::detail {
namespace {

// Multiplies each of the four bytes, alpha included, by the matching byte of c and divides by 255
// with rounding. For example, a channel of 200 under 128 gives 25600 / 255 = 100.39, which rounds
// to 100.
uint32_t ModulatePixel(uint32_t s, uint32_t c) {
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) out |= Div255Round(((s >> sh) & 0xFF) * ((c >> sh) & 0xFF)) << sh;
  return out;
}

// Source-over using s's own alpha, applied to all four bytes: round((s·a + d·(255 − a)) / 255).
// With a = 255 the result is s exactly, and with a = 0 it is d. With a = 128, s = 255 and d = 0, a
// channel comes out as 128.
uint32_t BlendPixel(uint32_t s, uint32_t d) {
  uint32_t a = s >> 24, ia = 255 - a, out = 0;
  for (int sh = 0; sh < 32; sh += 8)
    out |= Div255Round(((s >> sh) & 0xFF) * a + ((d >> sh) & 0xFF) * ia) << sh;
  return out;
}

void ModulateScalar(uint32_t* dst, const uint32_t* src, int n, uint32_t c) {
  for (int i = 0; i < n; ++i) dst[i] = ModulatePixel(src[i], c);
}

// A white colour skips modulation, because round(x·255 / 255) = x leaves every byte as it is.
void BlendScalar(uint32_t* dst, const uint32_t* src, int n, uint32_t c) {
  if (c == 0xFFFFFFFFu) {
    for (int i = 0; i < n; ++i) dst[i] = BlendPixel(src[i], dst[i]);
  } else {
    for (int i = 0; i < n; ++i) dst[i] = BlendPixel(ModulatePixel(src[i], c), dst[i]);
  }
}

#ifdef VELKA_X86
// kTint modulates by colour and kBlend blends over dst. ModulateRow uses <true, false>. Four
// pixels are handled per step, as two pairs of 16-bit lanes.
template <bool kTint, bool kBlend>
void RowSse2(uint32_t* dst, const uint32_t* src, int n, uint32_t colour) {
  const __m128i zero = _mm_setzero_si128();
  // The colour's four bytes are widened to 16-bit lanes twice over, so they line up with the two
  // pixels held in slo and in shi.
  const __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), zero);
  const __m128i k255 = _mm_set1_epi16(255);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    // Only untinted blending may take these shortcuts. A tint with alpha below 255 would change an
    // opaque texel's alpha.
    if constexpr (kBlend && !kTint) {
      // Runs of opaque or clear texels (most of a picture) need no arithmetic.
      const __m128i alpha = _mm_and_si128(s, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
      // All four alphas are 255, so each blended result equals s and can be stored unchanged.
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_set1_epi32(static_cast<int>(0xFF000000u)))) ==
          0xFFFF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
        continue;
      }
      // All four alphas are 0, so the result equals dst and nothing is written.
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xFFFF) continue;
    }
    // Bytes are zero-extended to 16-bit lanes: slo holds pixels 0 and 1, shi holds pixels 2 and 3.
    __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
    if constexpr (kTint) {
      // A product of two bytes is at most 65025, so it fits an unsigned 16-bit lane and mullo
      // keeps it exactly.
      slo = Div255Lanes(_mm_mullo_epi16(slo, c16));
      shi = Div255Lanes(_mm_mullo_epi16(shi, c16));
    }
    if constexpr (kBlend) {
      __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
      __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
      // Shuffle 0xFF copies word 3 of each 64-bit half, spreading each pixel's alpha over its four
      // lanes. The alpha is taken after tinting, so the tinted alpha drives the blend.
      __m128i alo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(slo, 0xFF), 0xFF);
      __m128i ahi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(shi, 0xFF), 0xFF);
      // s·a + d·(255 − a) is at most 255·255 = 65025. The 16-bit add therefore never wraps and
      // stays within Div255Lanes' exact range.
      slo = Div255Lanes(
          _mm_add_epi16(_mm_mullo_epi16(slo, alo), _mm_mullo_epi16(dlo, _mm_sub_epi16(k255, alo))));
      shi = Div255Lanes(
          _mm_add_epi16(_mm_mullo_epi16(shi, ahi), _mm_mullo_epi16(dhi, _mm_sub_epi16(k255, ahi))));
    }
    // Every lane is already at most 255, so the saturating pack only narrows the values.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(slo, shi));
  }
  // One to three leftover pixels go to the scalar loops. A white colour there matches the untinted
  // vector path, since rounding is exact in both.
  if (i < n) {
    if constexpr (kBlend)
      BlendScalar(dst + i, src + i, n - i, kTint ? colour : 0xFFFFFFFFu);
    else
      ModulateScalar(dst + i, src + i, n - i, colour);
  }
}

// Opaque texels s under `colour` (alpha ca < 255): s' = s × colour has alpha ca
// (round(255 × ca / 255) = ca), so dst = s'·ca + dst·(255 − ca) with one
// factor for every pixel. A white colour leaves the colour channels as they are.
// With kOver the row underneath is `under` throughout and is not read.
template <bool kTint, bool kOver = false>
void OpaqueBlendSse2(uint32_t* dst, const uint32_t* src, int n, uint32_t colour, uint32_t under = 0) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), zero);
  // For opaque texels, tinting gives alpha ca, so one constant factor pair serves every pixel.
  const __m128i a16 = _mm_set1_epi16(static_cast<int16_t>(colour >> 24));
  const __m128i ia16 = _mm_set1_epi16(static_cast<int16_t>(255 - (colour >> 24)));
  const __m128i rgb = _mm_set1_epi32(0x00FFFFFF),
                alpha = _mm_set1_epi32(static_cast<int>(colour & 0xFF000000u));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    // Untinted means white colour channels, so modulating only swaps the texel's alpha of 255 for
    // ca. That is done here with a mask instead of multiplies.
    if constexpr (!kTint) s = _mm_or_si128(_mm_and_si128(s, rgb), alpha);
    __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
    if constexpr (kTint) {
      slo = Div255Lanes(_mm_mullo_epi16(slo, c16));
      shi = Div255Lanes(_mm_mullo_epi16(shi, c16));
    }
    // With kOver the destination is the constant `under`, so dst may hold anything and is not
    // read.
    const __m128i d = kOver ? _mm_set1_epi32(static_cast<int>(under))
                            : _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
    slo = Div255Lanes(_mm_add_epi16(_mm_mullo_epi16(slo, a16), _mm_mullo_epi16(dlo, ia16)));
    shi = Div255Lanes(_mm_add_epi16(_mm_mullo_epi16(shi, a16), _mm_mullo_epi16(dhi, ia16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(slo, shi));
  }
  if (i < n) {
    // The tail needs `under` in dst before BlendScalar reads it, so it matches the vector part.
    if constexpr (kOver) std::fill(dst + i, dst + n, under);
    // For an opaque texel, BlendScalar's modulated alpha equals ca, so the tail gives the same
    // factors as the vector loop.
    BlendScalar(dst + i, src + i, n - i, colour);
  }
}

// Same work as RowSse2, eight pixels per step. The 256-bit unpack and pack act inside each 128-bit
// half, so slo holds pixels 0, 1, 4 and 5, and the pack restores the order.
template <bool kTint, bool kBlend>
__attribute__((target("avx2"))) void RowAvx2(uint32_t* dst, const uint32_t* src, int n, uint32_t colour) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i c16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(colour)), zero);
  const __m256i k255 = _mm256_set1_epi16(255);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    if constexpr (kBlend && !kTint) {
      const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
      const __m256i alpha = _mm256_and_si256(s, opaque);
      // A movemask of -1 means all 32 bytes compared equal, so all eight pixels match.
      if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, opaque)) == -1) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
        continue;
      }
      if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, zero)) == -1) continue;
    }
    __m256i slo = _mm256_unpacklo_epi8(s, zero), shi = _mm256_unpackhi_epi8(s, zero);
    if constexpr (kTint) {
      slo = Div255LanesAvx2(_mm256_mullo_epi16(slo, c16));
      shi = Div255LanesAvx2(_mm256_mullo_epi16(shi, c16));
    }
    if constexpr (kBlend) {
      __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
      __m256i dlo = _mm256_unpacklo_epi8(d, zero), dhi = _mm256_unpackhi_epi8(d, zero);
      __m256i alo = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(slo, 0xFF), 0xFF);
      __m256i ahi = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(shi, 0xFF), 0xFF);
      slo = Div255LanesAvx2(_mm256_add_epi16(_mm256_mullo_epi16(slo, alo),
                                             _mm256_mullo_epi16(dlo, _mm256_sub_epi16(k255, alo))));
      shi = Div255LanesAvx2(_mm256_add_epi16(_mm256_mullo_epi16(shi, ahi),
                                             _mm256_mullo_epi16(dhi, _mm256_sub_epi16(k255, ahi))));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(slo, shi));
  }
  // One to seven leftover pixels pass to the SSE2 kernel, which does four and then goes scalar.
  if (i < n) RowSse2<kTint, kBlend>(dst + i, src + i, n - i, colour);
}

// Same as OpaqueBlendSse2, eight pixels per step. The remainder goes to it with the same template
// arguments and `under`.
template <bool kTint, bool kOver = false>
__attribute__((target("avx2"))) void OpaqueBlendAvx2(uint32_t* dst, const uint32_t* src, int n,
                                                     uint32_t colour, uint32_t under = 0) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i c16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(colour)), zero);
  const __m256i a16 = _mm256_set1_epi16(static_cast<int16_t>(colour >> 24));
  const __m256i ia16 = _mm256_set1_epi16(static_cast<int16_t>(255 - (colour >> 24)));
  const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(colour & 0xFF000000u));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    if constexpr (!kTint) s = _mm256_or_si256(_mm256_and_si256(s, rgb), alpha);
    __m256i slo = _mm256_unpacklo_epi8(s, zero), shi = _mm256_unpackhi_epi8(s, zero);
    if constexpr (kTint) {
      slo = Div255LanesAvx2(_mm256_mullo_epi16(slo, c16));
      shi = Div255LanesAvx2(_mm256_mullo_epi16(shi, c16));
    }
    const __m256i d = kOver ? _mm256_set1_epi32(static_cast<int>(under))
                            : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    __m256i dlo = _mm256_unpacklo_epi8(d, zero), dhi = _mm256_unpackhi_epi8(d, zero);
    slo = Div255LanesAvx2(_mm256_add_epi16(_mm256_mullo_epi16(slo, a16), _mm256_mullo_epi16(dlo, ia16)));
    shi = Div255LanesAvx2(_mm256_add_epi16(_mm256_mullo_epi16(shi, a16), _mm256_mullo_epi16(dhi, ia16)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(slo, shi));
  }
  if (i < n) OpaqueBlendSse2<kTint, kOver>(dst + i, src + i, n - i, colour, under);
}

// Each nibble moves to the low nibble of its own byte, then x | x << 4 copies it into the high
// nibble. For example, 0xA becomes 0xAA and 0xF becomes 0xFF.
__attribute__((target("avx2"))) void ExpandAvx2(uint32_t* dst, const uint16_t* src, int n) {
  const __m256i m0 = _mm256_set1_epi32(0xF000), m1 = _mm256_set1_epi32(0x0F00),
                m2 = _mm256_set1_epi32(0x00F0), m3 = _mm256_set1_epi32(0x000F);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i p = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
    __m256i x = _mm256_or_si256(
        _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(p, m0), 12),
                        _mm256_slli_epi32(_mm256_and_si256(p, m1), 8)),
        _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(p, m2), 4), _mm256_and_si256(p, m3)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(x, _mm256_slli_epi32(x, 4)));
  }
  for (; i < n; ++i) dst[i] = Expand4444(src[i]);
}

// Four pixels a step: 16 bytes loaded, the 12 of four pixels shuffled into
// place and alpha set. The last pixels of the row, whose 16-byte load would
// read past the row's last pixel, go one at a time.
__attribute__((target("ssse3"))) int Bgr24Ssse3(uint32_t* dst, const uint8_t* src, int n) {
  // A -1 index zeroes that byte. Each output pixel takes three source bytes, and its fourth byte
  // is zero until alpha is ORed in.
  const __m128i order = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  // The load at byte 3i reads up to byte 3i + 15, and the row ends at byte 3n. Requiring i + 6 <=
  // n keeps that read inside the row. With n = 6, bytes 0–15 of 18 are read, whereas a bound of i
  // + 5 with n = 5 would read 16 bytes of 15.
  for (; i + 6 <= n; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(_mm_shuffle_epi8(p, order), alpha));
  }
  // Returns how many pixels were converted. The caller converts the rest.
  return i;
}

// Detection runs once and is cached in a function-local static. Level 1 promises only SSE2, so
// SSSE3 needs its own check.
bool HasSsse3() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return has;
}

int DetectLevel() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? 2 : 1;
}
#else
int DetectLevel() { return 0; }
#endif

// A function-local static, detected on first use. It is returned by reference so SetKernelLevel
// can overwrite it.
int& Level() {
  static int level = DetectLevel();
  return level;
}

}  // namespace

int KernelLevel() { return Level(); }
// Clamps the request to what the CPU has. Asking for 2 on a machine without AVX2 gives 1, and any
// value below 1 selects the scalar loops.
void SetKernelLevel(int level) {
  int best = DetectLevel();
  Level() = level < best ? level : best;
}

// dst and src must not overlap, as memcpy requires.
void CopyRow(uint32_t* dst, const uint32_t* src, int n) { std::memcpy(dst, src, static_cast<size_t>(n) * 4); }

void ModulateRow(uint32_t* dst, const uint32_t* src, int n, uint32_t colour) {
#ifdef VELKA_X86
  if (Level() >= 2) return RowAvx2<true, false>(dst, src, n, colour);
  if (Level() >= 1) return RowSse2<true, false>(dst, src, n, colour);
#endif
  ModulateScalar(dst, src, n, colour);
}

// A white colour picks the untinted kernels, which have the all-opaque and all-clear shortcuts.
void BlendRow(uint32_t* dst, const uint32_t* src, int n, uint32_t colour) {
#ifdef VELKA_X86
  bool white = colour == 0xFFFFFFFFu;
  if (Level() >= 2)
    return white ? RowAvx2<false, true>(dst, src, n, colour) : RowAvx2<true, true>(dst, src, n, colour);
  if (Level() >= 1)
    return white ? RowSse2<false, true>(dst, src, n, colour) : RowSse2<true, true>(dst, src, n, colour);
#endif
  BlendScalar(dst, src, n, colour);
}

void BlendOpaqueRow(uint32_t* dst, const uint32_t* src, int n, uint32_t colour) {
#ifdef VELKA_X86
  // Only the colour channels decide the variant. The colour's alpha is the blend factor in both.
  const bool tint = (colour & 0x00FFFFFFu) != 0x00FFFFFFu;
  if (Level() >= 2)
    return tint ? OpaqueBlendAvx2<true>(dst, src, n, colour) : OpaqueBlendAvx2<false>(dst, src, n, colour);
  if (Level() >= 1)
    return tint ? OpaqueBlendSse2<true>(dst, src, n, colour) : OpaqueBlendSse2<false>(dst, src, n, colour);
#endif
  BlendScalar(dst, src, n, colour);
}

void BlendOpaqueRowOver(uint32_t* dst, const uint32_t* src, int n, uint32_t colour, uint32_t under) {
#ifdef VELKA_X86
  const bool tint = (colour & 0x00FFFFFFu) != 0x00FFFFFFu;
  if (Level() >= 2)
    return tint ? OpaqueBlendAvx2<true, true>(dst, src, n, colour, under)
                : OpaqueBlendAvx2<false, true>(dst, src, n, colour, under);
  if (Level() >= 1)
    return tint ? OpaqueBlendSse2<true, true>(dst, src, n, colour, under)
                : OpaqueBlendSse2<false, true>(dst, src, n, colour, under);
#endif
  // Filling with `under` first makes the scalar blend read the same destination the vector kernels
  // assume.
  std::fill(dst, dst + n, under);
  BlendScalar(dst, src, n, colour);
}

// Source bytes are B, G, R in order, so p[2] lands in bits 16–23 and p[0] in bits 0–7. The SSSE3
// shuffle keeps the same layout.
void Bgr24ToArgbRow(uint32_t* dst, const uint8_t* src, int n) {
  int i = 0;
#ifdef VELKA_X86
  if (Level() >= 1 && HasSsse3()) i = Bgr24Ssse3(dst, src, n);
#endif
  for (; i < n; ++i) {
    const uint8_t* p = src + 3 * i;
    dst[i] = 0xFF000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
  }
}

// Four-byte pixels are copied with their alpha byte forced to 255. memcpy reads src without any
// alignment need.
void OpaqueRow(uint32_t* dst, const uint8_t* src, int n) {
  int i = 0;
#ifdef VELKA_X86
  if (Level() >= 1) {
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 4 <= n; i += 4) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(v, alpha));
    }
  }
#endif
  for (; i < n; ++i) {
    uint32_t p;
    std::memcpy(&p, src + 4 * i, 4);
    dst[i] = p | 0xFF000000u;
  }
}

// How far a run of 32-bit texels of `kind` goes from i, four texels at a time:
// pictures and movie frames are mostly long opaque or clear runs, and every
// unlock summarises the whole texture. The caller finishes the last texels.
static int RunEnd32(const uint8_t* row, int i, int n, RunKind kind) {
#ifdef VELKA_X86
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u)), zero = _mm_setzero_si128();
  // Stops at the first group of four that is not all of `kind`. On other targets, i comes back
  // unchanged and the caller scans every texel.
  for (; i + 4 <= n; i += 4) {
    __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * i)), alpha);
    __m128i clear = _mm_cmpeq_epi32(a, zero), opaque = _mm_cmpeq_epi32(a, alpha);
    // Mixed means neither clear nor opaque, so it is the complement of the OR of both masks.
    int same = kind == kRunClear    ? _mm_movemask_epi8(clear)
               : kind == kRunOpaque ? _mm_movemask_epi8(opaque)
                                    : ~_mm_movemask_epi8(_mm_or_si128(clear, opaque)) & 0xFFFF;
    if (same != 0xFFFF) break;
  }
#endif
  return i;
}

// Each entry packs the run length shifted left by two, with the kind in the low two bits. That is
// why append adds length << 2 to extend a run.
void AppendAlphaRuns(const uint8_t* row, int n, bool is4444, std::vector<uint32_t>& runs) {
  constexpr int kMinRun = 8;  // shorter clear or opaque runs cost more to switch to than to blend
  auto kindAt = [&](int i) {
    uint32_t a;
    if (is4444) {
      // The 4444 alpha nibble is the high nibble of the texel's second byte. Multiplying by 0x11
      // scales it as Expand4444Row does, so 0xF gives 255 and 0 gives 0.
      a = (uint32_t{row[2 * i + 1]} >> 4) * 0x11u;
    } else {
      a = row[4 * i + 3];
    }
    return a == 0 ? kRunClear : a == 255 ? kRunOpaque : kRunMixed;
  };
  // Merging looks only at entries added for this row, never at a previous row's last run.
  const size_t first = runs.size();
  auto append = [&](RunKind kind, uint32_t length) {
    if (runs.size() > first && RunKindOf(runs.back()) == kind)
      runs.back() += length << 2;
    else
      runs.push_back(length << 2 | kind);
  };
  for (int i = 0; i < n;) {
    // The kind of texel i decides the run, so the scan can start at i + 1.
    RunKind kind = kindAt(i);
    int j = is4444 ? i + 1 : RunEnd32(row, i + 1, n, kind);
    while (j < n && kindAt(j) == kind) ++j;
    // A clear or opaque run shorter than eight becomes mixed unless it spans the whole row. A
    // five-texel row that is fully opaque stays opaque, but three opaque texels between mixed ones
    // join the mixed run through append.
    if (kind != kRunMixed && j - i < kMinRun && !(i == 0 && j == n)) kind = kRunMixed;
    append(kind, static_cast<uint32_t>(j - i));
    i = j;
  }
}

void Expand4444Row(uint32_t* dst, const uint16_t* src, int n) {
#ifdef VELKA_X86
  if (Level() >= 2) return ExpandAvx2(dst, src, n);
#endif
  for (int i = 0; i < n; ++i) dst[i] = Expand4444(src[i]);
}

}  // namespace velka::render::detail
