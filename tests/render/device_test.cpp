// The software device: texel-exact 2D copies, the fill rule, blending and
// modulation arithmetic, filtering, lighting, fog, depth, clipping and
// perspective.
#include "platform/render/device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "platform/render/div255_lanes.h"
#include "platform/render/kernels.h"

namespace velka::render {
namespace {

#if defined(__x86_64__) || defined(__i386__)
// Sixteen lanes through the AVX2 division by 255.
__attribute__((target("avx2"))) void DivideAvx2(const uint16_t* in, uint16_t* out) {
  const __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(in));
  _mm256_store_si256(reinterpret_cast<__m256i*>(out), detail::Div255LanesAvx2(v));
}
#endif

class DeviceTest : public ::testing::Test {
 protected:
  DeviceTest() {
    PresentParams pp;
    pp.windowed = true;
    pp.enableAutoDepthStencil = true;
    pp.autoDepthStencilFormat = Format::D16;
    pp.backBufferCount = 2;
    device = std::make_unique<Device>(pp, nullptr);
    device->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000u, 1.0f, 0);
    // The 2D state of a frame.
    device->SetRenderState(RS::CullMode, kCullNone);
    device->SetRenderState(RS::SrcBlend, kBlendSrcAlpha);
    device->SetRenderState(RS::DestBlend, kBlendInvSrcAlpha);
    device->SetRenderState(RS::ZEnable, kZBFalse);
    device->SetRenderState(RS::Lighting, 0);
    device->SetTextureStageState(0, TSS::ColorArg2, kTaDiffuse);
    device->SetTextureStageState(0, TSS::AlphaOp, kTopModulate);
    device->SetTextureStageState(0, TSS::AlphaArg2, kTaDiffuse);
    device->SetFVF(kFvfTransformed);
  }

  std::shared_ptr<Texture> MakeTexture(Format f, int w, int h, uint32_t seed) {
    std::shared_ptr<Texture> t;
    EXPECT_EQ(device->CreateTexture(w, h, 1, 0, f, Pool::Managed, t), kOk);
    LockedRect lr;
    EXPECT_EQ(t->LockRect(lr), kOk);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
      uint8_t* row = static_cast<uint8_t*>(lr.bits) + y * lr.pitch;
      for (int x = 0; x < w; ++x) {
        uint32_t v = rng();
        if (f == Format::A4R4G4B4)
          reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(v);
        else
          reinterpret_cast<uint32_t*>(row)[x] = v;
      }
    }
    t->UnlockRect();
    return t;
  }

  static uint32_t TexelOf(const Texture& t, int x, int y) {
    const uint8_t* row = t.Data() + y * t.Pitch();
    if (t.GetFormat() == Format::A4R4G4B4)
      return detail::Expand4444(reinterpret_cast<const uint16_t*>(row)[x]);
    return reinterpret_cast<const uint32_t*>(row)[x];
  }

  // A layer-style strip quad: top-left, bottom-left, top-right, bottom-right.
  void Quad(float x0, float y0, float x1, float y1, float u1, float v1, uint32_t colour, float z = 0.5f,
            float u0 = 0, float v0 = 0) {
    TransformedVertex v[4] = {{x0, y0, z, 1, colour, u0, v0},
                              {x0, y1, z, 1, colour, u0, v1},
                              {x1, y0, z, 1, colour, u1, v0},
                              {x1, y1, z, 1, colour, u1, v1}};
    ASSERT_EQ(device->DrawPrimitiveUP(Primitive::TriangleStrip, 2, v, sizeof(TransformedVertex)), kOk);
  }

  uint32_t Pixel(int x, int y) const { return device->BackBuffer()[y * kTargetWidth + x] & 0xFFFFFF; }

  std::unique_ptr<Device> device;
};

uint32_t Round255(uint32_t x) { return (x + 127) / 255; }

// Texels land one to one at integer positions, in both formats, with the
// right and bottom tiles cut short; the general path gives the same pixels.
TEST_F(DeviceTest, QuadAtHalfPixelOffsetCopiesTexelsOneToOne) {
  for (Format f : {Format::A8R8G8B8, Format::A4R4G4B4}) {
    for (bool fast : {true, false}) {
      SCOPED_TRACE(testing::Message() << "format " << int(f) << " fast " << fast);
      device->SetFastPathsEnabled(fast);
      device->Clear(0, nullptr, kClearTarget, 0xFF000000u, 1, 0);
      device->SetRenderState(RS::AlphaBlendEnable, 0);
      auto tex = MakeTexture(f, 64, 64, 7);
      device->SetTexture(0, tex);
      const uint64_t fastBefore = device->FastPathDraws();
      // A full tile at (10, 20), a right tile of 44 columns at (74, 20) and a
      // bottom tile of 9 rows at (10, 84).
      Quad(9.5f, 19.5f, 73.5f, 83.5f, 1, 1, 0xFFFFFFFF);
      Quad(73.5f, 19.5f, 117.5f, 83.5f, 44.0f / 64, 1, 0xFFFFFFFF);
      Quad(9.5f, 83.5f, 73.5f, 92.5f, 1, 9.0f / 64, 0xFFFFFFFF);
      EXPECT_EQ(device->FastPathDraws() - fastBefore, fast ? 3u : 0u);
      for (int y = 18; y < 95; ++y)
        for (int x = 8; x < 120; ++x) {
          uint32_t want = 0;
          if (y >= 20 && y < 84 && x >= 10 && x < 74)
            want = TexelOf(*tex, x - 10, y - 20);
          else if (y >= 20 && y < 84 && x >= 74 && x < 118)
            want = TexelOf(*tex, x - 74, y - 20);
          else if (y >= 84 && y < 93 && x >= 10 && x < 74)
            want = TexelOf(*tex, x - 10, y - 84);
          ASSERT_EQ(Pixel(x, y), want & 0xFFFFFF) << x << "," << y;
        }
    }
  }
}

