// Frame composition on the software device.
// - A typical 2D scene as the layer windows draw it (256-pixel tiles, alpha
//   blending on for every layer): an opaque 800 x 600 background, two
//   400 x 600 pictures with transparent surroundings and soft edges, and an
//   800 x 200 message window tinted to 75 % alpha; measured against memcpy of
//   the same pixel bytes from the same textures into the same frame, and
//   against the general rasterizer path and the scalar kernels.
// - A 3D scene: 300 lit, fogged, textured strip quads covering the screen,
//   against memcpy of one frame.
// Prints the ratios.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/render/device.h"
#include "platform/render/kernels.h"

namespace velka::render {
namespace {

constexpr int kTile = 256;

struct Layer {
  int x, y, w, h;
  uint32_t colour;
  std::vector<std::shared_ptr<Texture>> tiles;
  int across = 0;
};

std::unique_ptr<Device> MakeDevice() {
  PresentParams pp;
  pp.windowed = true;
  pp.enableAutoDepthStencil = true;
  pp.autoDepthStencilFormat = Format::D16;
  pp.backBufferCount = 2;
  return std::make_unique<Device>(pp, nullptr);
}

// Texels from a pixel function of layer coordinates.
template <class F>
Layer MakeLayer(Device& d, int x, int y, int w, int h, uint32_t colour, F pixel) {
  Layer l{x, y, w, h, colour, {}, (w - 1) / kTile + 1};
  int down = (h - 1) / kTile + 1;
  for (int ty = 0; ty < down; ++ty)
    for (int tx = 0; tx < l.across; ++tx) {
      std::shared_ptr<Texture> t;
      d.CreateTexture(kTile, kTile, 1, 0, Format::A8R8G8B8, Pool::Managed, t);
      LockedRect lr;
      t->LockRect(lr);
      for (int yy = 0; yy < kTile; ++yy)
        for (int xx = 0; xx < kTile; ++xx)
          static_cast<uint32_t*>(lr.bits)[yy * kTile + xx] = pixel(tx * kTile + xx, ty * kTile + yy);
      t->UnlockRect();
      l.tiles.push_back(t);
    }
  return l;
}

struct Scene2D {
  std::unique_ptr<Device> device = MakeDevice();
  std::vector<Layer> layers;
  Scene2D() {
    Device& d = *device;
    layers.push_back(MakeLayer(d, 0, 0, 800, 600, 0xFFFFFFFFu, [](int x, int y) {
      return 0xFF000000u | uint32_t(x * 7 ^ y * 3) << 8 | uint32_t(x + y);
    }));
    for (int i = 0; i < 2; ++i) {
      layers.push_back(MakeLayer(d, i * 400, 0, 400, 600, 0xFFFFFFFFu, [](int x, int y) {
        // A figure: an ellipse, opaque inside, a soft edge, clear outside.
        double dx = (x - 200) / 150.0, dy = (y - 320) / 270.0, r = std::sqrt(dx * dx + dy * dy);
        uint32_t a = r < 0.95 ? 255 : r > 1.05 ? 0 : uint32_t((1.05 - r) / 0.1 * 255);
        // Red is masked to its byte: unmasked it reached into alpha and left
        // the surroundings faintly visible instead of clear.
        return a << 24 | uint32_t(x * 3 & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | 0x40u;
      }));
    }
    layers.push_back(MakeLayer(d, 0, 400, 800, 200, 0xBFFFFFFFu, [](int x, int y) {
      return 0xFF203060u + uint32_t((x / 8 + y / 8) & 1) * 0x101010u;
    }));
  }

  void Draw() {
    Device& d = *device;
    d.Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000u, 1.0f, 0);
    d.SetRenderState(RS::CullMode, kCullNone);
    d.SetRenderState(RS::SrcBlend, kBlendSrcAlpha);
    d.SetRenderState(RS::DestBlend, kBlendInvSrcAlpha);
    d.SetTextureStageState(0, TSS::ColorArg2, kTaDiffuse);
    d.SetTextureStageState(0, TSS::AlphaOp, kTopModulate);
    d.SetTextureStageState(0, TSS::AlphaArg2, kTaDiffuse);
    d.SetRenderState(RS::ZEnable, kZBFalse);
    d.SetRenderState(RS::Lighting, 0);
    d.SetRenderState(RS::AlphaBlendEnable, 1);
    d.SetFVF(kFvfTransformed);
    for (const Layer& l : layers) {
      for (size_t i = 0; i < l.tiles.size(); ++i) {
        int tx = int(i) % l.across, ty = int(i) / l.across;
        float x0 = float(l.x + tx * kTile) - 0.5f, y0 = float(l.y + ty * kTile) - 0.5f;
        int w = std::min(kTile, l.w - tx * kTile), h = std::min(kTile, l.h - ty * kTile);
        float u = float(w) / kTile, v = float(h) / kTile;
        TransformedVertex q[4] = {{x0, y0, 0.5f, 1, l.colour, 0, 0},
                                  {x0, y0 + h, 0.5f, 1, l.colour, 0, v},
                                  {x0 + w, y0, 0.5f, 1, l.colour, u, 0},
                                  {x0 + w, y0 + h, 0.5f, 1, l.colour, u, v}};
        d.SetTexture(0, l.tiles[i]);
        d.DrawPrimitiveUP(Primitive::TriangleStrip, 2, q, sizeof q[0]);
      }
    }
  }

