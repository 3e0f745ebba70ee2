#pragma once
// The mapping from the engine's volume levels (0 silent to 255 full) to the
// attenuation a sound buffer takes, in hundredths of a decibel. Every doubling
// of level + 1 adds 10 dB, with straight-line steps in between; level 0 is
// silence.
#include <array>
#include <cstdint>

namespace velka {

namespace volume_detail {

// -1000 × (8 - k) + (i + 1 - 2^k) × 1000 / 2^k, rounded half away from zero,
// where 2^k is the largest power of two not above i + 1.
constexpr int32_t Entry(int i) {
  if (i == 0) return -10000;
  int k = 0;
  while ((2 << k) <= i + 1) ++k;
  const int32_t pow = 1 << k;
  const int32_t num = -1000 * (8 - k) * pow + (i + 1 - pow) * 1000;  // entry × 2^k
  const int32_t half = pow / 2;
  return num >= 0 ? (num + half) / pow : -((-num + half) / pow);
}

constexpr std::array<int32_t, 256> Build() {
  std::array<int32_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = Entry(i);
  // The two entries the shipped table stores one step off the rule.
  t[147] = -843;
  t[218] = -290;
  return t;
}

}  // namespace volume_detail

inline constexpr std::array<int32_t, 256> g_VolumeTable = volume_detail::Build();

}  // namespace velka
