#pragma once
// round(x / 255) in every 16-bit lane, for the vector kernels: exact for
// 0 <= x <= 65025 (a product of two bytes, or two such products whose weights
// add up to 255), the same results as Div255Round. With y = x + 128,
// (y + (y >> 8)) >> 8 equals y * 257 >> 16, which is one unsigned high
// multiply instead of two shifts and an add.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace velka::render::detail {

inline __m128i Div255Lanes(__m128i x) {
  return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

__attribute__((target("avx2"))) inline __m256i Div255LanesAvx2(__m256i x) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

}  // namespace velka::render::detail
#endif