  // The same pixel bytes moved with memcpy: every visible texel row of every
  // tile into the frame.
  void Copy(uint32_t* frame) {
    for (const Layer& l : layers)
      for (size_t i = 0; i < l.tiles.size(); ++i) {
        int tx = int(i) % l.across, ty = int(i) / l.across;
        int w = std::min(kTile, l.w - tx * kTile), h = std::min(kTile, l.h - ty * kTile);
        const uint32_t* src = reinterpret_cast<const uint32_t*>(l.tiles[i]->Data());
        for (int y = 0; y < h; ++y)
          std::memcpy(frame + (l.y + ty * kTile + y) * 800 + l.x + tx * kTile, src + y * kTile, w * 4);
      }
  }
};

Scene2D& TwoD() {
  static Scene2D s;
  return s;
}

void BM_Compose2D(benchmark::State& state) {
  Scene2D& s = TwoD();
  s.device->SetFastPathsEnabled(true);
  detail::SetKernelLevel(99);
  for (auto _ : state) {
    s.Draw();
    benchmark::DoNotOptimize(s.device->BackBuffer());
  }
}
BENCHMARK(BM_Compose2D)->Unit(benchmark::kMicrosecond);

void BM_Compose2DScalar(benchmark::State& state) {
  Scene2D& s = TwoD();
  s.device->SetFastPathsEnabled(true);
  detail::SetKernelLevel(0);
  for (auto _ : state) {
    s.Draw();
    benchmark::DoNotOptimize(s.device->BackBuffer());
  }
  detail::SetKernelLevel(99);
}
BENCHMARK(BM_Compose2DScalar)->Unit(benchmark::kMicrosecond);

void BM_Compose2DGeneral(benchmark::State& state) {
  Scene2D& s = TwoD();
  s.device->SetFastPathsEnabled(false);
  for (auto _ : state) {
    s.Draw();
    benchmark::DoNotOptimize(s.device->BackBuffer());
  }
  s.device->SetFastPathsEnabled(true);
}
BENCHMARK(BM_Compose2DGeneral)->Unit(benchmark::kMicrosecond);

void BM_Compose2DPresent(benchmark::State& state) {
  Scene2D& s = TwoD();
  for (auto _ : state) {
    s.Draw();
    s.device->Present();
  }
}
BENCHMARK(BM_Compose2DPresent)->Unit(benchmark::kMicrosecond);

void BM_Memcpy2D(benchmark::State& state) {
  Scene2D& s = TwoD();
  std::vector<uint32_t> frame(800 * 600);
  for (auto _ : state) {
    s.Copy(frame.data());
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Memcpy2D)->Unit(benchmark::kMicrosecond);

void BM_MemcpyFrame(benchmark::State& state) {
  std::vector<uint32_t> a(800 * 600, 1), b(800 * 600);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);

// 300 quads (20 x 15) covering the screen, lit by a point light at the eye,
// with linear fog from 2 to 3, a 64 x 64 texture, depth test on.
void BM_Scene3D(benchmark::State& state) {
  auto device = MakeDevice();
  Device& d = *device;
  std::shared_ptr<Texture> tex;
  d.CreateTexture(64, 64, 1, 0, Format::A8R8G8B8, Pool::Managed, tex);
  LockedRect lr;
  tex->LockRect(lr);
  for (int i = 0; i < 64 * 64; ++i)
    static_cast<uint32_t*>(lr.bits)[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  tex->UnlockRect();
  // A slanted wall: depth 3 at the top of the screen, 1.5 at the bottom, so
  // every pixel is interpolated in perspective.
  std::vector<LitVertex> v;
  auto depth = [](float row) { return 3.0f - 1.5f * row; };  // row 0 top .. 1 bottom
  for (int j = 0; j < 15; ++j)
    for (int i = 0; i < 20; ++i) {
      float za = depth(j / 15.0f), zb = depth((j + 1) / 15.0f);
      float ya = za * (1 - 2 * j / 15.0f), yb = zb * (1 - 2 * (j + 1) / 15.0f);
      float xa0 = za * (-1 + 2 * i / 20.0f), xa1 = za * (-1 + 2 * (i + 1) / 20.0f);
      float xb0 = zb * (-1 + 2 * i / 20.0f), xb1 = zb * (-1 + 2 * (i + 1) / 20.0f);
      v.push_back({xa0, ya, za, 0, 0.6f, -0.8f, 0, 0});
      v.push_back({xb0, yb, zb, 0, 0.6f, -0.8f, 0, 1});
      v.push_back({xa1, ya, za, 0, 0.6f, -0.8f, 1, 0});
      v.push_back({xb1, yb, zb, 0, 0.6f, -0.8f, 1, 1});
    }
  std::shared_ptr<VertexBuffer> vb;
  d.CreateVertexBuffer(uint32_t(v.size() * sizeof(LitVertex)), 0, kFvfLit, Pool::Managed, vb);
  void* p;
  vb->Lock(0, 0, &p);
  std::memcpy(p, v.data(), v.size() * sizeof(LitVertex));
  vb->Unlock();
  Matrix proj;
  std::memset(proj.m, 0, sizeof proj.m);
  proj.m[0][0] = proj.m[1][1] = 1;
  proj.m[2][2] = 8.0f / (8.0f - 0.01f);
  proj.m[2][3] = 1;
  proj.m[3][2] = -0.01f * 8.0f / (8.0f - 0.01f);
  Material m;
  m.ambient = {1, 1, 1, 1};
  Light l;
  l.type = kLightPoint;
  l.range = 5;
  l.attenuation2 = 1.2f;
  for (auto _ : state) {
    d.Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000u, 1.0f, 0);
    // The frame's stage setup: texture x diffuse in colour and alpha.
    d.SetRenderState(RS::CullMode, kCullNone);
    d.SetTextureStageState(0, TSS::ColorArg2, kTaDiffuse);
    d.SetTextureStageState(0, TSS::AlphaOp, kTopModulate);
    d.SetTextureStageState(0, TSS::AlphaArg2, kTaDiffuse);
    d.SetRenderState(RS::ZEnable, kZBTrue);
    d.SetTransform(TransformType::Projection, proj);
    d.SetMaterial(m);
    d.SetLight(0, l);
    d.LightEnable(0, true);
    d.SetRenderState(RS::Lighting, 1);
    d.SetRenderState(RS::Ambient, 0x00101010);
    d.SetRenderState(RS::FogEnable, 1);
    d.SetRenderState(RS::FogVertexMode, kFogLinear);
    d.SetRenderState(RS::FogStart, FloatBits(2.0f));
    d.SetRenderState(RS::FogEnd, FloatBits(3.0f));
    d.SetFVF(kFvfLit);
    d.SetStreamSource(0, vb, 0, sizeof(LitVertex));
    d.SetTexture(0, tex);
    for (uint32_t q = 0; q < 300; ++q) d.DrawPrimitive(Primitive::TriangleStrip, q * 4, 2);
    benchmark::DoNotOptimize(d.BackBuffer());
  }
}
BENCHMARK(BM_Scene3D)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velka::render

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  velka::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("BM_Compose2D", "BM_Memcpy2D", "2D scene composed / memcpy of the same bytes:", 1.5);
  reporter.PrintRatio("BM_Compose2DScalar", "BM_Memcpy2D",
                      "2D scene, scalar kernels / memcpy of the same bytes:");
  reporter.PrintRatio("BM_Compose2DGeneral", "BM_Memcpy2D",
                      "2D scene, general rasterizer / memcpy of the same bytes:");
  reporter.PrintRatio("BM_Compose2DPresent", "BM_Compose2D", "2D scene with present / without:");
  reporter.PrintRatio("BM_Scene3D", "BM_MemcpyFrame",
                      "3D scene (300 lit fogged quads) / memcpy of one frame:");
  benchmark::Shutdown();
  return 0;
}