// Adjacent triangles at arbitrary sub-pixel positions share their edges: with
// additive blending every pixel of a mesh covering the screen is drawn once.
TEST_F(DeviceTest, AdjacentTrianglesCoverEveryPixelExactlyOnce) {
  device->SetFastPathsEnabled(false);
  device->SetRenderState(RS::AlphaBlendEnable, 1);
  device->SetRenderState(RS::SrcBlend, kBlendOne);
  device->SetRenderState(RS::DestBlend, kBlendOne);
  device->SetTexture(0, nullptr);
  constexpr int kN = 9;
  float gx[kN][kN], gy[kN][kN];
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> jitter(-30.0f, 30.0f);
  for (int j = 0; j < kN; ++j)
    for (int i = 0; i < kN; ++i) {
      bool edgeX = i == 0 || i == kN - 1, edgeY = j == 0 || j == kN - 1;
      gx[j][i] = -20.0f + i * (840.0f / (kN - 1)) + (edgeX ? 0 : jitter(rng));
      gy[j][i] = -20.0f + j * (640.0f / (kN - 1)) + (edgeY ? 0 : jitter(rng));
    }
  // Some vertices exactly on pixel centres and half-pixels, where the rule decides.
  gx[3][3] = 300.0f, gy[3][3] = 200.0f;
  gx[4][5] = 480.5f, gy[4][5] = 301.0f;
  for (int j = 0; j + 1 < kN; ++j)
    for (int i = 0; i + 1 < kN; ++i) {
      TransformedVertex v[4] = {{gx[j][i], gy[j][i], 0.5f, 1, 0xFF000001u, 0, 0},
                                {gx[j + 1][i], gy[j + 1][i], 0.5f, 1, 0xFF000001u, 0, 0},
                                {gx[j][i + 1], gy[j][i + 1], 0.5f, 1, 0xFF000001u, 0, 0},
                                {gx[j + 1][i + 1], gy[j + 1][i + 1], 0.5f, 1, 0xFF000001u, 0, 0}};
      device->DrawPrimitiveUP(Primitive::TriangleStrip, 2, v, sizeof(TransformedVertex));
    }
  int twice = 0, missed = 0;
  for (int y = 0; y < kTargetHeight; ++y)
    for (int x = 0; x < kTargetWidth; ++x) {
      uint32_t p = Pixel(x, y);
      twice += p > 1;
      missed += p == 0;
    }
  EXPECT_EQ(twice, 0);
  EXPECT_EQ(missed, 0);
}

// Two axis-aligned quads meeting at an integer x: the shared column belongs to
// the right-hand quad only (top-left rule), on both paths.
TEST_F(DeviceTest, QuadsMeetingOnPixelCentresDoNotOverlap) {
  device->SetRenderState(RS::AlphaBlendEnable, 1);
  device->SetRenderState(RS::SrcBlend, kBlendOne);
  device->SetRenderState(RS::DestBlend, kBlendOne);
  device->SetTexture(0, nullptr);
  Quad(10, 10, 20, 20, 1, 1, 0xFF000001u);
  Quad(20, 10, 30, 20, 1, 1, 0xFF000001u);
  Quad(10, 20, 30, 30, 1, 1, 0xFF000001u);
  for (int y = 8; y < 32; ++y)
    for (int x = 8; x < 32; ++x)
      EXPECT_EQ(Pixel(x, y), (x >= 10 && x < 30 && y >= 10 && y < 30) ? 1u : 0u) << x << "," << y;
}

// Layer pictures (clear surroundings, soft edges, opaque inside, specks
// shorter than a run) drawn over a lazily cleared frame partly covered by
// opaque tiles give the general path's frame, in both formats, under white,
// translucent and tinted colours, from texel offsets inside a run; opaque
// pictures faded over the waiting clear blend onto its colour.
TEST_F(DeviceTest, PicturesComposeAsOnTheGeneralPath) {
  auto picture = [&](Format f, uint32_t seed, bool opaque) {
    std::shared_ptr<Texture> t;
    EXPECT_EQ(device->CreateTexture(64, 64, 1, 0, f, Pool::Managed, t), kOk);
    LockedRect lr;
    EXPECT_EQ(t->LockRect(lr), kOk);
    std::mt19937 rng(seed);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const int r = std::abs(x - 32) + std::abs(y - 32) / 2;
        uint32_t a = r < 16 ? 255 : r < 22 ? (22 - r) * 40 : 0;
        if ((x * 7 + y) % 23 == 0) a = 255 - a;  // specks inside the runs
        const uint32_t v = (opaque ? 255 : a) << 24 | (rng() & 0xFFFFFF);
        uint8_t* row = static_cast<uint8_t*>(lr.bits) + y * lr.pitch;
        if (f == Format::A4R4G4B4)
          reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>((v >> 16 & 0xF000) | (v >> 12 & 0xF00) |
                                                                      (v >> 8 & 0xF0) | (v >> 4 & 0xF));
        else
          reinterpret_cast<uint32_t*>(row)[x] = v;
      }
    t->UnlockRect();
    return t;
  };
  for (Format f : {Format::A8R8G8B8, Format::A4R4G4B4}) {
    auto back = picture(f, 1, true), front = picture(f, 2, false);
    std::vector<uint32_t> frames[2];
    for (bool fast : {true, false}) {
      SCOPED_TRACE(testing::Message() << "format " << int(f) << " fast " << fast);
      device->SetFastPathsEnabled(fast);
      device->Clear(0, nullptr, kClearTarget, 0xFF336699u, 1, 0);
      device->SetRenderState(RS::AlphaBlendEnable, 1);
      device->SetTexture(0, back);
      // Opaque tiles at the left edge, the right edge and in the middle of
      // the same rows, then one lower down over the rest.
      for (float x : {-0.5f, 735.5f, 299.5f, 99.5f}) Quad(x, 49.5f, x + 64, 113.5f, 1, 1, 0xFFFFFFFFu);
      Quad(119.5f, 89.5f, 183.5f, 153.5f, 1, 1, 0xFF80C0FFu);
      device->SetTexture(0, front);
      const uint32_t colours[] = {0xFFFFFFFFu, 0xBFFFFFFFu, 0xC0808080u, 0xFF806040u, 0x00FFFFFFu};
      for (int i = 0; i < 5; ++i) {
        const float x = 70.5f + 50 * i, y = 60.5f + 9 * i;
        Quad(x, y, x + 61, y + 50, 1, 1, colours[i], 0.5f, 3.0f / 64, 14.0f / 64);
      }
      Quad(-20.5f, 300.5f, 43.5f, 364.5f, 1, 1, 0xBFFFFFFFu);  // cut by the left edge
      // An opaque picture faded over the clear alone, and over both the clear
      // and an opaque tile (rows 49 to 113 wait for the clear from 363 to 735).
      device->SetTexture(0, back);
      Quad(419.5f, 399.5f, 483.5f, 463.5f, 1, 1, 0x80FFFFFFu);
      Quad(499.5f, 399.5f, 563.5f, 463.5f, 1, 1, 0xC0806040u);
      Quad(699.5f, 59.5f, 763.5f, 123.5f, 1, 1, 0x40FFFFFFu);
      Quad(399.5f, 59.5f, 463.5f, 123.5f, 1, 1, 0x40FF8020u);
      const uint32_t* frame = device->BackBuffer();
      frames[fast].assign(frame, frame + kTargetWidth * kTargetHeight);
    }
    ASSERT_EQ(frames[0].size(), frames[1].size());
    for (size_t i = 0; i < frames[0].size(); ++i)
      ASSERT_EQ(frames[1][i], frames[0][i]) << "pixel " << i % kTargetWidth << "," << i / kTargetWidth;
  }
}

