// Draws the demo games' pictures and synthesizes their sounds: everything is
// computed here, so the demo games carry no outside material.
//
// usage: velka_demo_assets OUTDIR
//        velka_demo_assets --voice IN.wav OUT.ogg
// The first form writes OUTDIR/GRP/*.png (+ .cells), OUTDIR/GAN/NAME_NN.png
// (animation frames), OUTDIR/SE/*.wav, OUTDIR/BGM/*.ogg, OUTDIR/VOICE/*.ogg and
// OUTDIR/MOVIE/*.MPG; the game build turns them into game files with the
// toolkit. The second encodes a spoken line (a 16-bit PCM WAV) as Ogg Vorbis.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/audio/ogg_encoder.h"
#include "engine/core/byte_io.h"
#include "tools/movie_writer/movie_writer.h"
#include "platform/png_file.h"

namespace fs = std::filesystem;

namespace {

struct Picture {
  int w, h;
  std::vector<uint32_t> px;
  Picture(int w, int h, uint32_t fill = 0) : w(w), h(h), px(static_cast<size_t>(w) * h, fill) {}
  uint32_t& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
};

uint32_t Argb(double a, double r, double g, double b) {
  auto c = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
  return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

double Mix(double a, double b, double t) { return a + (b - a) * t; }
double Smooth(double e0, double e1, double x) {
  double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// A landscape at dusk: sky gradient, a sun, three ranges of hills.
Picture DrawLandscape() {
  Picture p(800, 600);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      double t = y / 600.0;
      double r = Mix(0.20, 0.98, t), g = Mix(0.25, 0.62, t), b = Mix(0.55, 0.45, t);
      double sun = std::hypot(x - 560.0, y - 330.0);
      double glow = std::exp(-sun / 90.0);
      r += glow * 0.5;
      g += glow * 0.4;
      b += glow * 0.1;
      if (sun < 42) r = 1.0, g = 0.92, b = 0.7;
      for (int range = 0; range < 3; ++range) {
        double base = 380 + range * 70;
        double hill =
            base - 40 * std::sin(x / (70.0 + range * 25) + range * 1.7) - 18 * std::sin(x / 23.0 + range);
        if (y > hill) {
          double shade = 0.25 - range * 0.07;
          r = shade * 0.6;
          g = shade * (0.9 + 0.1 * range);
          b = shade * 1.2;
        }
      }
      p.at(x, y) = Argb(1, r, g, b);
    }
  return p;
}

// A stone corridor seen from inside, for the second scene.
Picture DrawCorridor() {
  Picture p(800, 600);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      double dx = std::abs(x - 400.0) / 400.0, dy = std::abs(y - 300.0) / 300.0;
      double depth = std::max(dx, dy);
      double brick = ((x / 40 + y / 20) % 2) ? 0.9 : 1.0;
      double mortar = (y % 20 == 0 || (x + (y / 20) * 20) % 40 == 0) ? 0.6 : 1.0;
      double light = Mix(0.08, 0.75, depth) * brick * mortar;
      p.at(x, y) = Argb(1, light * 0.85, light * 0.75, light * 0.6);
    }
  return p;
}

// A character silhouette with soft edges, on transparency.
Picture DrawCharacter() {
  Picture p(280, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 280; ++x) {
      double head = 1 - Smooth(54, 57, std::hypot(x - 140.0, y - 90.0));
      double halfWidth = Mix(60, 125, Smooth(150, 470, y));
      double body = y > 140 ? 1 - Smooth(halfWidth - 2, halfWidth + 1, std::abs(x - 140.0)) : 0;
      double a = std::max(head, body);
      double tone = head > body ? 0.95 : Mix(0.35, 0.2, y / 480.0);
      p.at(x, y) = Argb(a, tone, tone * (head > body ? 0.82 : 0.5), tone * (head > body ? 0.7 : 0.9));
    }
  return p;
}

// The message window: a translucent navy panel with a light border.
Picture DrawMessageWindow() {
  Picture p(760, 170);
  for (int y = 0; y < 170; ++y)
    for (int x = 0; x < 760; ++x) {
      double edge = std::min({x, y, 759 - x, 169 - y}) * 1.0;
      double border = edge < 3 ? 1.0 : 0.0;
      double a = border ? 0.95 : 0.78;
      p.at(x, y) = border ? Argb(a, 0.85, 0.88, 1.0) : Argb(a, 0.05, 0.08, 0.25 + 0.1 * y / 170.0);
    }
  return p;
}

// Four frames of the click-wait marker side by side; each frame is one cell.
Picture DrawWaitMarker(std::string& cells) {
  Picture p(128, 32);
  for (int f = 0; f < 4; ++f) {
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        double r = 6 + 2 * f;
        double d = std::hypot(x - 15.5, y - 15.5 - f);
        double a = 1 - Smooth(r - 1, r + 1, d);
        p.at(f * 32 + x, y) = Argb(a, 1.0, 0.9 - 0.1 * f, 0.4);
      }
    cells += std::to_string(f + 1) + " 0 0 " + std::to_string(f * 32) + " 0 32 32\n";
  }
  return p;
}

