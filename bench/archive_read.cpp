// Reading archive members: a 20 MB member of an enciphered archive read cold
// (fresh block cache and key schedules) against the least work the same blocks
// need (one SHA-1, one key expansion and one CBC decipher per block with the
// same primitives, in memory), and the same member of a plain archive against
// fread of the same file. Prints the ratios: a cold read within 1.15 of the
// minimum, and once the block keys are expanded (warm) within 0.40, the CBC
// pass alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/core/profile.h"
#include "engine/files/archive.h"
#include "engine/files/mpx_writer.h"

namespace velka {
namespace {

constexpr size_t kMemberSize = 20u << 20;
constexpr uint32_t kChunk = 64u << 10;

struct Fixture {
  std::string dir;
  std::vector<uint8_t> stored32, stored30;  // the enciphered archives' bytes

  Fixture() {
    char tmpl[] = "/tmp/velka-bench-archive-XXXXXX";
    dir = std::string(::mkdtemp(tmpl)) + "/";
    std::vector<uint8_t> data(kMemberSize);
    uint32_t x = 12345;
    for (auto& b : data) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
    MpxWriter w;
    std::string error;
    w.AddBytes("BIG.BIN", std::move(data), error);
    KeySchedules k32(Velka2Profile().cipherKey), k30(VelkaSysProfile().cipherKey);
    Save("PLAIN", w.Build(nullptr));
    stored32 = w.Build(&k32);
    stored30 = w.Build(&k30);
    Save("ENC32", stored32);
    Save("ENC30", stored30);
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
  void Save(const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen((dir + name).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
};

Fixture& Data() {
  static Fixture f;
  return f;
}

uint64_t ReadWhole(CArchive& archive, std::vector<uint8_t>& buf) {
  uint64_t total = 0;
  for (uint32_t left = archive.GetSize(); left > 0;) {
    const uint32_t n = archive.Read(buf.data(), std::min(left, kChunk));
    if (n == 0) break;
    total += n;
    left -= n;
  }
  return total;
}

// Cold: a fresh block cache (and so fresh key schedules) and archive each time.
void ReadEnciphered(benchmark::State& state, const char* archiveName, std::span<const uint8_t> key) {
  std::vector<uint8_t> buf(kChunk);
  for (auto _ : state) {
    CBlockCache cache(key);
    CArchive archive(cache);
    if (!archive.Open(Data().dir, archiveName) || !archive.OpenMember("BIG.BIN")) {
      state.SkipWithError("cannot open the archive");
      return;
    }
    benchmark::DoNotOptimize(ReadWhole(archive, buf));
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kMemberSize));
}

// Warm: the block cache (and its key schedules) lives on across passes, as in a
// running game whose archives share it; each pass deciphers every block again
// (the member is far larger than the cache) but expands no key. A plain
// archive read this way is read straight from the file.
void ReadWarm(benchmark::State& state, const char* archiveName, std::span<const uint8_t> key) {
  std::vector<uint8_t> buf(kChunk);
  CBlockCache cache(key);
  CArchive archive(cache);
  if (!archive.Open(Data().dir, archiveName)) {
    state.SkipWithError("cannot open the archive");
    return;
  }
  for (auto _ : state) {
    if (!archive.OpenMember("BIG.BIN")) {
      state.SkipWithError("cannot open the member");
      return;
    }
    benchmark::DoNotOptimize(ReadWhole(archive, buf));
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kMemberSize));
}

void MinimumBlocks(benchmark::State& state, const std::vector<uint8_t>& stored,
                   std::span<const uint8_t> key) {
  std::vector<uint8_t> out(kCipherBlockSize);
  auto schedule = std::make_unique<CipherSchedule>();
  const uint32_t blocks = uint32_t((stored.size() + kCipherBlockSize - 1) / kCipherBlockSize);
  for (auto _ : state) {
    for (uint32_t b = 0; b < blocks; ++b) {
      uint8_t blockKey[kBlockKeySize];
      DeriveBlockKey(key, b, blockKey);
      ExpandCipherKey(blockKey, *schedule);
      const size_t n = std::min<size_t>(kCipherBlockSize, stored.size() - size_t(b) * kCipherBlockSize);
      DecipherBlock(*schedule, stored.data() + size_t(b) * kCipherBlockSize, out.data(), n);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations() * stored.size()));
}

void BM_Enciphered32Cold(benchmark::State& s) { ReadEnciphered(s, "ENC32", Velka2Profile().cipherKey); }
void BM_Minimum32(benchmark::State& s) { MinimumBlocks(s, Data().stored32, Velka2Profile().cipherKey); }
void BM_Enciphered30Cold(benchmark::State& s) { ReadEnciphered(s, "ENC30", VelkaSysProfile().cipherKey); }
void BM_Minimum30(benchmark::State& s) { MinimumBlocks(s, Data().stored30, VelkaSysProfile().cipherKey); }
void BM_Enciphered32Warm(benchmark::State& s) { ReadWarm(s, "ENC32", Velka2Profile().cipherKey); }
void BM_Enciphered30Warm(benchmark::State& s) { ReadWarm(s, "ENC30", VelkaSysProfile().cipherKey); }
// The archive is opened once, as at start-up; each pass opens the member and
// reads it whole, as fread's pass opens the file and reads the same bytes.
void BM_PlainArchive(benchmark::State& s) { ReadWarm(s, "PLAIN", Velka2Profile().cipherKey); }

void BM_Fread(benchmark::State& state) {
  std::vector<uint8_t> buf(kChunk);
  for (auto _ : state) {
    FILE* f = std::fopen((Data().dir + "PLAIN").c_str(), "rb");
    std::fseek(f, 32 + 20, SEEK_SET);
    uint64_t total = 0;
    for (size_t left = kMemberSize; left > 0;) {
      const size_t n = std::fread(buf.data(), 1, std::min<size_t>(left, kChunk), f);
      if (n == 0) break;
      total += n;
      left -= n;
    }
    std::fclose(f);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kMemberSize));
}

BENCHMARK(BM_Enciphered32Cold)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Minimum32)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Enciphered30Cold)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Minimum30)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Enciphered32Warm)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Enciphered30Warm)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PlainArchive)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Fread)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace velka

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  velka::Data();
  velka::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("BM_Enciphered32Cold", "BM_Minimum32", "enciphered read / minimum, 32-byte key:", 1.15);
  reporter.PrintRatio("BM_Enciphered30Cold", "BM_Minimum30", "enciphered read / minimum, 30-byte key:", 1.15);
  reporter.PrintRatio("BM_Enciphered32Warm", "BM_Minimum32",
                      "warm enciphered read / minimum, 32-byte key:", 0.40);
  reporter.PrintRatio("BM_Enciphered30Warm", "BM_Minimum30",
                      "warm enciphered read / minimum, 30-byte key:", 0.40);
  reporter.PrintRatio("BM_PlainArchive", "BM_Fread", "plain archive read / fread:", 1.15);
  benchmark::Shutdown();
  return 0;
}
