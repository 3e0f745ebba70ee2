#pragma once
// A display with a software device, an image table and a layer table bound to
// them, plus helpers that read texels and frame pixels.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/graphics/display.h"
#include "engine/graphics/window_manager.h"
#include "engine/image/image.h"

namespace velka::testing_layers {

// Texel (x, y) of the layer, in layer pixels, as 0xAARRGGBB.
inline uint32_t ReadTexel(CWindow& w, int x, int y) {
  CTexture& t = w.tiles[size_t((y / w.tileSize) * w.tilesAcross + x / w.tileSize)];
  render::LockedRect lr;
  EXPECT_EQ(t.texture->LockRect(lr), render::kOk);
  uint32_t v;
  std::memcpy(&v, static_cast<uint8_t*>(lr.bits) + (y % w.tileSize) * lr.pitch + (x % w.tileSize) * 4, 4);
  t.texture->UnlockRect();
  return v;
}

class LayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(display.CreateDirect3D(), 0);
    ASSERT_EQ(display.CreateDevice(true, true), 0);
    ASSERT_EQ(display.textureFormat, render::Format::A8R8G8B8);
    windows.Bind(&display, &images);
    display.drawLayers = [this] { windows.DrawAll(); };
    windows.Init(8);
  }

  static uint32_t Texel(CWindow& w, int x, int y) { return ReadTexel(w, x, y); }

  // Composes a frame and returns pixel (x, y) of it, 0x00RRGGBB.
  uint32_t FramePixel(int x, int y) { return display.device->FrontBuffer()[y * 800 + x] & 0xFFFFFF; }
  bool Compose() { return display.DrawFrame(); }

  CDisplay display;
  CImageTable images;
  CWindowManager windows;
};

// A picture whose pixel (x, y) is opaque and distinct: B = x, G = y, R = x ^ y.
inline void FillPattern(CImage& img, int w, int h, int kind = GT_ARGB) {
  ASSERT_TRUE(img.CreateBlank(w, h, kind));
  int bpp = BytesPerPixel(kind);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = img.pixels + y * img.pitch + x * bpp;
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      p[2] = uint8_t(x ^ y);
      if (bpp == 4) p[3] = 255;
    }
}

inline uint32_t PatternColour(int x, int y) {
  return 0xFF000000u | uint32_t(uint8_t(x ^ y)) << 16 | uint32_t(uint8_t(y)) << 8 | uint8_t(x);
}

}  // namespace velka::testing_layers
