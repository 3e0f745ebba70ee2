// Layers in whole games run by the headless runner: pictures made into GGP
// images with our writer, a fade and a move sampled at several times, a skewed
// corner move, and Escape during a wait for transitions. Every shot is
// compared pixel for pixel with the frame the drawing rules give: a texel
// times the vertex colour (each channel rounded, x * y / 255), blended over
// the layer below by its alpha (rounded), pixel centres at integer positions
// and quads placed half a pixel up and left.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/image/ggp_writer.h"
#include "platform/png_file.h"
#include "tests/support/headless.h"
#include "tests/support/scenario.h"

namespace velka::test {
namespace {

constexpr int kSprW = 64, kSprH = 48;

uint32_t Bg(int x, int y) {  // 0x00RRGGBB
  return uint32_t((x + y) & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | uint32_t(x & 0xFF);
}
uint32_t Spr(int x, int y) {  // 0xAARRGGBB, alpha from 0 to 252 and an opaque band
  uint32_t a = y >= 40 ? 255 : uint32_t(x * 4);
  return a << 24 | 0x80u << 16 | uint32_t(y * 5) << 8 | uint32_t(x * 3);
}

uint32_t Div255Round(uint32_t x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}
uint32_t Channel(uint32_t c, int sh) { return (c >> sh) & 0xFF; }

// Texel t times colour k, blended over d.
uint32_t Compose(uint32_t t, uint32_t k, uint32_t d) {
  uint32_t s = 0;
  for (int sh = 0; sh < 32; sh += 8) s |= Div255Round(Channel(t, sh) * Channel(k, sh)) << sh;
  uint32_t a = s >> 24, out = 0;
  for (int sh = 0; sh < 24; sh += 8)
    out |= Div255Round(Channel(s, sh) * a + Channel(d, sh) * (255 - a)) << sh;
  return out;
}

// The sprite layer's state: vertex colour and corners 0 (top-left) and 1
// (bottom-left); the quad is a parallelogram of the sprite's width.
struct SpriteState {
  uint32_t colour = 0xFFFFFFFF;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool visible = true;
};

struct Frame {
  std::vector<uint32_t> px;  // 0xAARRGGBB
  uint32_t At(int x, int y) const { return px[size_t(y) * 800 + size_t(x)] & 0xFFFFFF; }
};

std::optional<Frame> ReadShot(const std::filesystem::path& file) {
  Frame f;
  int w = 0, h = 0;
  if (!platform::ReadPng(file.string(), f.px, w, h) || w != 800 || h != 600) return std::nullopt;
  return f;
}

// What the frame must show: the background picture, the sprite drawn through
// its parallelogram, and optionally a green 10 x 10 marker at the top left.
uint32_t Expected(const SpriteState& s, bool marker, int px, int py) {
  if (marker && px < 10 && py < 10) return 0x00FF00;
  uint32_t d = Bg(px, py);
  if (!s.visible) return d;
  // Relative to the quad's top-left vertex (placed half a pixel up and left).
  const float ex = s.x0 - 0.5f, ey = s.y0 - 0.5f;
  const float ry = float(py) - ey;
  const float h = s.y1 - s.y0;
  if (ry < 0 || ry >= h) return d;
  const float rx = float(px) - ex - ry * (s.x1 - s.x0) / h;
  if (rx < 0 || rx >= float(kSprW)) return d;
  return Compose(Spr(int(std::floor(rx)), int(std::floor(ry))), s.colour, d);
}

// Mismatching pixels (up to `limit`), described.
std::vector<std::string> Compare(const Frame& f, const SpriteState& s, bool marker, size_t limit = 5) {
  std::vector<std::string> bad;
  for (int y = 0; y < 600 && bad.size() < limit; ++y)
    for (int x = 0; x < 800 && bad.size() < limit; ++x) {
      uint32_t want = Expected(s, marker, x, y);
      if (f.At(x, y) != want) {
        char b[96];
        std::snprintf(b, sizeof b, "(%d, %d): %06X, expected %06X", x, y, f.At(x, y), want);
        bad.push_back(b);
      }
    }
  return bad;
}

// The layer's state `e` ms into a fade from white to `to` and a move of
// corner 0 from (fx, fy) to (tx, ty), both of `duration` ms, as the layer
// computes them.
SpriteState Transition(uint32_t e, uint32_t duration, uint32_t to, float fx, float fy, float tx, float ty) {
  SpriteState s;
  if (e >= duration) {
    s.colour = to;
    s.x0 = s.x1 = tx;
    s.y0 = ty;
    s.y1 = ty + kSprH;
    return s;
  }
  s.colour = 0;
  for (int sh = 24; sh >= 0; sh -= 8) {
    int64_t a = 255, b = (to >> sh) & 0xFF;
    s.colour |= uint32_t(a + (b - a) * int64_t(e) / int64_t(duration)) << sh;
  }
  float k = float(e) / float(duration);
  s.x0 = s.x1 = (1.0f - k) * fx + k * tx;
  s.y0 = (1.0f - k) * fy + k * ty;
  s.y1 = (1.0f - k) * (fy + kSprH) + k * (ty + kSprH);
  return s;
}

class HeadlessLayers : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (std::string(GetParam()) == "velka2") game_.AddTextLists();
    std::vector<uint8_t> bg(800 * 600 * 3), spr(kSprW * kSprH * 4);
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x)
        for (int c = 0; c < 3; ++c) bg[size_t((y * 800 + x) * 3 + c)] = uint8_t(Bg(x, y) >> (8 * c));
    for (int y = 0; y < kSprH; ++y)
      for (int x = 0; x < kSprW; ++x)
        for (int c = 0; c < 4; ++c) spr[size_t((y * kSprW + x) * 4 + c)] = uint8_t(Spr(x, y) >> (8 * c));
    Put("BG.GGP", ggp::MakeGgp(bg.data(), 800, 600, GT_RGB));
    Put("SPR.GGP", ggp::MakeGgp(spr.data(), kSprW, kSprH, GT_ARGB));
  }
  void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_FALSE(bytes.empty());
    game_.AddFile("GRP", name, bytes);
  }
  // The scene every scenario starts with: the background picture on layer 0,
  // the sprite on layer 1 at (100, 100), a hidden green marker on layer 2.
  static std::string Scene() {
    return R"(
  img.count 2
  img.load 0, "BG"
  img.load 1, "SPR"
  layer.count 3
  layer.create 0, 800, 600
  layer.bgimage 0, 0, 0, 0
  layer.clear 0
  layer.visible 0, 1
  layer.create 1, 64, 48
  layer.bgcolor 1, 0, 0, 0, 0
  layer.clear 1
  img.blit 1, 1, 0, 0, 0, 0, 64, 48
  layer.pos 1, 100, 100
  layer.visible 1, 1
  layer.create 2, 10, 10
  layer.bgcolor 2, 255, 0, 255, 0
  layer.clear 2
  present
)";
  }
  RunResult Run(const std::string& script, std::vector<std::string> args) {
    game_.AddScript("START.SNR", script);
    return RunHeadless(GetParam(), game_.path(), args);
  }
  std::filesystem::path Shot(int n) const { return game_.path() / ("shot" + std::to_string(n) + ".png"); }

  GameFolder game_;
};

