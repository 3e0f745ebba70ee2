// Saving a slot with its 160 x 120 thumbnail into a container of 100 used
// slots: in place (a snapshot as large as the stored one) and through the
// rewrite (a larger one), against writing the container's bytes with one
// write and one flush. Every save writes the whole container to a temporary
// file, flushes and closes it, renames it over the old one and syncs the
// folder, so the ratios show what the reading, the building in memory, the
// rename and the folder's sync add to that write.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/engine.h"
#include "engine/save/file_system.h"
#include "platform/virtual/virtual_host.h"

namespace velka {
namespace {

constexpr int32_t kSlots = 100, kSlot = 50, kThumbW = 160, kThumbH = 120;

struct Fixture {
  platform::VirtualHost host;
  Engine engine{Velka2Profile(), host};
  std::string dir;
  std::vector<uint8_t> full;      // the container with every slot used
  std::vector<uint8_t> snapshot;  // as large as each stored one
  std::vector<uint8_t> larger;    // one that needs the rewrite

  Fixture() {
    char tmpl[] = "/tmp/velka-bench-save-XXXXXX";
    dir = std::string(::mkdtemp(tmpl)) + "/";
    CSaveState& save = engine.save;
    engine.saveDirectory = dir;
    engine.script.ints.Resize(200);
    engine.script.flags.Resize(2000);
    engine.images.SetCount(4);
    engine.images.CreateBlank(0, kThumbW, kThumbH, GT_RGB);
    std::memset(engine.images.Get(0)->pixels, 0x5A, size_t(kThumbW) * kThumbH * 3);
    save.DeclareContainer("BENCH", kSlots);
    save.TakeSnapshot(0, kThumbW, kThumbH);
    for (int32_t k = 0; k < kSlots; ++k) save.WriteSlot(k);
    snapshot = save.snapshot();
    engine.script.ints.Resize(400);
    save.TakeSnapshot(0, kThumbW, kThumbH);
    larger = save.snapshot();
    DiskFileSystem().ReadAll(save.Path(), full);
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
  void RestoreContainer() { ReplaceFile(DiskFileSystem(), engine.save.Path(), full); }
};

Fixture& Data() {
  static Fixture f;
  return f;
}

void BM_SaveInPlace(benchmark::State& state) {
  Fixture& f = Data();
  f.RestoreContainer();
  f.engine.script.ints.Resize(200);
  f.engine.save.TakeSnapshot(0, kThumbW, kThumbH);
  for (auto _ : state) {
    if (f.engine.save.WriteSlot(kSlot)) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations() * f.full.size()));
}

void BM_SaveRewrite(benchmark::State& state) {
  Fixture& f = Data();
  f.engine.script.ints.Resize(400);
  f.engine.save.TakeSnapshot(0, kThumbW, kThumbH);
  for (auto _ : state) {
    state.PauseTiming();
    f.RestoreContainer();
    state.ResumeTiming();
    if (f.engine.save.WriteSlot(kSlot)) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations() * f.full.size()));
}

// The least a crash-safe save can do: the container's bytes in one write and
// one flush to the disk.
void BM_WriteFlush(benchmark::State& state) {
  Fixture& f = Data();
  const std::string path = f.dir + "PLAIN";
  for (auto _ : state) {
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(f.full.data(), 1, f.full.size(), file);
    std::fflush(file);
    ::fsync(fileno(file));
    std::fclose(file);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * f.full.size()));
}

BENCHMARK(BM_SaveInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveRewrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteFlush)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace velka

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Saving waits for the disk: the ratios compare wall-clock time.
  velka::bench::RatioReporter reporter(velka::bench::RatioReporter::kWall);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("container of %d slots: %zu bytes\n", velka::kSlots, velka::Data().full.size());
  reporter.PrintRatio("BM_SaveInPlace", "BM_WriteFlush", "save in place / one write and flush");
  reporter.PrintRatio("BM_SaveRewrite", "BM_WriteFlush", "save through the rewrite / one write and flush");
  benchmark::Shutdown();
  return 0;
}
