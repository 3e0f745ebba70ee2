#pragma once
// Writes small movie files the player can open: an MPEG system stream of
// MPEG-1 video made from painted frames and, when asked, MPEG audio layer 2
// of a sine tone. Used to make movies for tests and benchmarks.
#include <cstdint>
#include <functional>
#include <string>

namespace velka {

struct MovieWriterSettings {
  int32_t width = 64;
  int32_t height = 48;
  int32_t fps = 25;
  int32_t frames = 25;
  // Paints frame `index` as B, G, R bytes, rows top-down, `stride` bytes a row.
  std::function<void(int32_t index, uint8_t* bgr, int32_t stride)> paint;
  bool audio = true;
  int32_t channels = 2;      // 1: a mono track
  int32_t toneHz = 440;      // the tone on every channel
  int16_t toneLevel = 8000;  // its peak
};

// Empty on success, else the reason.
std::string WriteMpegMovie(const std::string& nativePath, const MovieWriterSettings& settings);

// A painter filling each frame with one colour (0xRRGGBB) chosen by the frame.
std::function<void(int32_t, uint8_t*, int32_t)> SolidFrames(int32_t width, int32_t height,
                                                            std::function<uint32_t(int32_t index)> colour);

}  // namespace velka