// Texture × diffuse, then source-over against the target, with exact rounding,
// on the copy path, the general path and every vector level.
TEST_F(DeviceTest, BlendAndModulateArithmetic) {
  struct Case {
    uint32_t texel, diffuse, background;
  } cases[] = {{0x80FF4020u, 0xFFFFFFFFu, 0xFF204060u},
               {0x80FF4020u, 0xC0808080u, 0xFF204060u},
               {0xFF123456u, 0x40FFFFFFu, 0xFFFFFFFFu},
               {0x00ABCDEFu, 0xFFFFFFFFu, 0xFF010203u},
               {0xFFFFFFFFu, 0xBF7F3F1Fu, 0xFF000000u}};
  const int levels = detail::KernelLevel();
  for (const Case& c : cases) {
    uint32_t s = 0;
    for (int sh = 0; sh < 32; sh += 8)
      s |= Round255(((c.texel >> sh) & 0xFF) * ((c.diffuse >> sh) & 0xFF)) << sh;
    uint32_t a = s >> 24, want = 0;
    for (int sh = 0; sh < 24; sh += 8)
      want |= Round255(((s >> sh) & 0xFF) * a + ((c.background >> sh) & 0xFF) * (255 - a)) << sh;
    for (int level = 0; level <= levels + 1; ++level) {
      bool fast = level <= levels;
      detail::SetKernelLevel(fast ? level : levels);
      device->SetFastPathsEnabled(fast);
      std::shared_ptr<Texture> t;
      device->CreateTexture(32, 32, 1, 0, Format::A8R8G8B8, Pool::Managed, t);
      LockedRect lr;
      t->LockRect(lr);
      for (int i = 0; i < 32 * 32; ++i) static_cast<uint32_t*>(lr.bits)[i] = c.texel;
      t->UnlockRect();
      device->SetTexture(0, t);
      device->Clear(0, nullptr, kClearTarget, c.background, 1, 0);
      device->SetRenderState(RS::AlphaBlendEnable, 1);
      Quad(-0.5f, -0.5f, 31.5f, 31.5f, 1, 1, c.diffuse);
      for (int x : {0, 5, 13, 31}) EXPECT_EQ(Pixel(x, 7), want) << std::hex << c.texel << " level " << level;
      // Opaque: the modulated colour itself.
      device->SetRenderState(RS::AlphaBlendEnable, 0);
      Quad(-0.5f, -0.5f, 31.5f, 31.5f, 1, 1, c.diffuse);
      EXPECT_EQ(Pixel(9, 9), s & 0xFFFFFF) << std::hex << c.texel << " level " << level;
    }
  }
  detail::SetKernelLevel(levels);
}

// A row's alpha runs cover it in order; clear or opaque runs shorter than
// eight texels fold into their mixed neighbours unless they are the whole row.
TEST(KernelTest, AlphaRunsFoldShortRuns) {
  struct Case {
    const char* row;  // c clear, o opaque, m mixed
    std::vector<std::pair<detail::RunKind, uint32_t>> runs;
  } cases[] = {
      {"cccccccccc", {{detail::kRunClear, 10}}},
      {"ooo", {{detail::kRunOpaque, 3}}},
      {"ccccccccccoooommmmmoooooooooo",
       {{detail::kRunClear, 10}, {detail::kRunMixed, 9}, {detail::kRunOpaque, 10}}},
      {"ccccccccoccccccccc", {{detail::kRunClear, 8}, {detail::kRunMixed, 1}, {detail::kRunClear, 9}}},
      {"mcmcmcmooooooooc", {{detail::kRunMixed, 7}, {detail::kRunOpaque, 8}, {detail::kRunMixed, 1}}},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(std::strlen(c.row));
    std::vector<uint32_t> wide(n);
    std::vector<uint16_t> narrow(n);
    for (int i = 0; i < n; ++i) {
      const uint32_t a = c.row[i] == 'c' ? 0 : c.row[i] == 'o' ? 0xFF : 0x80;
      wide[i] = a << 24 | 0x123456u;
      narrow[i] = static_cast<uint16_t>((a & 0xF0) << 8 | 0x345);
    }
    for (bool is4444 : {false, true}) {
      std::vector<uint32_t> runs = {0xDEADu};  // runs already there stay
      const auto* bytes = is4444 ? reinterpret_cast<const uint8_t*>(narrow.data())
                                 : reinterpret_cast<const uint8_t*>(wide.data());
      detail::AppendAlphaRuns(bytes, n, is4444, runs);
      ASSERT_EQ(runs.size(), c.runs.size() + 1) << c.row;
      EXPECT_EQ(runs[0], 0xDEADu);
      for (size_t i = 0; i < c.runs.size(); ++i) {
        EXPECT_EQ(detail::RunKindOf(runs[i + 1]), c.runs[i].first) << c.row << " run " << i;
        EXPECT_EQ(detail::RunLength(runs[i + 1]), c.runs[i].second) << c.row << " run " << i;
      }
    }
  }
}