// --- sounds: 16-bit PCM WAV ---

void WriteWav(const fs::path& path, const std::vector<int16_t>& samples, int channels, int rate) {
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
  f.write("RIFF", 4);
  u32(36 + bytes);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(static_cast<uint16_t>(channels));
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate * channels * 2));
  u16(static_cast<uint16_t>(channels * 2));
  u16(16);
  f.write("data", 4);
  u32(bytes);
  f.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

void WriteOgg(const fs::path& path, const std::vector<int16_t>& samples, int channels, int rate) {
  std::vector<uint8_t> ogg = velka::EncodeOggVorbis(samples, channels, rate);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(ogg.data()), static_cast<std::streamsize>(ogg.size()));
}

std::vector<int16_t> Synthesize(double seconds, int rate, const std::function<double(double)>& wave) {
  std::vector<int16_t> s(static_cast<size_t>(seconds * rate));
  for (size_t i = 0; i < s.size(); ++i)
    s[i] =
        static_cast<int16_t>(std::lrint(std::clamp(wave(static_cast<double>(i) / rate), -1.0, 1.0) * 32000));
  return s;
}

constexpr double kTau = 6.283185307179586;

double Note(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

// --- more pictures ---

// Fills a rectangle of `p` with `paint`(local x, local y).
void Paint(Picture& p, int left, int top, int w, int h, const std::function<uint32_t(int, int)>& paint) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.at(left + x, top + y) = paint(x, y);
}

// A rounded panel with a bevel: the shared look of buttons and slots.
uint32_t PanelPixel(int x, int y, int w, int h, double r, double g, double b, double bright) {
  double edge = std::min({x, y, w - 1 - x, h - 1 - y}) * 1.0;
  double cx = std::max({0.0, 6.0 - x, x - (w - 7.0)}), cy = std::max({0.0, 6.0 - y, y - (h - 7.0)});
  double a = 1 - Smooth(6.0, 7.0, std::hypot(cx, cy));
  double shade = bright * (edge < 2 ? 1.45 : Mix(1.2, 0.8, static_cast<double>(y) / h));
  return Argb(a * 0.92, r * shade, g * shade, b * shade);
}

// The title screen: a night sky with stars over a tower and a pale moon.
Picture DrawTitle() {
  Picture p(800, 600);
  uint32_t seed = 7;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      double t = y / 600.0;
      double r = Mix(0.02, 0.25, t), g = Mix(0.03, 0.12, t), b = Mix(0.12, 0.30, t);
      double moon = std::hypot(x - 620.0, y - 140.0);
      double glow = std::exp(-moon / 60.0) * 0.6;
      r += glow, g += glow, b += glow * 0.8;
      if (moon < 48) r = 0.95, g = 0.95, b = 0.85;
      bool tower = (std::abs(x - 200) < 38 && y > 170) || (std::abs(x - 200) < 52 && y > 150 && y < 175) ||
                   (y > 90 && y <= 150 && std::abs(x - 200) < (y - 90) * 0.6);
      bool ground = y > 520 + 14 * std::sin(x / 90.0);
      if (tower || ground) r = 0.02, g = 0.02, b = 0.05;
      if (tower && std::abs(x - 200) < 6 && y > 230 && y < 262) r = 1.0, g = 0.8, b = 0.35;  // a lit window
      p.at(x, y) = Argb(1, r, g, b);
    }
  for (int i = 0; i < 160; ++i) {
    seed = seed * 1664525u + 1013904223u;
    int x = static_cast<int>(seed >> 22) % 800;
    seed = seed * 1664525u + 1013904223u;
    int y = static_cast<int>(seed >> 22) % 420;
    if (std::hypot(x - 620.0, y - 140.0) > 70) p.at(x, y) = Argb(1, 1, 1, 0.9);
  }
  return p;
}