// A frame nothing was presented into yet.
bool AllBlack(const Frame& f) {
  for (uint32_t p : f.px)
    if ((p & 0xFFFFFF) != 0) return false;
  return true;
}

TEST_P(HeadlessLayers, FadeAndMoveSampledOverTime) {
  // Fade to 0x80FF8040 and move from (100, 100) to (700, 220) over 9000 ms:
  // x moves a 15th and y a 75th of a pixel a millisecond, so no edge ever
  // falls on a pixel centre. The runner starts the game after a varying
  // amount of virtual time, so each shot is matched against every state of
  // the transition rather than against one fixed time, and the final state
  // is held long enough to be shot whatever the start.
  std::vector<int> times;
  for (int t = 1000; t <= 10000; t += 600) times.push_back(t);
  times.push_back(25000);  // while the final state is held
  std::vector<std::string> args = {"--max-ms", "60000"};
  for (size_t i = 0; i < times.size(); ++i) {
    args.push_back("--shot");
    args.push_back(std::to_string(times[i]) + ":" + Shot(int(i)).string());
  }
  RunResult r = Run(Scene() + R"(
  settimer 300
  waittimer
  layer.fadeto 1, 9000, 128, 255, 128, 64
  layer.move 1, 9000, 700, 220
  startall
  waitall
  settimer 30000
  waittimer
  end
)",
                    args);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

  auto state = [](uint32_t e) { return Transition(e, 9000, 0x80FF8040, 100, 100, 700, 220); };
  // The state before the transitions is the state at 0 ms: the sprite as
  // drawn, untinted, at (100, 100).
  uint32_t previous = 0;
  bool drawn = false;
  std::vector<uint32_t> seen;
  for (size_t i = 0; i + 1 < times.size(); ++i) {
    auto f = ReadShot(Shot(int(i)));
    ASSERT_TRUE(f);
    if (!drawn && AllBlack(*f)) continue;  // the game has not shown a frame yet
    drawn = true;
    std::optional<uint32_t> found;
    for (uint32_t e = previous; e <= 9000 && !found; ++e) {
      SpriteState s = state(e);
      // A cheap probe first: a pixel of the sprite's opaque band.
      int bx = int(std::lround(s.x0)) + 10, by = int(std::lround(s.y0)) + 44;
      if (f->At(bx, by) != Expected(s, false, bx, by)) continue;
      if (Compare(*f, s, false, 1).empty()) found = e;
    }
    ASSERT_TRUE(found) << "the shot at " << times[i] << " ms matches no state of the transition";
    EXPECT_LE(*found, uint32_t(times[i] - 300)) << times[i];
    previous = *found;
    seen.push_back(*found);
  }
  // Several different states strictly inside the transition were shown.
  std::vector<uint32_t> inside;
  for (uint32_t e : seen)
    if (e > 0 && e < 9000 && (inside.empty() || inside.back() != e)) inside.push_back(e);
  EXPECT_GE(inside.size(), 2u) << ::testing::PrintToString(seen);

  // After: tinted, translucent, at (700, 220).
  auto last = ReadShot(Shot(int(times.size() - 1)));
  ASSERT_TRUE(last);
  EXPECT_EQ(Compare(*last, state(9000), false), std::vector<std::string>{});
}

