// Loading GGP pictures: LoadGgp of an 800 x 600 picture from the "GRP"
// archive (a folder of loose files: open, read, unscramble, decode) against
// plain libpng decoding of the same PNG stream from memory into a fresh
// buffer, for a picture with alpha and one without. Prints both ratios; the
// goal is at most 1.1.
#include <benchmark/benchmark.h>
#include <png.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/core/profile.h"
#include "engine/files/archive.h"
#include "engine/image/ggp_writer.h"
#include "engine/image/image.h"

namespace velka {
namespace {

constexpr int kW = 800, kH = 600;

// A picture with smooth gradients, shapes and some noise, so that it
// compresses like drawn artwork rather than like a flat colour.
std::vector<uint8_t> Picture(int kind) {
  const int bpp = BytesPerPixel(kind);
  std::vector<uint8_t> px(size_t(kW) * kH * size_t(bpp));
  uint32_t seed = 99;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &px[(size_t(y) * kW + size_t(x)) * size_t(bpp)];
      seed = seed * 1664525u + 1013904223u;
      const int noise = int(seed >> 29);
      const bool disc = (x - 400) * (x - 400) + (y - 300) * (y - 300) < 200 * 200;
      p[0] = uint8_t(x * 255 / kW + noise);
      p[1] = uint8_t(disc ? 200 - y / 4 : y * 255 / kH);
      p[2] = uint8_t(((x / 32 + y / 32) & 1) ? 180 : 60 + noise);
      if (bpp == 4) p[3] = uint8_t(disc ? 255 : (x + y) & 0xFF);
    }
  }
  return px;
}

struct Fixture {
  std::string dir;
  std::vector<uint8_t> pngArgb, pngRgb;
  CBlockCache cache{Velka2Profile().cipherKey};
  CArchive grp{cache};

  Fixture() {
    char tmpl[] = "/tmp/velka-bench-ggp-XXXXXX";
    dir = std::string(::mkdtemp(tmpl)) + "/";
    std::filesystem::create_directories(dir + "GRP");
    for (int kind : {GT_ARGB, GT_RGB}) {
      auto px = Picture(kind);
      std::vector<uint8_t>& png = kind == GT_ARGB ? pngArgb : pngRgb;
      ggp::EncodePng(px.data(), kW, kH, kind, png);
      auto file = ggp::BuildGgp(png, kW, kH, nullptr);
      FILE* f = std::fopen((dir + "GRP/" + (kind == GT_ARGB ? "ARGB.GGP" : "RGB.GGP")).c_str(), "wb");
      std::fwrite(file.data(), 1, file.size(), f);
      std::fclose(f);
    }
    grp.Open(dir, "GRP");
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& Data() {
  static Fixture f;
  return f;
}

struct Reader {
  const uint8_t* data;
  size_t size, pos;
};

void ReadFn(png_structp png, png_bytep out, size_t n) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  if (n > r->size - r->pos) png_error(png, "short");
  std::memcpy(out, r->data + r->pos, n);
  r->pos += n;
}

// The least work: libpng over the PNG in memory, blue-green-red order, into
// a fresh buffer.
void PlainDecode(const std::vector<uint8_t>& png, int bpp) {
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  Reader r{png.data(), png.size(), 0};
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[size_t(kW) * kH * size_t(bpp)]);
  std::vector<png_bytep> rows(kH);
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, &info, nullptr);
    return;
  }
  png_set_read_fn(p, &r, ReadFn);
  png_read_info(p, info);
  png_set_bgr(p);
  for (int y = 0; y < kH; ++y) rows[size_t(y)] = pixels.get() + size_t(y) * kW * size_t(bpp);
  png_read_image(p, rows.data());
  png_read_end(p, nullptr);
  png_destroy_read_struct(&p, &info, nullptr);
  benchmark::DoNotOptimize(pixels.get());
}

void LoadGgp(benchmark::State& state, const char* name) {
  ImageSource source{&Data().grp, true, nullptr, nullptr};
  CImage img;
  for (auto _ : state) {
    if (!img.LoadGgp(name, source)) {
      state.SkipWithError("LoadGgp failed");
      return;
    }
    benchmark::DoNotOptimize(img.pixels);
  }
}

void BM_LoadGgpArgb(benchmark::State& s) { LoadGgp(s, "ARGB.GGP"); }
void BM_LibpngArgb(benchmark::State& s) {
  for (auto _ : s) PlainDecode(Data().pngArgb, 4);
}
void BM_LoadGgpRgb(benchmark::State& s) { LoadGgp(s, "RGB.GGP"); }
void BM_LibpngRgb(benchmark::State& s) {
  for (auto _ : s) PlainDecode(Data().pngRgb, 3);
}

BENCHMARK(BM_LoadGgpArgb)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LibpngArgb)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LoadGgpRgb)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LibpngRgb)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace velka

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  velka::Data();
  velka::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("BM_LoadGgpArgb", "BM_LibpngArgb", "LoadGgp / libpng, 800 x 600 RGBA:", 1.1);
  reporter.PrintRatio("BM_LoadGgpRgb", "BM_LibpngRgb", "LoadGgp / libpng, 800 x 600 RGB:", 1.1);
  benchmark::Shutdown();
  return 0;
}