// The interface picture: every control look, one cell each (see the cell list
// it writes). Buttons 240 x 44 (cells 1-4: normal, hover, pressed, disabled),
// slider strips 256 x 20 (5 rest, 6 filled, 7 rest lit, 8 filled lit), toggles
// 28 x 28 (9 off, 10 the hover frame, 11 on, 12 disabled), small buttons 96 x 36
// (13-16), arrow pad 48 x 48 (17-20 forward, back, left, right; 21-24 lit).
// The hover frame is clear inside: it is blended over a toggle of either
// state, so the toggle's tick (or its absence) shows through it.
Picture DrawInterface(std::string& cells) {
  Picture p(1024, 176);
  int cell = 1;
  auto add = [&](int x, int y, int w, int h, const std::function<uint32_t(int, int)>& paint) {
    Paint(p, x, y, w, h, paint);
    cells += std::to_string(cell++) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
             std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h) +
             "\n";
  };
  const double looks[4][4] = {
      {0.25, 0.30, 0.55, 1.0}, {0.35, 0.45, 0.80, 1.1}, {0.70, 0.55, 0.20, 1.0}, {0.30, 0.30, 0.30, 0.7}};
  for (int s = 0; s < 4; ++s)
    add(s * 240, 0, 240, 44, [&](int x, int y) {
      return PanelPixel(x, y, 240, 44, looks[s][0], looks[s][1], looks[s][2], looks[s][3]);
    });
  for (int s = 0; s < 4; ++s)
    add(s * 256, 44, 256, 20, [&](int, int y) {
      bool filled = s % 2 == 1, lit = s >= 2;
      double groove = (y >= 6 && y < 14) ? 1.0 : 0.0;
      if (!groove) return Argb(0, 0, 0, 0);
      double k = lit ? 1.25 : 1.0;
      return filled ? Argb(1, 0.35 * k, 0.65 * k, 0.95 * k) : Argb(0.9, 0.15 * k, 0.15 * k, 0.22 * k);
    });
  for (int s = 0; s < 4; ++s)
    add(s * 28, 64, 28, 28, [&](int x, int y) {
      if (s == 1) {
        bool frame = x < 3 || y < 3 || x > 24 || y > 24;
        return frame ? Argb(1, 0.55, 0.95, 1.0) : Argb(0, 0, 0, 0);
      }
      bool border = x < 2 || y < 2 || x > 25 || y > 25;
      bool tick = s == 2 && std::abs((x - 6) - (y - 14) * -1.0) < 2 && x < 12 && y > 10;
      tick = tick || (s == 2 && x >= 10 && x < 22 && std::abs((22 - x) * 1.0 - (y - 8)) < 2.0);
      if (border) return s == 3 ? Argb(1, 0.4, 0.4, 0.4) : Argb(1, 0.85, 0.88, 1.0);
      if (tick) return Argb(1, 1.0, 0.85, 0.3);
      return Argb(0.85, 0.08, 0.1, 0.2);
    });
  for (int s = 0; s < 4; ++s)
    add(s * 96, 92, 96, 36, [&](int x, int y) {
      return PanelPixel(x, y, 96, 36, looks[s][0], looks[s][1], looks[s][2], looks[s][3]);
    });
  for (int lit = 0; lit < 2; ++lit)
    for (int d = 0; d < 4; ++d)
      add((lit * 4 + d) * 48, 128, 48, 48, [&](int x, int y) {
        // An arrow pointing up, turned for each direction: forward, back, left, right.
        double u = x - 23.5, v = y - 23.5, au = u, av = v;
        if (d == 1) av = -v;
        if (d == 2) au = v, av = u;
        if (d == 3) au = v, av = -u;
        bool arrow = (av > -16 && av < 0 && std::abs(au) < (av + 16) * 0.75) ||
                     (av >= 0 && av < 14 && std::abs(au) < 5);
        uint32_t base = PanelPixel(x, y, 48, 48, lit ? 0.45 : 0.25, lit ? 0.55 : 0.3, lit ? 0.9 : 0.55, 1.0);
        return arrow ? Argb(1, 1, 0.95, 0.7) : base;
      });
  return p;
}

