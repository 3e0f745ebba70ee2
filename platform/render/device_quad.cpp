// The software device's 2D path: axis-aligned unscaled quads of
// pre-transformed vertices copied or blended a row at a time by the kernels.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/render/device.h"
#include "platform/render/kernels.h"
#include "platform/render/raster.h"

namespace velka::render {

// The common 2D case: a strip quad top-left, bottom-left, top-right,
// bottom-right, axis-aligned, one colour, texels mapped one to one. The pixels
// covered and the texels read are exactly those the rasterizer would take.
bool Device::TryFastQuad(const uint8_t* vertices, uint32_t stride, uint32_t fvf) {
  if (!fastPaths_ || !texture_ || fvf != kFvfTransformed || stride < sizeof(TransformedVertex)) return false;
  if (rs_.zEnable != kZBFalse && params_.enableAutoDepthStencil) return false;
  if (rs_.cullMode != kCullNone) return false;
  const TextureStageStates& s = tss_;
  auto isDiffuse = [](uint32_t a) {
    a &= 0xF;
    return a == kTaDiffuse || a == kTaCurrent;
  };
  auto texTimesDiffuse = [&](uint32_t a1, uint32_t a2) {
    return ((a1 & 0xF) == kTaTexture && isDiffuse(a2)) || ((a2 & 0xF) == kTaTexture && isDiffuse(a1));
  };
  if (s.colorOp != kTopModulate || !texTimesDiffuse(s.colorArg1, s.colorArg2)) return false;
  bool alphaTexOnly = s.alphaOp == kTopSelectArg1 && (s.alphaArg1 & 0xF) == kTaTexture;
  if (!alphaTexOnly && !(s.alphaOp == kTopModulate && texTimesDiffuse(s.alphaArg1, s.alphaArg2)))
    return false;
  const bool blend = rs_.alphaBlendEnable != 0;
  if (blend && !(rs_.srcBlend == kBlendSrcAlpha && rs_.destBlend == kBlendInvSrcAlpha)) return false;

  TransformedVertex v[4];
  for (int i = 0; i < 4; ++i) std::memcpy(&v[i], vertices + static_cast<size_t>(i) * stride, sizeof v[i]);
  if (v[0].x != v[1].x || v[2].x != v[3].x || v[0].y != v[2].y || v[1].y != v[3].y) return false;
  if (!(v[0].x < v[2].x && v[0].y < v[1].y)) return false;
  if (v[0].diffuse != v[1].diffuse || v[0].diffuse != v[2].diffuse || v[0].diffuse != v[3].diffuse)
    return false;
  if (v[0].u != v[1].u || v[2].u != v[3].u || v[0].v != v[2].v || v[1].v != v[3].v) return false;
  const Texture& t = *texture_;
  const double W = t.Width(), H = t.Height();
  const double x0 = v[0].x, x1 = v[2].x, y0 = v[0].y, y1 = v[1].y;
  if (!(std::fabs(x0) < 32768 && std::fabs(x1) < 32768 && std::fabs(y0) < 32768 && std::fabs(y1) < 32768))
    return false;
  // One texel per pixel in both directions.
  if ((double(v[2].u) - v[0].u) * W != x1 - x0 || (double(v[1].v) - v[0].v) * H != y1 - y0) return false;
  // Linear filtering matches point sampling only when samples hit texel centres.
  const double offU = double(v[0].u) * W - x0, offV = double(v[0].v) * H - y0;
  if (ss_.magFilter == kTexfLinear &&
      (offU - 0.5 != std::floor(offU - 0.5) || offV - 0.5 != std::floor(offV - 0.5)))
    return false;
  if (ss_.magFilter != kTexfPoint && ss_.magFilter != kTexfLinear) return false;

  constexpr int64_t kOne = 1 << detail::kSubPixelBits;
  auto snap = [](double c) { return std::llround(c * kOne); };
  auto ceilDiv = [](int64_t a) { return a >= 0 ? (a + kOne - 1) / kOne : -((-a) / kOne); };
  int64_t px0 = ceilDiv(snap(x0)), px1 = ceilDiv(snap(x1));
  int64_t py0 = ceilDiv(snap(y0)), py1 = ceilDiv(snap(y1));
  // Snapping must not move the texel mapping: positions on the sub-pixel grid only.
  if (double(snap(x0)) / kOne != x0 || double(snap(y0)) / kOne != y0) return false;
  px0 = std::max<int64_t>(px0, 0), py0 = std::max<int64_t>(py0, 0);
  px1 = std::min<int64_t>(px1, kTargetWidth), py1 = std::min<int64_t>(py1, kTargetHeight);
  if (px0 >= px1 || py0 >= py1) return true;  // nothing on screen
  // Texel of pixel i: floor(offU + i); it must stay inside the texture (no wrap).
  const int64_t tx0 = static_cast<int64_t>(std::floor(offU + double(px0)));
  const int64_t ty0 = static_cast<int64_t>(std::floor(offV + double(py0)));
  const int64_t n = px1 - px0;
  if (tx0 < 0 || ty0 < 0 || tx0 + n > t.Width() || ty0 + (py1 - py0) > t.Height()) return false;

  uint32_t colour = v[0].diffuse;
  if (alphaTexOnly) colour |= 0xFF000000u;
  const bool white = colour == 0xFFFFFFFFu;
  // Opaque texels stay opaque under an opaque colour: blending them is a copy.
  auto opaqueRow = [&](uint32_t* dst, const uint32_t* src, int count) {
    if (white)
      detail::CopyRow(dst, src, count);
    else
      detail::ModulateRow(dst, src, count, colour);
  };
  const bool opaqueColour = colour >> 24 == 0xFF;
  const bool is4444 = t.GetFormat() == Format::A4R4G4B4;
  const int64_t tx1 = tx0 + n;
  uint32_t expanded[kTargetWidth];
  for (int64_t y = py0; y < py1; ++y) {
    uint32_t* dst = color_.data() + static_cast<size_t>(y) * kTargetWidth + px0;
    const int64_t ty = ty0 + (y - py0);
    const uint8_t* srcRow = t.Data() + static_cast<size_t>(ty) * t.Pitch();
    const uint32_t* src;
    if (is4444) {
      detail::Expand4444Row(expanded, reinterpret_cast<const uint16_t*>(srcRow) + tx0, static_cast<int>(n));
      src = expanded;
    } else {
      src = reinterpret_cast<const uint32_t*>(srcRow) + tx0;
    }
    const int row = static_cast<int>(y), x0 = static_cast<int>(px0);
    if (!blend) {
      if (clearPending_) CoverRow(row, x0, static_cast<int>(px1));
      opaqueRow(dst, src, static_cast<int>(n));
      continue;
    }
    int64_t at = 0;  // texel of the run's start
    for (uint32_t run : t.AlphaRuns(static_cast<int>(ty))) {
      const int64_t end = at + detail::RunLength(run);
      const int64_t a = std::max(at, tx0), b = std::min(end, tx1);
      at = end;
      if (a < b) {
        const int off = static_cast<int>(a - tx0), count = static_cast<int>(b - a);
        switch (detail::RunKindOf(run)) {
          case detail::kRunClear:
            break;
          case detail::kRunOpaque:
            if (opaqueColour) {
              if (clearPending_) CoverRow(row, x0 + off, x0 + off + count);
              opaqueRow(dst + off, src + off, count);
            } else if (clearPending_ && PendingCovers(row, x0 + off, x0 + off + count)) {
              // Over the waiting clear: blend onto its colour without writing it first.
              CoverRow(row, x0 + off, x0 + off + count);
              detail::BlendOpaqueRowOver(dst + off, src + off, count, colour, clearColour_);
            } else {
              if (clearPending_) ResolveRow(row);
              detail::BlendOpaqueRow(dst + off, src + off, count, colour);
            }
            break;
          default:
            if (clearPending_) ResolveRow(row);
            detail::BlendRow(dst + off, src + off, count, colour);
        }
      }
      if (end >= tx1) break;
    }
  }
  return true;
}

}  // namespace velka::render