TEST_P(HeadlessLayers, SkewedCornerMoveEndsOnTheGivenCorners) {
  // A parallelogram leaning right by half a pixel a row: no pixel centre lies
  // on an edge or a texel boundary.
  RunResult r = Run(Scene() + R"(
  layer.movecorners 1, 200, 300, 200, 324, 248, 364, 200, 388, 248
  startall
  waitall
  settimer 30000
  waittimer
  end
)",
                    {"--max-ms", "60000", "--shot", "20000:" + Shot(0).string()});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  auto f = ReadShot(Shot(0));
  ASSERT_TRUE(f);
  SpriteState skew{0xFFFFFFFF, 300, 200, 324, 248};
  EXPECT_EQ(Compare(*f, skew, false), std::vector<std::string>{});
}

TEST_P(HeadlessLayers, EscapeDuringTheWaitFinishesTheTransitions) {
  // Escape is pressed three times, in case the runner started the game late;
  // the first press during the wait skips, the others find no transition.
  std::ofstream(game_.path() / "input.txt") << "8000 key Escape\n12000 key Escape\n16000 key Escape\n";
  RunResult r = Run(Scene() + R"(
  settimer 300
  waittimer
  layer.fadeto 1, 60000, 128, 255, 128, 64
  layer.move 1, 60000, 500, 500
  startall
  waitall
  layer.visible 2, 1
  present
  settimer 30000
  waittimer
  end
)",
                    {"--max-ms", "50000", "--input", "input.txt", "--shot", "7800:" + Shot(0).string(),
                     "--shot", "25000:" + Shot(1).string()});
  // Ending before the limit means the wait ended long before the transitions'
  // 60 s had passed.
  ASSERT_EQ(r.exitCode, 0) << r.out;
  auto before = ReadShot(Shot(0));
  auto after = ReadShot(Shot(1));
  ASSERT_TRUE(before && after);
  // Before Escape the transitions are far from their end (60 s); after
  // it they are finished and the scenario has gone on.
  SpriteState end = Transition(60000, 60000, 0x80FF8040, 100, 100, 500, 500);
  EXPECT_FALSE(Compare(*before, end, false, 1).empty());
  EXPECT_EQ(Compare(*after, end, true), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Programs, HeadlessLayers, ::testing::Values("velka2", "velkasys"));

}  // namespace
}  // namespace velka::test
