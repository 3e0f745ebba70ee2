#pragma once
// Controls over real layer windows and images (software device), with the
// input, the clock, the variables and the entered actions held by the test.
#include <map>
#include <vector>

#include "engine/graphics/control_panel.h"
#include "tests/layers/layer_fixture.h"

namespace velka::testing_controls {

class ControlTest : public testing_layers::LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    CWindow& w = *windows.GetWindow(0);
    ASSERT_EQ(w.Create(0, 0, 400, 300), 0);
    w.SetVisible(true);
    images.SetCount(8);
    // Images 0 to 3: solid 64 x 64 pictures in four colours.
    for (int i = 0; i < 4; ++i) {
      images.CreateBlank(i, 64, 64, GT_ARGB);
      CImage& img = *images.Get(i);
      for (int p = 0; p < 64 * 64; ++p) std::memcpy(img.pixels + p * 4, &kColours[i], 4);
    }
  }

  ControlEnv Env(bool parts = true) {
    ControlEnv env;
    env.windows = &windows;
    env.images = &images;
    env.decorationParts = parts;
    env.setVariable = [this](int32_t i, int32_t v) { vars[i] = v; };
    env.enterAction = [this](const ControlAction& a) { entered.push_back(a); };
    env.endWait = [this] { ++endedWaits; };
    env.keyState = [this](int vk) { return keys[size_t(vk & 0xFF)]; };
    env.cursor = [this] { return cursor; };
    env.wheel = [this] { return wheel; };
    env.now = [this] { return clock; };
    return env;
  }

  // Frame colour of layer 0's pixel (x, y) (layer 0 lies at the screen's top left).
  uint32_t Pixel(int x, int y) { return Texel(*windows.GetWindow(0), x, y) & 0xFFFFFF; }

  static constexpr uint32_t kColours[4] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};
  std::map<int32_t, int32_t> vars;
  std::vector<ControlAction> entered;
  int endedWaits = 0;
  std::array<uint16_t, 256> keys{};
  Point cursor{-1, -1};
  int32_t wheel = 0;
  uint32_t clock = 1000;
};

}  // namespace velka::testing_controls
