// The message display's cost per frame. A full page of Japanese text typed
// in one frame (skip mode over a read message) against drawing the same
// glyphs with the text renderer alone (goal: within 1.5 times), and one frame
// of a click wait with the icon animating against an idle frame of the
// interpreter's mode. Prints the ratios.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/core/sjis.h"
#include "engine/engine.h"
#include "engine/shell/services.h"
#include "platform/virtual/virtual_host.h"

namespace velka {
namespace {

constexpr int kSize = 24;
constexpr int kLines = 8;
constexpr int kPerLine = 28;

// Line `l` of the page: kPerLine distinct hiragana.
std::string PageLine(int l) {
  std::string s;
  for (int i = 0; i < kPerLine; ++i) {
    s += static_cast<char>(0x82);
    s += static_cast<char>(0x9F + (l * 7 + i) % 83);
  }
  return s;
}

struct Rig {
  platform::VirtualHost host;
  Engine engine{Velka2Profile(), host};
  std::vector<uint8_t> message;

  Rig() {
    engine.windows.Init(1);
    engine.windows.GetWindow(0)->Create(0, 0, 800, 600);
    auto font = std::make_unique<CTextFont>();
    font->Create(Utf8ToCp932("ＭＳ ゴシック"), kSize, 2, false, false);
    engine.fonts.Replace(0, std::move(font));
    CMessageDisplay& d = engine.messageDisplay;
    d.SetTextArea(0, Rect{20, 300, 20 + kPerLine * kSize + kSize, 300 + (kLines + 1) * 30}, 30);
    d.SetFont(0, 0xFFFFFFFF, 0xFF000000);
    engine.images.SetCount(1);
    engine.images.CreateBlank(0, 64, 32, GT_ARGB);
    d.SetIconArea(0, Rect{760, 560, 792, 592}, 0, 2);
    d.SetIconCell(1, Point{32, 0});
    // The page: a clear, then the lines with new lines between them.
    message = {1, 0, 0, 0, 0x03};
    for (int l = 0; l < kLines; ++l) {
      std::string line = PageLine(l);
      message.push_back(0xFF);
      message.push_back(static_cast<uint8_t>(line.size()));
      message.push_back(static_cast<uint8_t>(line.size() >> 8));
      message.insert(message.end(), line.begin(), line.end());
      if (l + 1 < kLines) message.push_back(0x06);
    }
    message.push_back(0x02);
    message.push_back(0x00);
    // Skip mode passes every message.
    engine.messageSettings.skipReadOnly = 0;
    d.skipMode = true;
  }
};

void BM_PageTypedInOneFrame(benchmark::State& state) {
  Rig rig;
  CMessageDisplay& d = rig.engine.messageDisplay;
  for (auto _ : state) {
    d.Begin(rig.message);
    d.Update(16);  // the whole page, up to its wait
    benchmark::DoNotOptimize(d.shownText().data());
  }
}
BENCHMARK(BM_PageTypedInOneFrame);

void BM_SameGlyphsDrawnAlone(benchmark::State& state) {
  Rig rig;
  CWindow& w = *rig.engine.windows.GetWindow(0);
  CTextFont& font = *rig.engine.fonts.Get(0);
  std::vector<std::string> lines;
  for (int l = 0; l < kLines; ++l) lines.push_back(PageLine(l));
  for (auto _ : state) {
    w.Clear(nullptr, true);
    for (int l = 0; l < kLines; ++l) {
      Point pen{20, 300 + l * 30};
      for (size_t i = 0; i < lines[size_t(l)].size(); i += 2)
        font.DrawToWindow(w, pen, 0xFFFFFFFF, 0xFF000000, std::string_view(lines[size_t(l)]).substr(i, 2));
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SameGlyphsDrawnAlone);

void BM_ClickWaitFrame(benchmark::State& state) {
  Rig rig;
  CMessageDisplay& d = rig.engine.messageDisplay;
  d.skipMode = false;
  rig.engine.messageSettings.skipReadOnly = 1;
  d.Begin(std::vector<uint8_t>{1, 0, 0, 0, 0x02, 0x00});
  rig.engine.gameMode = GameMode::kMessage;
  d.Update(16);
  for (auto _ : state) {
    rig.engine.input.Sample();
    UpdateMode(rig.engine, 16);  // the icon changes frame every 200 ms
  }
  if (!d.waiting()) state.SkipWithError("the click wait ended");
}
BENCHMARK(BM_ClickWaitFrame);

void BM_IdleFrame(benchmark::State& state) {
  Rig rig;
  rig.engine.gameMode = GameMode::kScript;
  for (auto _ : state) {
    rig.engine.input.Sample();
    UpdateMode(rig.engine, 16);
  }
}
BENCHMARK(BM_IdleFrame);

}  // namespace
}  // namespace velka

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  velka::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("BM_PageTypedInOneFrame", "BM_SameGlyphsDrawnAlone",
                      "page typed in one frame / its glyphs drawn alone", 1.5);
  double wait = reporter.Time("BM_ClickWaitFrame"), idle = reporter.Time("BM_IdleFrame");
  if (wait > 0 && idle > 0)
    std::printf("%-52s %.1f (%.2f us a frame)\n", "click-wait frame / idle frame", wait / idle, wait * 1e6);
  benchmark::Shutdown();
  return 0;
}