// The vector kernels agree with the scalar ones on random rows of every length.
TEST(KernelTest, VectorLevelsMatchScalar) {
  const int best = detail::KernelLevel();
  std::mt19937 rng(11);
  for (int n : {1, 3, 4, 7, 8, 15, 16, 33, 800}) {
    std::vector<uint32_t> src(n), dst(n);
    std::vector<uint16_t> src16(n);
    for (auto& v : src) v = rng();
    for (auto& v : dst) v = rng();
    // Runs of opaque and of clear texels, which the vector blend skips through.
    for (int i = 0; i < n / 3; ++i) src[i] |= 0xFF000000u;
    for (int i = n / 3; i < 2 * n / 3; ++i) src[i] &= 0x00FFFFFFu;
    for (auto& v : src16) v = static_cast<uint16_t>(rng());
    uint32_t colour = rng();
    std::vector<uint8_t> bgr(3 * static_cast<size_t>(n));
    for (auto& v : bgr) v = static_cast<uint8_t>(rng());
    std::vector<uint8_t> words(4 * static_cast<size_t>(n) + 1);
    for (auto& v : words) v = static_cast<uint8_t>(rng());
    std::vector<uint32_t> opaque = src;
    for (auto& v : opaque) v |= 0xFF000000u;
    std::vector<std::vector<uint32_t>> blend, tint, blendWhite, expand, raw24, raw32, overOpaque[2];
    for (int level = 0; level <= best; ++level) {
      detail::SetKernelLevel(level);
      auto d = dst;
      detail::BlendRow(d.data(), src.data(), n, colour);
      blend.push_back(d);
      d = dst;
      detail::BlendRow(d.data(), src.data(), n, 0xFFFFFFFFu);
      blendWhite.push_back(d);
      d = dst;
      detail::ModulateRow(d.data(), src.data(), n, colour);
      tint.push_back(d);
      // Opaque texels under a translucent colour, tinted and white; the
      // scalar reference is the general blend.
      for (int white = 0; white < 2; ++white) {
        const uint32_t c = (colour & 0x7FFFFFFFu) | (white ? 0x00FFFFFFu : 0);
        d = dst;
        if (level == 0)
          detail::BlendRow(d.data(), opaque.data(), n, c);
        else
          detail::BlendOpaqueRow(d.data(), opaque.data(), n, c);
        overOpaque[white].push_back(d);
      }
      d.assign(n, 0);
      detail::Expand4444Row(d.data(), src16.data(), n);
      expand.push_back(d);
      d.assign(n, 0);
      detail::Bgr24ToArgbRow(d.data(), bgr.data(), n);
      raw24.push_back(d);
      d.assign(n, 0);
      detail::OpaqueRow(d.data(), words.data() + 1, n);  // unaligned words, any top byte
      raw32.push_back(d);
    }
    for (int level = 1; level <= best; ++level) {
      EXPECT_EQ(blend[level], blend[0]) << n;
      EXPECT_EQ(blendWhite[level], blendWhite[0]) << n;
      EXPECT_EQ(tint[level], tint[0]) << n;
      EXPECT_EQ(overOpaque[0][level], overOpaque[0][0]) << n;
      EXPECT_EQ(overOpaque[1][level], overOpaque[1][0]) << n;
      EXPECT_EQ(expand[level], expand[0]) << n;
      EXPECT_EQ(raw24[level], raw24[0]) << n;
      EXPECT_EQ(raw32[level], raw32[0]) << n;
    }
    const uint8_t* last = bgr.data() + 3 * (n - 1);
    EXPECT_EQ(raw24[0][n - 1], 0xFF000000u | uint32_t{last[2]} << 16 | uint32_t{last[1]} << 8 | last[0]) << n;
    const uint8_t* word = words.data() + 1 + 4 * (n - 1);
    EXPECT_EQ(raw32[0][n - 1], 0xFF000000u | uint32_t{word[2]} << 16 | uint32_t{word[1]} << 8 | word[0]) << n;
  }
  detail::SetKernelLevel(best);
  EXPECT_EQ(detail::Expand4444(0x8F70), 0x88FF7700u);
}

#if defined(__x86_64__) || defined(__i386__)
// The vector division by 255 against the scalar one, for every value a
// product or a blend of two bytes can take, in 128-bit and 256-bit lanes.
TEST(KernelTest, DivisionBy255InLanesMatchesScalarForEveryProduct) {
  const bool avx2 = detail::KernelLevel() >= 2;
  alignas(32) uint16_t in[16], out[16];
  for (uint32_t x = 0; x <= 255 * 255; x += 16) {
    for (uint32_t k = 0; k < 16; ++k) in[k] = static_cast<uint16_t>(std::min<uint32_t>(x + k, 255 * 255));
    const __m128i lanes = detail::Div255Lanes(_mm_load_si128(reinterpret_cast<const __m128i*>(in)));
    _mm_store_si128(reinterpret_cast<__m128i*>(out), lanes);
    for (int k = 0; k < 8; ++k) ASSERT_EQ(out[k], detail::Div255Round(in[k])) << in[k];
    if (!avx2) continue;
    DivideAvx2(in, out);
    for (int k = 0; k < 16; ++k) ASSERT_EQ(out[k], detail::Div255Round(in[k])) << in[k];
  }
}
#endif

