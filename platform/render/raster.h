#pragma once
// The triangle rasterizer behind the device: sub-pixel edge functions with a
// top-left rule, perspective-correct attributes, point and linear sampling
// with wrap addressing, the texture stage, fog, depth test and blending.
#include <cstdint>

#include "platform/render/device.h"

namespace velka::render::detail {

// A vertex in screen space. Colours are 0..255, fog is the fog factor
// (1 = no fog), rhw = 1 / w.
struct RasterVertex {
  float x, y, z, rhw;
  float r, g, b, a;
  float u, v;
  float fog;
};

struct RasterTarget {
  uint32_t* color;
  float* depth;
  int width;
  int height;
};

struct RasterState {
  const Texture* texture = nullptr;
  TextureStageStates stage;
  SamplerStates sampler;
  uint32_t textureFactor = 0xFFFFFFFF;
  bool depthTest = false;
  bool depthWrite = false;
  uint32_t zFunc = kCmpLessEqual;
  bool blend = false;
  uint32_t srcBlend = kBlendOne;
  uint32_t destBlend = kBlendZero;
  bool fog = false;
  uint32_t fogColor = 0;
};

// Sub-pixel precision of vertex positions: 1/256 pixel.
constexpr int kSubPixelBits = 8;

// Draws one triangle (either winding; culling is the caller's).
void RasterizeTriangle(const RasterTarget& target, const RasterState& state, const RasterVertex& v0,
                       const RasterVertex& v1, const RasterVertex& v2);

}  // namespace velka::render::detail
