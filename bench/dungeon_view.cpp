// Full frames of the dungeon view on the software device: facing down a long
// corridor (the nearest cells at the highest detail level) and halfway
// through a turn, each lit and fogged and again with lighting and fog off, so
// the ratio shows what the light and the fog cost. Goal: 1.5 ms a lit frame.
// The processor is printed with the figures: they hold for that machine only.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

#include "bench/ratio_reporter.h"
#include "engine/dungeon/dungeon.h"
#include "engine/graphics/display.h"

namespace velka {
namespace {

struct Scene {
  Scene() {
    display.CreateDirect3D();
    display.CreateDevice(true, true);
    DungeonLinks links;
    links.display = &display;
    dungeon = std::make_unique<CDungeon>(kVelka2Facts, links);
    dungeon->InitView();
    const uint32_t colours[4] = {0xFFC8A078, 0xFF8C8CA0, 0xFFDCC8B4, 0xFFA05A28};
    for (int slot = 0; slot < 4; ++slot) {
      CTexture& t = dungeon->Texture(slot);
      t.Create(display, 64, 64);
      t.Fill(colours[slot], true, nullptr);
      Rect line{0, 0, 64, 4};
      t.Fill(0xFF404040, true, &line);
    }
    MazeGrid& g = dungeon->Grid();
    for (int y = 0; y < kMazeCells; ++y) {  // a corridor along column 20
      g.At(20, y, kWestWall) = 1;
      g.At(21, y, kWestWall) = 1;
    }
    g.At(20, 0, kNorthWall) = 1;
    display.drawDungeon = [this] { dungeon->DrawView(); };
    dungeon->SetActive(true);
  }
  void Frame() {
    display.Compose();
    benchmark::DoNotOptimize(display.device->FrontBuffer()[400 * 300]);
  }
  // A hash of the whole frame (FNV-1a over the pixels): a change to the
  // rasterizer that is meant to keep the frames must keep these.
  uint64_t FrameHash() {
    Frame();
    const uint32_t* p = display.device->FrontBuffer();
    uint64_t h = 14695981039346656037ull;
    for (int i = 0; i < 800 * 600; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
  }
  CDisplay display;
  std::unique_ptr<CDungeon> dungeon;
};

// The processor's model name, from the first "model name" line of /proc/cpuinfo.
std::string ProcessorName() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos)
      return line.substr(line.find(':') + 2);
  return "unknown";
}

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void PlaceCorridor(Scene& s, bool lit) {
  s.dungeon->SetLightingAndFog(lit);
  s.dungeon->SetPosition(20, 30, 0);
}

void PlaceMidTurn(Scene& s, bool lit) {
  PlaceCorridor(s, lit);
  s.dungeon->StartMove(kTurnRight);
  s.dungeon->Update(250);
}

void Corridor(benchmark::State& state, bool lit) {
  Scene& s = TheScene();
  PlaceCorridor(s, lit);
  for (auto _ : state) s.Frame();
}

void MidTurn(benchmark::State& state, bool lit) {
  Scene& s = TheScene();
  PlaceMidTurn(s, lit);
  for (auto _ : state) s.Frame();
  s.dungeon->Update(250);
}

void BM_CorridorLit(benchmark::State& state) { Corridor(state, true); }
void BM_CorridorUnlit(benchmark::State& state) { Corridor(state, false); }
void BM_MidTurnLit(benchmark::State& state) { MidTurn(state, true); }
void BM_MidTurnUnlit(benchmark::State& state) { MidTurn(state, false); }
BENCHMARK(BM_CorridorLit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorridorUnlit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MidTurnLit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MidTurnUnlit)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velka

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  velka::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("processor: %s\n", velka::ProcessorName().c_str());
  for (const char* name : {"BM_CorridorLit", "BM_MidTurnLit"}) {
    double t = reporter.Time(name);
    if (t > 0) std::printf("%-52s %.2f ms (goal <= 1.50)\n", name, t * 1000);
  }
  for (auto [lit, plain] :
       {std::pair{"BM_CorridorLit", "BM_CorridorUnlit"}, {"BM_MidTurnLit", "BM_MidTurnUnlit"}}) {
    double a = reporter.Time(lit), b = reporter.Time(plain);
    if (a > 0 && b > 0) std::printf("%-52s %.2f\n", (std::string(lit) + " / " + plain).c_str(), a / b);
  }
  velka::Scene& s = velka::TheScene();
  for (bool lit : {true, false}) {
    velka::PlaceCorridor(s, lit);
    std::printf("frame hash corridor %-5s %016llx\n", lit ? "lit" : "unlit",
                static_cast<unsigned long long>(s.FrameHash()));
    velka::PlaceMidTurn(s, lit);
    std::printf("frame hash mid-turn %-5s %016llx\n", lit ? "lit" : "unlit",
                static_cast<unsigned long long>(s.FrameHash()));
    s.dungeon->Update(250);
  }
  benchmark::Shutdown();
  return 0;
}
