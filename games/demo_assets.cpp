// Draws the demo games' pictures and synthesizes their sounds: everything is
// computed here, so the demo games carry no outside material.
//
// usage: velka_demo_assets OUTDIR
// Writes OUTDIR/GRP/*.png (+ .cells), OUTDIR/SE/*.wav, OUTDIR/BGM/*.ogg and
// OUTDIR/VOICE/*.ogg; the game build turns them into game files with the toolkit.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/ogg_encoder.h"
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velka_demo_assets OUTDIR\n");
    return 64;
  }
  fs::path out = argv[1];
  for (const char* d : {"GRP", "SE", "BGM", "VOICE"}) fs::create_directories(out / d);

  auto save = [&](const char* name, const Picture& p, bool alpha) {
    fs::path path = out / "GRP" / name;
    bool ok = alpha ? velka::platform::WriteRgbaPng(path.string(), p.px.data(), p.w, p.h)
                    : velka::platform::WriteRgbPng(path.string(), p.px.data(), p.w, p.h);
    if (!ok) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return ok;
  };
  std::string cells;
  bool ok = save("BG_DUSK.png", DrawLandscape(), false) && save("BG_HALL.png", DrawCorridor(), false) &&
            save("CHARA.png", DrawCharacter(), true) && save("MSGWIN.png", DrawMessageWindow(), true) &&
            save("WAITMARK.png", DrawWaitMarker(cells), true);
  std::ofstream(out / "GRP" / "WAITMARK.cells") << cells;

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
  // A voice line: a gliding buzz with two formants, like a short spoken phrase.
  WriteOgg(out / "VOICE" / "A0001.ogg",
           Synthesize(1.2, rate,
                      [](double t) {
                        double f0 = 180 + 40 * std::sin(kTau * 1.5 * t);
                        double env =
                            std::sin(std::min(t / 1.2, 1.0) * 3.14159) * (0.6 + 0.4 * std::sin(kTau * 4 * t));
                        return env * (0.5 * std::sin(kTau * f0 * t) +
                                      0.3 * std::sin(kTau * 700 * t) * std::sin(kTau * f0 * t) +
                                      0.2 * std::sin(kTau * 1200 * t) * std::sin(kTau * f0 * t));
                      }),
           1, rate);
  return ok ? 0 : 1;
}