// Two faces of 120 x 120 side by side: Alba (warm, long hair) and Miro (cool,
// short hair). The message display cuts them out by their top-left points.
Picture DrawFaces() {
  Picture p(240, 120);
  for (int f = 0; f < 2; ++f)
    Paint(p, f * 120, 0, 120, 120, [&](int x, int y) {
      double bgR = f ? 0.15 : 0.35, bgG = f ? 0.25 : 0.15, bgB = f ? 0.40 : 0.20;
      double face = std::hypot((x - 60.0) / 34.0, (y - 62.0) / 42.0);
      double hairTop = std::hypot((x - 60.0) / 42.0, (y - 50.0) / 40.0);
      bool longHair = f == 0 && std::abs(x - 60) < 46 && y > 40 && y < 116 && face > 0.98;
      bool eye = (std::hypot(x - 46.0, y - 62.0) < 4.5 || std::hypot(x - 74.0, y - 62.0) < 4.5);
      bool mouth = std::abs(y - 86.0 - 0.02 * (x - 60) * (x - 60)) < 1.5 && std::abs(x - 60) < 10;
      if (face < 1) {
        if (eye) return Argb(1, 0.1, 0.1, 0.2);
        if (mouth) return Argb(1, 0.7, 0.25, 0.3);
        if (hairTop < 1 && y < 48) return f ? Argb(1, 0.2, 0.25, 0.45) : Argb(1, 0.55, 0.25, 0.12);
        return Argb(1, 1.0, 0.85, 0.72);
      }
      if ((hairTop < 1 && y < 60) || longHair)
        return f ? Argb(1, 0.2, 0.25, 0.45) : Argb(1, 0.55, 0.25, 0.12);
      return Argb(1, bgR + y / 600.0, bgG + y / 600.0, bgB + y / 600.0);
    });
  return p;
}

// The dungeon's surfaces, 128 x 128 each.
Picture DrawSurface(int kind) {
  Picture p(128, 128);
  Paint(p, 0, 0, 128, 128, [&](int x, int y) {
    double n = 0.9 + 0.1 * std::sin(x * 0.7 + y * 1.3) * std::sin(y * 0.5 - x * 0.2);
    switch (kind) {
      case 0: {  // floor: flagstones
        bool joint = x % 64 < 2 || y % 64 < 2;
        double v = joint ? 0.2 : 0.45 * n;
        return Argb(1, v, v * 0.95, v * 0.85);
      }
      case 1: {  // ceiling: dark planks
        double v = (y % 32 < 2 ? 0.1 : 0.3) * n;
        return Argb(1, v * 1.1, v * 0.85, v * 0.6);
      }
      case 2: {  // wall: bricks
        int row = y / 16;
        bool joint = y % 16 < 2 || (x + (row % 2) * 16) % 32 < 2;
        double v = joint ? 0.3 : 0.65 * n;
        return Argb(1, v, v * 0.6, v * 0.45);
      }
      default: {  // door: planks in an iron frame with a ring
        bool frame = x < 8 || x > 119 || y < 8;
        bool ring = std::abs(std::hypot(x - 96.0, y - 68.0) - 7) < 1.5;
        double v = (x % 24 < 2 ? 0.2 : 0.5) * n;
        if (frame || ring) return Argb(1, 0.35, 0.35, 0.4);
        return Argb(1, v * 1.1, v * 0.7, v * 0.35);
      }
    }
  });
  return p;
}