// A 2x magnification with linear filtering: sample points fall at a quarter
// and three quarters between texel centres; wrap addressing blends the first
// column with the last.
TEST_F(DeviceTest, LinearFilterAtTwiceTheSize) {
  std::shared_ptr<Texture> t;
  device->CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, t);
  LockedRect lr;
  t->LockRect(lr);
  const uint32_t row[4] = {0xFF000000u, 0xFF000040u, 0xFF0000C0u, 0xFF0000FFu};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) static_cast<uint32_t*>(lr.bits)[y * 4 + x] = row[x];
  t->UnlockRect();
  device->SetTexture(0, t);
  device->SetSamplerState(0, SampState::MagFilter, kTexfLinear);
  device->SetRenderState(RS::AlphaBlendEnable, 0);
  auto mix = [&](int a, int b, int wb) {  // texel a weight 256 - wb, texel b weight wb (of 256)
    return ((row[a] & 0xFF) * (256 - wb) + (row[b] & 0xFF) * wb + 128) >> 8;
  };
  const uint32_t want[8] = {mix(3, 0, 192), mix(0, 1, 64), mix(0, 1, 192), mix(1, 2, 64),
                            mix(1, 2, 192), mix(2, 3, 64), mix(2, 3, 192), mix(3, 0, 64)};
  // The fixed-point span of flat 2D layers and the per-pixel span (taken
  // here with the depth test on) sample alike.
  for (uint32_t z : {kZBFalse, kZBTrue}) {
    device->SetRenderState(RS::ZEnable, z);
    device->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000u, 1, 0);
    Quad(-0.5f, -0.5f, 7.5f, 7.5f, 1, 1, 0xFFFFFFFF);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Pixel(x, 3), want[x]) << x << " depth " << z;
  }
  EXPECT_EQ(device->FastPathDraws(), 0u);
  device->SetRenderState(RS::ZEnable, kZBFalse);
  // Point filtering at the same scale repeats every texel twice.
  device->SetSamplerState(0, SampState::MagFilter, kTexfPoint);
  Quad(-0.5f, -0.5f, 7.5f, 7.5f, 1, 1, 0xFFFFFFFF);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(Pixel(x, 3), row[x / 2] & 0xFF) << x;
}

class Scene3DTest : public DeviceTest {
 protected:
  Scene3DTest() {
    device->SetFVF(kFvfLit);
    device->SetTexture(0, nullptr);
    device->SetRenderState(RS::AlphaBlendEnable, 0);
    device->SetRenderState(RS::ZEnable, kZBTrue);
    // Left-handed perspective: 90 degrees both ways, near 0.01, far 8.
    Matrix p;
    std::memset(p.m, 0, sizeof p.m);
    const float n = 0.01f, f = 8.0f;
    p.m[0][0] = p.m[1][1] = 1;
    p.m[2][2] = f / (f - n);
    p.m[2][3] = 1;
    p.m[3][2] = -n * f / (f - n);
    device->SetTransform(TransformType::Projection, p);
  }
  void Draw(const std::vector<LitVertex>& v, Primitive type, uint32_t prims) {
    ASSERT_EQ(device->DrawPrimitiveUP(type, prims, v.data(), sizeof(LitVertex)), kOk);
  }
};

// A triangle whose three vertices are equally far from the light and equally
// turned to it has one colour, which the light and fog equations give by hand.
TEST_F(Scene3DTest, LitAndFoggedColourMatchesTheEquations) {
  Material m;
  m.diffuse = {1, 1, 1, 1};
  m.ambient = {1, 1, 1, 1};
  device->SetMaterial(m);
  Light l;
  l.type = kLightPoint;
  l.diffuse = {1, 1, 1, 0};
  l.position = {0, 0, 0};
  l.range = 5.0f;
  l.attenuation2 = 1.2f;
  device->SetLight(0, l);
  device->LightEnable(0, true);
  device->SetRenderState(RS::Lighting, 1);
  device->SetRenderState(RS::Ambient, 0x00101010);
  device->SetRenderState(RS::FogEnable, 1);
  device->SetRenderState(RS::FogColor, 0x00FF0000);
  device->SetRenderState(RS::FogVertexMode, kFogLinear);
  device->SetRenderState(RS::FogStart, FloatBits(2.0f));
  device->SetRenderState(RS::FogEnd, FloatBits(3.0f));

  auto triangle = [&](float r, float z) {
    std::vector<LitVertex> v;
    for (float deg : {90.0f, 210.0f, 330.0f}) {
      float a = deg * 3.14159265f / 180;
      v.push_back({r * std::cos(a), r * std::sin(a), z, 0, 0, -1, 0, 0});
    }
    Draw(v, Primitive::TriangleList, 1);
  };
  // r = 1, z = 2.5: d = sqrt(7.25); attenuation 1 / (1.2 d^2); N.L = z / d.
  const double d = std::sqrt(7.25), lit = 2.5 / d / (1.2 * 7.25) + 16.0 / 255;
  const uint32_t c = static_cast<uint32_t>(lit * 255 + 0.5);  // 43
  const uint32_t fog = 128;                                   // (3 - 2.5) / (3 - 2) = 0.5
  triangle(1.0f, 2.5f);
  const uint32_t p = Pixel(400, 300);
  EXPECT_NEAR(int((p >> 16) & 0xFF), int(Round255(c * fog + 255 * (255 - fog))), 1);
  EXPECT_NEAR(int((p >> 8) & 0xFF), int(Round255(c * fog)), 1);
  EXPECT_NEAR(int(p & 0xFF), int(Round255(c * fog)), 1);
  EXPECT_EQ(c, 43u);

  // Beyond the light's range only the ambient part is left; fog off.
  device->SetRenderState(RS::FogEnable, 0);
  device->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000u, 1, 0);
  triangle(4.0f, 4.0f);  // d = 5.66 > 5
  EXPECT_EQ(Pixel(400, 300), 0x101010u);
  // Within range, fog off: the lit colour itself.
  device->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000u, 1, 0);
  triangle(1.0f, 2.5f);
  EXPECT_NEAR(int(Pixel(400, 300) & 0xFF), int(c), 1);
}

// Depth: less-or-equal keeps the nearer surface whatever the order.
TEST_F(DeviceTest, DepthTestKeepsNearerSurface) {
  device->SetRenderState(RS::ZEnable, kZBTrue);
  device->SetTexture(0, nullptr);
  device->SetRenderState(RS::AlphaBlendEnable, 0);
  Quad(0, 0, 100, 100, 1, 1, 0xFFFF0000u, 0.3f);
  Quad(50, 50, 150, 150, 1, 1, 0xFF00FF00u, 0.6f);  // behind
  Quad(0, 50, 100, 100, 1, 1, 0xFF0000FFu, 0.3f);   // equal depth passes
  EXPECT_EQ(Pixel(25, 25), 0xFF0000u);
  EXPECT_EQ(Pixel(75, 25), 0xFF0000u);
  EXPECT_EQ(Pixel(75, 75), 0x0000FFu);
  EXPECT_EQ(Pixel(125, 125), 0x00FF00u);
  device->SetRenderState(RS::ZEnable, kZBFalse);  // off: last drawn wins
  Quad(50, 50, 150, 150, 1, 1, 0xFF00FF00u, 0.6f);
  EXPECT_EQ(Pixel(75, 75), 0x00FF00u);
}

