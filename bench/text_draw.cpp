// Text drawing through the glyph cache: a line of 40 Japanese characters
// painted into a 24-bit image when every glyph is cached (the common case of
// the message display), against the same line when every glyph misses and is
// rasterised, and against a plain copy of the pixel bytes the line covers.
// Prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/core/sjis.h"
#include "engine/graphics/font.h"

namespace velka {
namespace {

constexpr int kSize = 24;
constexpr int kChars = 40;

// `n` distinct double-byte characters starting at hiragana offset `first`.
std::string Line(int first, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    int k = first + i;  // hiragana 0x829F.., then katakana 0x8340..
    if (k < 83) {
      s += static_cast<char>(0x82);
      s += static_cast<char>(0x9F + k);
    } else {
      int t = 0x40 + (k - 83);
      if (t >= 0x7F) ++t;
      s += static_cast<char>(0x83);
      s += static_cast<char>(t);
    }
  }
  return s;
}

struct Fixture {
  CTextFont font;
  CImage image;
  Fixture() {
    font.Create(Utf8ToCp932("ＭＳ ゴシック"), kSize, 2, false, false);
    image.CreateBlank(kChars * kSize + 8, kSize + 8, GT_RGB);
  }
};

void BM_CachedLine(benchmark::State& state) {
  Fixture f;
  std::string line = Line(0, kChars);
  Point pen{0, 0};
  f.font.DrawToImage(f.image, pen, 0xFFFFFFFF, 0xFF000000, line);  // warm the cache
  for (auto _ : state) {
    pen = Point{0, 0};
    f.font.DrawToImage(f.image, pen, 0xFFFFFFFF, 0xFF000000, line);
    benchmark::DoNotOptimize(f.image.pixels);
  }
}
BENCHMARK(BM_CachedLine);

void BM_UncachedLine(benchmark::State& state) {
  Fixture f;
  // Three lines of 40 distinct characters in turn: 120 characters cycle
  // through the 100 slots least recently used first, so every glyph misses.
  std::string lines[3] = {Line(0, kChars), Line(kChars, kChars), Line(2 * kChars, kChars)};
  int i = 0;
  for (auto _ : state) {
    Point pen{0, 0};
    f.font.DrawToImage(f.image, pen, 0xFFFFFFFF, 0xFF000000, lines[i]);
    i = (i + 1) % 3;
    benchmark::DoNotOptimize(f.image.pixels);
  }
}
BENCHMARK(BM_UncachedLine);

void BM_CopyLineBytes(benchmark::State& state) {
  // The bytes the line covers (40 cells of 24 x 24, 3 bytes a pixel), twice:
  // a glyph and its shadow.
  Fixture f;
  std::vector<uint8_t> src(static_cast<size_t>(f.image.pitch) * f.image.height, 7);
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass)
      for (int y = 0; y < kSize; ++y)
        std::memcpy(f.image.pixels + static_cast<size_t>(y) * f.image.pitch,
                    src.data() + static_cast<size_t>(y) * f.image.pitch, kChars * kSize * 3);
    benchmark::DoNotOptimize(f.image.pixels);
  }
}
BENCHMARK(BM_CopyLineBytes);

}  // namespace
}  // namespace velka

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  velka::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("BM_CachedLine", "BM_CopyLineBytes", "cached line / plain copy of its bytes:");
  reporter.PrintRatio("BM_UncachedLine", "BM_CachedLine", "uncached line / cached line:");
  benchmark::Shutdown();
  return 0;
}