// The compass: a ring with a red north needle, on transparency (64 x 64).
Picture DrawCompass() {
  Picture p(64, 64);
  Paint(p, 0, 0, 64, 64, [](int x, int y) {
    double u = x - 31.5, v = y - 31.5, d = std::hypot(u, v);
    if (std::abs(d - 28) < 2.5) return Argb(1, 0.85, 0.8, 0.6);
    if (v < 0 && v > -26 && std::abs(u) < (26 + v) * 0.25) return Argb(1, 0.9, 0.15, 0.1);
    if (v >= 0 && v < 26 && std::abs(u) < (26 - v) * 0.25) return Argb(1, 0.9, 0.9, 0.9);
    if (d < 30) return Argb(0.55, 0.05, 0.05, 0.1);
    return Argb(0, 0, 0, 0);
  });
  return p;
}

// The party's marker on the map: a yellow arrow pointing up (16 x 16).
Picture DrawMarker() {
  Picture p(16, 16);
  Paint(p, 0, 0, 16, 16, [](int x, int y) {
    double u = x - 7.5;
    bool arrow = y >= 1 && y < 15 && std::abs(u) < (y - 1) * 0.5 + 0.5;
    return arrow ? Argb(1, 1.0, 0.85, 0.1) : Argb(0, 0, 0, 0);
  });
  return p;
}

// The ending: sunrise over the sea.
Picture DrawEnding() {
  Picture p(800, 600);
  Paint(p, 0, 0, 800, 600, [](int x, int y) {
    double sun = std::hypot(x - 400.0, y - 330.0);
    if (y < 330) {
      double t = y / 330.0;
      double r = Mix(0.35, 1.0, t), g = Mix(0.55, 0.7, t), b = Mix(0.9, 0.5, t);
      double glow = std::exp(-sun / 120.0);
      if (sun < 60) return Argb(1, 1.0, 0.95, 0.75);
      return Argb(1, r + glow * 0.4, g + glow * 0.3, b);
    }
    double wave = 0.05 * std::sin(x / 13.0 + y * 0.9);
    double path = std::abs(x - 400.0) < (y - 320) * 0.6 ? 0.35 : 0.0;
    return Argb(1, 0.15 + path + wave, 0.3 + path * 0.8 + wave, 0.5 + path * 0.4 + wave);
  });
  return p;
}

// Frame `f` of `count` of the spell animation: a ring of light that grows and
// turns over a dark violet field (800 x 600, no alpha).
Picture DrawSpellFrame(int f, int count) {
  Picture p(800, 600);
  double grow = (f + 1.0) / count, turn = f * 0.5;
  Paint(p, 0, 0, 800, 600, [&](int x, int y) {
    double u = x - 400.0, v = y - 300.0, d = std::hypot(u, v), a = std::atan2(v, u);
    double radius = 60 + 180 * grow;
    double ring = std::exp(-std::pow((d - radius) / 8.0, 2));
    double spokes = d < radius ? std::pow(std::max(0.0, std::cos(6 * (a + turn))), 16) * 0.6 * grow : 0;
    double glow = ring + spokes;
    return Argb(1, 0.12 + glow * 0.9, 0.05 + glow * 0.8, 0.2 + glow);
  });
  return p;
}

// Reads a 16-bit PCM WAV (what espeak-ng writes); false when it is not one.
bool ReadPcmWav(const fs::path& path, std::vector<int16_t>& samples, int& channels, int& rate) {
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
    return false;
  bool haveFormat = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    uint32_t size = velka::LoadLe32(&b[at + 4]);
    size_t body = at + 8, end = std::min(b.size(), body + size);
    if (std::memcmp(&b[at], "fmt ", 4) == 0 && size >= 16) {
      haveFormat = velka::LoadLe16(&b[body]) == 1 && velka::LoadLe16(&b[body + 14]) == 16;
      channels = velka::LoadLe16(&b[body + 2]);
      rate = static_cast<int>(velka::LoadLe32(&b[body + 4]));
    } else if (std::memcmp(&b[at], "data", 4) == 0 && haveFormat) {
      // espeak-ng writing to a pipe leaves the size at its maximum: read to the end.
      for (size_t i = body; i + 1 < end; i += 2)
        samples.push_back(static_cast<int16_t>(velka::LoadLe16(&b[i])));
      return channels > 0 && rate > 0;
    }
    at = body + size + (size & 1);
  }
  return false;
}