// A floor running from behind the camera to far ahead is clipped at the near
// plane: the visible part is drawn below the horizon, nothing above it, and a
// triangle wholly behind the camera draws nothing.
TEST_F(Scene3DTest, NearPlaneClipping) {
  device->SetRenderState(RS::Lighting, 0);
  device->SetRenderState(RS::CullMode, kCullNone);
  std::vector<LitVertex> floor = {{-20, -1, -5, 0, 1, 0, 0, 0},
                                  {-20, -1, 7, 0, 1, 0, 0, 0},
                                  {20, -1, -5, 0, 1, 0, 0, 0},
                                  {20, -1, 7, 0, 1, 0, 0, 0}};
  Draw(floor, Primitive::TriangleStrip, 2);
  EXPECT_EQ(Pixel(400, 599), 0xFFFFFFu);
  EXPECT_EQ(Pixel(0, 599), 0xFFFFFFu);
  // Row 300 + 300 / z shows depth z: the far end (z = 7) is near row 343.
  EXPECT_EQ(Pixel(400, 350), 0xFFFFFFu);  // z = 6
  EXPECT_EQ(Pixel(400, 340), 0u);         // z = 7.5, beyond the floor
  EXPECT_EQ(Pixel(400, 100), 0u);
  device->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000u, 1, 0);
  std::vector<LitVertex> behind = {
      {-1, -1, -2, 0, 0, 1, 0, 0}, {1, -1, -2, 0, 0, 1, 0, 0}, {0, 1, -3, 0, 0, 1, 0, 0}};
  Draw(behind, Primitive::TriangleList, 1);
  for (int y = 0; y < kTargetHeight; y += 7)
    for (int x = 0; x < kTargetWidth; x += 7) ASSERT_EQ(Pixel(x, y), 0u);
}

// A checkerboard floor: texture coordinates follow depth, not screen rows.
TEST_F(Scene3DTest, PerspectiveCorrectCheckerboard) {
  device->SetRenderState(RS::Lighting, 0);
  std::shared_ptr<Texture> t;
  device->CreateTexture(2, 2, 1, 0, Format::A8R8G8B8, Pool::Managed, t);
  LockedRect lr;
  t->LockRect(lr);
  uint32_t* px = static_cast<uint32_t*>(lr.bits);
  px[0] = px[3] = 0xFFFFFFFFu;
  px[1] = px[2] = 0xFF000000u;
  t->UnlockRect();
  device->SetTexture(0, t);
  // Floor y = -1 from z = 1 to z = 9, x from -4 to 4; u = x, v = z (one check
  // per half unit).
  std::vector<LitVertex> floor = {{-4, -1, 1, 0, 1, 0, -4, 1},
                                  {-4, -1, 9, 0, 1, 0, -4, 9},
                                  {4, -1, 1, 0, 1, 0, 4, 1},
                                  {4, -1, 9, 0, 1, 0, 4, 9}};
  Draw(floor, Primitive::TriangleStrip, 2);
  int checked = 0;
  for (int sy = 340; sy < 600; sy += 3)
    for (int sx = 20; sx < 780; sx += 11) {
      // Screen to floor: y_ndc = -1 / z, x_ndc = x / z.
      double z = 300.0 / (sy - 300.0);
      double x = (sx / 400.0 - 1.0) * z;
      if (z < 1.05 || z > 8.9 || std::fabs(x) > 3.9) continue;
      double cu = x * 2, cv = z * 2;  // in checks
      double fu = cu - std::floor(cu), fv = cv - std::floor(cv);
      if (fu < 0.1 || fu > 0.9 || fv < 0.1 || fv > 0.9) continue;  // near a boundary
      bool white = ((static_cast<int>(std::floor(cu)) + static_cast<int>(std::floor(cv))) & 1) == 0;
      ASSERT_EQ(Pixel(sx, sy), white ? 0xFFFFFFu : 0u) << sx << "," << sy;
      ++checked;
    }
  EXPECT_GT(checked, 200);
}

