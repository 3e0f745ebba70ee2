// GAN animations.
// - Decoding a 100-frame 800 x 600 animation made of difference frames (a
//   key frame, then frames in which a 160 x 120 block moves over a banded
//   background), against memcpy of the same 100 frames.
// - The frame cost of an animation playing in an 800 x 600 layer (a new
//   frame copied into the layer every update, then the frame composed),
//   against composing the same layer standing still.
// Prints the ratios.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/graphics/display.h"
#include "engine/graphics/window_manager.h"
#include "engine/image/animation.h"
#include "engine/image/gan_writer.h"
#include "engine/image/image.h"

namespace velka {
namespace {

constexpr int kFrames = 100;

std::vector<uint32_t> FrameAt(int k) {
  std::vector<uint32_t> f(gan::kFramePixels);
  for (int y = 0; y < gan::kHeight; ++y)
    for (int x = 0; x < gan::kWidth; ++x)
      f[size_t(y) * gan::kWidth + x] = 0xFF000000u | uint32_t(y / 10) * 0x030201u;
  const int bx = (k * 7) % (gan::kWidth - 160), by = (k * 5) % (gan::kHeight - 120);
  for (int y = by; y < by + 120; ++y)
    for (int x = bx; x < bx + 160; ++x)
      f[size_t(y) * gan::kWidth + x] = 0xFF000000u | uint32_t(x * 31 + y * 17 + k);
  return f;
}

const std::vector<uint8_t>& Animation() {
  static const std::vector<uint8_t> file = [] {
    std::vector<std::vector<uint32_t>> frames;
    std::vector<const uint32_t*> ptrs;
    for (int k = 0; k < kFrames; ++k) frames.push_back(FrameAt(k));
    for (const auto& f : frames) ptrs.push_back(f.data());
    // Show each frame for one wait, then loop.
    std::vector<gan::Command> program(1);
    for (int k = 1; k <= kFrames; ++k) {
      program.push_back({gan::kShow, k});
      program.push_back({gan::kWait, 1});
    }
    program.push_back({gan::kJump, 1});
    return gan::EncodeGan(ptrs, program);
  }();
  return file;
}

void BM_GanDecode(benchmark::State& state) {
  const std::vector<uint8_t>& file = Animation();
  for (auto _ : state) {
    gan::FrameTable frames;
    int stage = gan::DecodeGanFrames(file, frames);
    benchmark::DoNotOptimize(stage);
    benchmark::DoNotOptimize(frames[kFrames].get());
  }
}
BENCHMARK(BM_GanDecode)->Unit(benchmark::kMillisecond);

void BM_MemcpyFrames(benchmark::State& state) {
  std::vector<uint32_t> src(gan::kFramePixels, 0xFF102030);
  for (auto _ : state) {
    gan::FrameTable frames;
    for (int k = 1; k <= kFrames; ++k) {
      frames[size_t(k)].reset(new uint32_t[gan::kFramePixels]);
      std::memcpy(frames[size_t(k)].get(), src.data(), gan::kFramePixels * 4);
    }
    benchmark::DoNotOptimize(frames[kFrames].get());
  }
}
BENCHMARK(BM_MemcpyFrames)->Unit(benchmark::kMillisecond);

// One 800 x 600 layer on the software device, with an animation drawing into it.
struct LayerScene {
  CDisplay display;
  CImageTable images;
  CWindowManager windows;
  CAnimation anim{AnimationSource{nullptr, nullptr, nullptr, [this](int32_t id, const CImage* frame) {
                                    CWindow* w = windows.GetWindow(id);
                                    if (w != nullptr && frame != nullptr)
                                      w->Blit(*frame, Point{0, 0}, Rect{0, 0, gan::kWidth, gan::kHeight});
                                  }}};
  LayerScene() {
    display.CreateDirect3D();
    display.CreateDevice(true, true);
    windows.Bind(&display, &images);
    display.drawLayers = [this] { windows.DrawAll(); };
    windows.Init(1);
    CWindow* w = windows.GetWindow(0);
    w->Create(0, 0, gan::kWidth, gan::kHeight, 256);
    w->SetVisible(true);
    anim.LoadFromBytes(Animation(), "BENCH.GAN");
    anim.Play(0);
    anim.Update(0);
  }
};

void BM_PlayingLayerFrame(benchmark::State& state) {
  LayerScene scene;
  for (auto _ : state) {
    scene.anim.Update(42);  // one wait: the next frame
    benchmark::DoNotOptimize(scene.display.DrawFrame());
  }
}
BENCHMARK(BM_PlayingLayerFrame);

void BM_StillLayerFrame(benchmark::State& state) {
  LayerScene scene;
  for (auto _ : state) benchmark::DoNotOptimize(scene.display.DrawFrame());
}
BENCHMARK(BM_StillLayerFrame);

}  // namespace
}  // namespace velka

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  velka::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("BM_GanDecode", "BM_MemcpyFrames", "100 difference frames decoded / memcpy:", 4.0);
  reporter.PrintRatio("BM_PlayingLayerFrame", "BM_StillLayerFrame",
                      "frame with a playing animation / still:", 2.0);
  benchmark::Shutdown();
  return 0;
}