int EncodeVoice(const fs::path& in, const fs::path& out) {
  std::vector<int16_t> samples;
  int channels = 0, rate = 0;
  if (!ReadPcmWav(in, samples, channels, rate) || samples.empty()) {
    std::fprintf(stderr, "velka_demo_assets: %s is not a 16-bit PCM WAV with sound\n", in.c_str());
    return 1;
  }
  WriteOgg(out, samples, channels, rate);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--voice") return EncodeVoice(argv[2], argv[3]);
  if (argc != 2) {
    std::fprintf(stderr,
                 "usage: velka_demo_assets OUTDIR\n       velka_demo_assets --voice IN.wav OUT.ogg\n");
    return 64;
  }
  fs::path out = argv[1];
  for (const char* d : {"GRP", "GAN", "SE", "BGM", "VOICE", "MOVIE"}) fs::create_directories(out / d);

  auto save = [&](const fs::path& path, const Picture& p, bool alpha) {
    bool ok = alpha ? velka::platform::WriteRgbaPng(path.string(), p.px.data(), p.w, p.h)
                    : velka::platform::WriteRgbPng(path.string(), p.px.data(), p.w, p.h);
    if (!ok) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return ok;
  };
  auto grp = [&](const char* name, const Picture& p, bool alpha) {
    return save(out / "GRP" / name, p, alpha);
  };
  std::string waitCells, uiCells;
  bool ok = grp("BG_DUSK.png", DrawLandscape(), false) && grp("BG_HALL.png", DrawCorridor(), false) &&
            grp("CHARA.png", DrawCharacter(), true) && grp("MSGWIN.png", DrawMessageWindow(), true) &&
            grp("WAITMARK.png", DrawWaitMarker(waitCells), true) && grp("TITLE.png", DrawTitle(), false) &&
            grp("UI.png", DrawInterface(uiCells), true) && grp("FACES.png", DrawFaces(), false) &&
            grp("FLOOR.png", DrawSurface(0), false) && grp("CEIL.png", DrawSurface(1), false) &&
            grp("WALL.png", DrawSurface(2), false) && grp("DOOR.png", DrawSurface(3), false) &&
            grp("COMPASS.png", DrawCompass(), true) && grp("MARKER.png", DrawMarker(), true) &&
            grp("ENDING.png", DrawEnding(), false);
  std::ofstream(out / "GRP" / "WAITMARK.cells") << waitCells;
  std::ofstream(out / "GRP" / "UI.cells") << uiCells;
  const int spellFrames = 8;
  for (int f = 0; f < spellFrames && ok; ++f) {
    char name[32];
    std::snprintf(name, sizeof name, "SPELL_%02d.png", f);
    ok = save(out / "GAN" / name, DrawSpellFrame(f, spellFrames), false);
  }

  // The opening movie: three seconds of dawn over the hills, with a low tone.
  velka::MovieWriterSettings movie;
  movie.width = 320;
  movie.height = 240;
  movie.fps = 25;
  movie.frames = 75;
  movie.toneHz = 220;
  movie.toneLevel = 6000;
  movie.paint = [](int32_t index, uint8_t* bgr, int32_t stride) {
    double t = index / 75.0;
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) {
        double sunY = 200 - 140 * t, d = std::hypot(x - 160.0, y - sunY);
        double sky = y / 240.0;
        double r = Mix(0.1, 0.9, t) * (1 - sky * 0.3) + std::exp(-d / 30.0);
        double g = Mix(0.1, 0.6, t) * (1 - sky * 0.3) + std::exp(-d / 30.0) * 0.8;
        double b = Mix(0.3, 0.7, t) * (1 - sky * 0.2) + std::exp(-d / 30.0) * 0.3;
        if (y > 180 + 12 * std::sin(x / 30.0)) r *= 0.25, g *= 0.35, b *= 0.25;
        uint8_t* px = bgr + y * stride + x * 3;
        px[0] = static_cast<uint8_t>(std::clamp(b, 0.0, 1.0) * 255);
        px[1] = static_cast<uint8_t>(std::clamp(g, 0.0, 1.0) * 255);
        px[2] = static_cast<uint8_t>(std::clamp(r, 0.0, 1.0) * 255);
      }
  };
  if (ok) {
    std::string why = velka::WriteMpegMovie((out / "MOVIE" / "DAWN.MPG").string(), movie);
    if (!why.empty()) {
      std::fprintf(stderr, "cannot write the movie: %s\n", why.c_str());
      ok = false;
    }
  }

  const int rate = 22050;
  // A bell: two partials with an exponential decay.
  WriteWav(out / "SE" / "CHIME.wav",
           Synthesize(0.8, rate,
                      [](double t) {
                        return std::exp(-t * 5) *
                               (0.6 * std::sin(kTau * 880 * t) + 0.3 * std::sin(kTau * 1320 * t));
                      }),
           1, rate);
  // A footstep: a short filtered noise burst.
  uint32_t seed = 12345;
  double lp = 0;
  WriteWav(out / "SE" / "STEP.wav",
           Synthesize(0.25, rate,
                      [&](double t) {
                        seed = seed * 1664525u + 1013904223u;
                        lp += ((seed >> 8) / 8388608.0 - 1.0 - lp) * 0.15;
                        return lp * std::exp(-t * 18) * 2.5;
                      }),
           1, rate);
  // The theme: an eight-second loop of arpeggiated chords over a bass, stereo.
  const int chords[4][3] = {{-9, -5, -2}, {-4, 0, 3}, {-7, -3, 0}, {-5, -1, 2}};
  std::vector<int16_t> theme;
  for (double t = 0; t < 8.0; t += 1.0 / rate) {
    int bar = static_cast<int>(t / 2) % 4;
    int step = static_cast<int>(t * 4) % 3;
    double local = std::fmod(t, 0.25);
    double lead = 0.35 * std::exp(-local * 9) * std::sin(kTau * Note(chords[bar][step] + 12) * t);
    double bass = 0.25 * std::sin(kTau * Note(chords[bar][0] - 12) * t);
    theme.push_back(static_cast<int16_t>(std::lrint((lead + bass) * 26000)));
    theme.push_back(static_cast<int16_t>(std::lrint((lead * 0.7 + bass) * 26000)));
  }
  WriteOgg(out / "BGM" / "THEME.ogg", theme, 2, rate);
  // A click for the interface: a very short high blip.
  WriteWav(
      out / "SE" / "CLICK.wav",
      Synthesize(0.06, rate, [](double t) { return std::exp(-t * 60) * std::sin(kTau * 1800 * t) * 0.7; }), 1,
      rate);
  // The dungeon's music: a slow minor drone with a bell every two seconds, stereo.
  std::vector<int16_t> drone;
  for (double t = 0; t < 8.0; t += 1.0 / rate) {
    double local = std::fmod(t, 2.0);
    double pad = 0.18 * (std::sin(kTau * Note(-21) * t) + 0.6 * std::sin(kTau * Note(-18) * t) +
                         0.4 * std::sin(kTau * Note(-14) * t + std::sin(t)));
    double bell =
        0.25 * std::exp(-local * 3) * std::sin(kTau * Note(3 + 2 * (static_cast<int>(t / 2) % 3)) * t);
    drone.push_back(static_cast<int16_t>(std::lrint((pad + bell) * 26000)));
    drone.push_back(static_cast<int16_t>(std::lrint((pad * 0.8 + bell * 0.6) * 26000)));
  }
  WriteOgg(out / "BGM" / "DUNGEON.ogg", drone, 2, rate);
  return ok ? 0 : 1;
}