// The eight-pixel spans draw the frame and depth of the four-pixel ones to
// the bit: a textured corridor at grazing angles (spans of every length,
// some up to the target's right edge), wrapped and negative texture
// coordinates, occluders in front of and behind what is drawn (groups that
// pass the depth test in part), under each kind of colour and depth test.
TEST_F(Scene3DTest, EightPixelSpansMatchFourPixelSpans) {
  const int best = detail::KernelLevel();
  if (best < 2) GTEST_SKIP() << "no AVX2 here";
  device->SetTexture(0, MakeTexture(Format::A8R8G8B8, 64, 32, 5));
  device->SetRenderState(RS::CullMode, kCullNone);
  device->SetRenderState(RS::Ambient, 0x00303030);
  device->SetRenderState(RS::FogColor, 0x00406080);
  device->SetRenderState(RS::FogVertexMode, kFogLinear);
  device->SetRenderState(RS::FogStart, FloatBits(1.5f));
  device->SetRenderState(RS::FogEnd, FloatBits(5.0f));
  Material m;
  m.diffuse = {1, 0.8f, 0.6f, 1};
  m.ambient = {1, 1, 1, 1};
  device->SetMaterial(m);
  // A grid of n x n quads over the parallelogram o + s a + t b, textures
  // coordinates (s, t) x scale + shift.
  auto grid = [&](std::array<float, 3> o, std::array<float, 3> a, std::array<float, 3> b,
                  std::array<float, 3> normal, int n, float scale, float shift) {
    std::vector<LitVertex> v;
    auto at = [&](int i, int j) {
      const float s = float(i) / n, t = float(j) / n;
      return LitVertex{o[0] + s * a[0] + t * b[0],
                       o[1] + s * a[1] + t * b[1],
                       o[2] + s * a[2] + t * b[2],
                       normal[0],
                       normal[1],
                       normal[2],
                       s * scale + shift,
                       t * scale - shift};
    };
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        for (auto [di, dj] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}})
          v.push_back(at(i + di, j + dj));
    Draw(v, Primitive::TriangleList, static_cast<uint32_t>(v.size() / 3));
  };
  auto scene = [&] {
    grid({-0.6f, -0.4f, 1.2f}, {0.9f, 0.1f, 0}, {0.2f, 0.7f, 0.3f}, {0, 0, -1}, 3, 1.7f, 0.3f);  // in front
    grid({0.5f, -1, 1.5f}, {0.06f, 0, 0}, {0, 2, 0}, {0, 0, -1}, 1, 1.0f, 0);  // a post in front of the end
    grid({-1, -1, 0.2f}, {0, 0, 7}, {0, 2, 0}, {1, 0, 0}, 8, 3.0f, -0.25f);    // left wall
    grid({1, -1, 0.2f}, {0, 0, 7}, {0, 2, 0}, {-1, 0, 0}, 8, 3.0f, 0.5f);      // right wall
    grid({-1, -1, 0.2f}, {2, 0, 0}, {0, 0, 7}, {0, 1, 0}, 7, 2.0f, -1.5f);     // floor
    grid({-1, 1, 0.2f}, {2, 0, 0}, {0, 0, 7}, {0, -1, 0}, 5, 2.0f, 0.125f);    // ceiling
    grid({-0.3f, -0.9f, 2.5f}, {1.1f, 0.3f, 0.4f}, {0.1f, 1.3f, 0}, {0, 0, -1}, 2, 1.0f,
         0);                                                                 // later, partly hidden
    grid({-1, -1, 7.2f}, {2, 0, 0}, {0, 2, 0}, {0, 0, -1}, 1, 2.5f, 0.75f);  // the end: long spans
  };
  struct Case {
    const char* name;
    int light;  // 0 none (texels alone), 1 point (colour varies), 2 directional (one colour a face)
    bool fog;
    uint32_t zEnable, zFunc, zWrite;
    float clearZ;
  } cases[] = {
      {"point light, fog, less-equal", 1, true, kZBTrue, kCmpLessEqual, 1, 1.0f},
      {"texels alone, fog, less", 0, true, kZBTrue, kCmpLess, 1, 1.0f},
      {"directional, greater", 2, false, kZBTrue, kCmpGreater, 1, 0.0f},
      {"point light, not equal, no depth write", 1, true, kZBTrue, kCmpNotEqual, 0, 0.5f},
      {"point light, fog, no depth test", 1, true, kZBFalse, kCmpLessEqual, 1, 1.0f},
      {"texels alone, no fog, less-equal", 0, false, kZBTrue, kCmpLessEqual, 1, 1.0f},
  };
  for (const Case& c : cases) {
    Light l;
    l.type = c.light == 2 ? kLightDirectional : kLightPoint;
    l.direction = {0.3f, -0.5f, 1};
    l.diffuse = {1, 1, 1, 0};
    l.range = 6.0f;
    l.attenuation0 = 0.2f;
    l.attenuation2 = 0.5f;
    device->SetLight(0, l);
    device->LightEnable(0, true);
    device->SetRenderState(RS::Lighting, c.light != 0 ? 1 : 0);
    device->SetRenderState(RS::FogEnable, c.fog ? 1 : 0);
    device->SetRenderState(RS::ZEnable, c.zEnable);
    device->SetRenderState(RS::ZFunc, c.zFunc);
    device->SetRenderState(RS::ZWriteEnable, c.zWrite);
    std::vector<uint32_t> frames[2];
    std::vector<float> depths[2];
    for (int wide = 0; wide < 2; ++wide) {
      detail::SetKernelLevel(wide ? 2 : 1);
      device->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000u, c.clearZ, 0);
      scene();
      frames[wide].assign(device->BackBuffer(), device->BackBuffer() + kTargetWidth * kTargetHeight);
      depths[wide].assign(device->DepthBuffer(), device->DepthBuffer() + kTargetWidth * kTargetHeight);
    }
    detail::SetKernelLevel(best);
    const auto drawn =
        std::count_if(frames[0].begin(), frames[0].end(), [](uint32_t p) { return p != 0xFF000000u; });
    EXPECT_GT(drawn, kTargetWidth * kTargetHeight / 2) << c.name;
    // The first pixel at which the paths differ, or the end.
    const auto differs = [](const auto& a, const auto& b) {
      return std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();
    };
    EXPECT_EQ(differs(frames[0], frames[1]), kTargetWidth * kTargetHeight) << c.name;
    EXPECT_EQ(differs(depths[0], depths[1]), kTargetWidth * kTargetHeight) << c.name;
  }
  device->SetRenderState(RS::ZFunc, kCmpLessEqual);
  device->SetRenderState(RS::ZWriteEnable, 1);
}

// A lost device draws and presents nothing until it is reset.
TEST_F(DeviceTest, LostDeviceUntilReset) {
  device->MakeLost(2);
  EXPECT_EQ(device->TestCooperativeLevel(), kErrDeviceLost);
  EXPECT_EQ(device->Reset(device->GetPresentParams()), kErrDeviceLost);
  EXPECT_EQ(device->TestCooperativeLevel(), kErrDeviceLost);
  EXPECT_EQ(device->TestCooperativeLevel(), kErrDeviceNotReset);
  EXPECT_EQ(device->Present(), kErrDeviceLost);
  device->SetTexture(0, nullptr);
  Quad(0, 0, 10, 10, 1, 1, 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(5, 5), 0u);
  device->FailResets(1);
  EXPECT_NE(device->Reset(device->GetPresentParams()), kOk);
  EXPECT_EQ(device->Reset(device->GetPresentParams()), kOk);
  EXPECT_EQ(device->TestCooperativeLevel(), kOk);
  // Reset brings the states back to their defaults.
  EXPECT_EQ(device->GetRenderState(RS::CullMode), kCullCCW);
  EXPECT_EQ(device->GetRenderState(RS::ZEnable), kZBTrue);
}

