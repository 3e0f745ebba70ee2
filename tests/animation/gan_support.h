#pragma once
// Frames and GAN files for the animation tests.
#include <cstdint>
#include <vector>

#include "engine/image/gan_format.h"
#include "engine/image/gan_writer.h"

namespace velka::test {

using FramePixels = std::vector<uint32_t>;

inline FramePixels Solid(uint32_t colour) { return FramePixels(gan::kFramePixels, 0xFF000000u | colour); }

// A frame of horizontal bands (so runs are long but the frame is not flat).
inline FramePixels Bands(uint32_t seed) {
  FramePixels f(gan::kFramePixels);
  for (size_t i = 0; i < f.size(); ++i) {
    uint32_t row = uint32_t(i / gan::kWidth);
    f[i] = 0xFF000000u | ((row / 7 + seed) * 0x010203u & 0xFFFFFF);
  }
  return f;
}

// Key frames 1..n of the given colours, with `program` as commands.
inline std::vector<uint8_t> SolidGan(const std::vector<uint32_t>& colours,
                                     const std::vector<gan::Command>& program) {
  std::vector<FramePixels> frames;
  std::vector<const uint32_t*> ptrs;
  for (uint32_t c : colours) frames.push_back(Solid(c));
  for (const FramePixels& f : frames) ptrs.push_back(f.data());
  return gan::EncodeGan(ptrs, program, false);
}

}  // namespace velka::test