// Culling by screen winding, with the strip's alternating order.
TEST_F(DeviceTest, CullingFollowsScreenWinding) {
  device->SetTexture(0, nullptr);
  device->SetRenderState(RS::CullMode, kCullCCW);
  Quad(0, 0, 10, 10, 1, 1, 0xFFFFFFFFu);  // top-left, bottom-left, top-right: counter-clockwise
  EXPECT_EQ(Pixel(2, 2), 0u);
  EXPECT_EQ(Pixel(8, 8), 0u);
  device->SetRenderState(RS::CullMode, kCullCW);
  Quad(0, 0, 10, 10, 1, 1, 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(2, 2), 0xFFFFFFu);
  EXPECT_EQ(Pixel(8, 8), 0xFFFFFFu);
}

// An indexed strip of rows joined by repeated indices, drawn from a second
// vertex set through the base vertex: the joins draw nothing, the rows cover
// their area exactly once.
TEST_F(DeviceTest, IndexedStripWithJoinsAndBaseVertex) {
  device->SetRenderState(RS::AlphaBlendEnable, 1);
  device->SetRenderState(RS::SrcBlend, kBlendOne);
  device->SetRenderState(RS::DestBlend, kBlendOne);
  device->SetTexture(0, nullptr);
  std::vector<TransformedVertex> v;
  for (int set = 0; set < 2; ++set)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        v.push_back({100.0f * set + 10.0f + 20.0f * c + (c == 1 ? 3.3f : 0), 10.0f + 20.0f * r, 0.5f, 1,
                     0xFF000001u, 0, 0});
  std::shared_ptr<VertexBuffer> vb;
  ASSERT_EQ(device->CreateVertexBuffer(uint32_t(v.size() * 28), 0, kFvfTransformed, Pool::Managed, vb), kOk);
  void* p;
  ASSERT_EQ(vb->Lock(0, 0, &p), kOk);
  std::memcpy(p, v.data(), v.size() * 28);
  vb->Unlock();
  const uint16_t idx[16] = {0, 0, 3, 1, 4, 2, 5, 5, 3, 3, 6, 4, 7, 5, 8, 8};
  std::shared_ptr<IndexBuffer> ib;
  ASSERT_EQ(device->CreateIndexBuffer(sizeof idx, 0, Format::Index16, Pool::Managed, ib), kOk);
  ASSERT_EQ(ib->Lock(0, 0, &p), kOk);
  std::memcpy(p, idx, sizeof idx);
  ib->Unlock();
  device->SetStreamSource(0, vb, 0, 28);
  device->SetIndices(ib);
  ASSERT_EQ(device->DrawIndexedPrimitive(Primitive::TriangleStrip, 9, 0, 9, 0, 14), kOk);
  for (int y = 5; y < 55; ++y)
    for (int x = 5; x < 160; ++x) {
      bool inside = x >= 110 && x < 150 && y >= 10 && y < 50;
      ASSERT_EQ(Pixel(x, y), inside ? 1u : 0u) << x << "," << y;
    }
}

// Vertices that are not numbers, infinite or far off screen draw what they
// can and never touch memory outside the target.
TEST_F(DeviceTest, WildVerticesAreHarmless) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  auto tex = MakeTexture(Format::A8R8G8B8, 16, 16, 5);
  device->SetTexture(0, tex);
  device->SetSamplerState(0, SampState::MagFilter, kTexfLinear);
  device->SetSamplerState(0, SampState::MinFilter, kTexfLinear);
  for (bool fast : {true, false}) {
    device->SetFastPathsEnabled(fast);
    Quad(nan, 0, 100, 100, 1, 1, 0xFFFFFFFFu);
    Quad(-inf, -inf, inf, inf, 1, 1, 0xFFFFFFFFu);
    Quad(-1e9f, -1e9f, 1e9f, 1e9f, 1, 1, 0xFFFFFFFFu);
    Quad(10, 10, 20, 20, nan, 1e30f, 0x80FFFFFFu);
    Quad(10, 10, 20, 20, -1e12f, inf, 0xFFFFFFFFu, 0.5f, 1e12f, -inf);
    Quad(-5000, -5000, 5000.25f, 5000.75f, 3.3f, 7.1f, 0xC0FFFFFFu);
  }
  // Untransformed: a vertex at the eye and one at infinity.
  device->SetFVF(kFvfLit);
  device->SetRenderState(RS::ZEnable, kZBTrue);
  LitVertex v[3] = {{0, 0, 0, 0, 0, 1, 0, 0}, {inf, 1, 1, 0, 0, 1, 1, 0}, {1, nan, 2, 0, 0, 1, 0, 1}};
  EXPECT_EQ(device->DrawPrimitiveUP(Primitive::TriangleList, 1, v, sizeof(LitVertex)), kOk);
}

// Bad draws are refused without reading past the buffers.
TEST_F(DeviceTest, DrawsOutsideTheBuffersAreRefused) {
  std::shared_ptr<VertexBuffer> vb;
  ASSERT_EQ(device->CreateVertexBuffer(4 * 28, 0, kFvfTransformed, Pool::Managed, vb), kOk);
  device->SetStreamSource(0, vb, 0, 28);
  EXPECT_EQ(device->DrawPrimitive(Primitive::TriangleStrip, 0, 2), kOk);
  EXPECT_EQ(device->DrawPrimitive(Primitive::TriangleStrip, 1, 2), kErrInvalidCall);
  std::shared_ptr<IndexBuffer> ib;
  ASSERT_EQ(device->CreateIndexBuffer(8, 0, Format::Index16, Pool::Managed, ib), kOk);
  uint16_t* idx;
  ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void**>(&idx)), kOk);
  idx[0] = 0, idx[1] = 1, idx[2] = 2, idx[3] = 9;  // 9 is past the buffer
  ib->Unlock();
  device->SetIndices(ib);
  EXPECT_EQ(device->DrawIndexedPrimitive(Primitive::TriangleStrip, 0, 0, 4, 0, 1), kOk);
  EXPECT_EQ(device->DrawIndexedPrimitive(Primitive::TriangleStrip, 0, 0, 4, 0, 2), kErrInvalidCall);
  EXPECT_EQ(device->DrawIndexedPrimitive(Primitive::TriangleStrip, 0, 0, 4, 2, 2), kErrInvalidCall);
}

}  // namespace
}  // namespace velka::render
