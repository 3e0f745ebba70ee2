#pragma once
// The movie's video renderer: accepts 24-bit RGB video, and 32-bit video
// when the layers' textures are 32-bit (its rows are then copied as they are),
// re-creates the target layer at the video's size when the format is set, and
// copies every decoded frame into that layer.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/image/geometry.h"

namespace velka {

class CWindowManager;

// Result codes of the movie player, with the values the script errors and the
// logs have always shown.
namespace movie_result {
constexpr int32_t kOk = 0;
constexpr int32_t kFail = static_cast<int32_t>(0x80004005);
constexpr int32_t kPointer = static_cast<int32_t>(0x80004003);
constexpr int32_t kInvalidArg = static_cast<int32_t>(0x80070057);
constexpr int32_t kUnexpected = static_cast<int32_t>(0x8000FFFF);
}  // namespace movie_result

// The media type offered to the renderer.
enum class MovieFormatType { kVideoInfo, kOther };
enum class MovieMajorType { kVideo, kAudio, kOther };
enum class MovieSubtype { kRgb24, kRgb32, kOther };
struct MovieMediaType {
  MovieFormatType formatType = MovieFormatType::kVideoInfo;
  MovieMajorType major = MovieMajorType::kVideo;
  MovieSubtype subtype = MovieSubtype::kRgb24;
  int32_t width = 0;
  int32_t height = 0;  // negative for top-down rows; its absolute value is the height
};

// One frame: `size` bytes of rows at the renderer's stride.
struct MovieSample {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

class MovieRenderer {
 public:
  explicit MovieRenderer(CWindowManager& windows) : windows_(windows) {}

  void SetTarget(int32_t layer, const Rect& dest);
  // kFail until the format is known.
  int32_t GetRects(Rect& dest, Rect& source) const;
  int32_t CheckMediaType(const MovieMediaType* type) const;
  int32_t SetMediaType(const MovieMediaType* type);
  // Copies one frame into the target layer (any thread).
  int32_t DoRenderSample(const MovieSample* sample);
  // 32-bit video: has `write` make one frame's rows (B, G, R, 255) straight
  // in the target layer.
  int32_t DoRenderRows(const std::function<void(uint8_t* rows, int32_t pitch)>& write);

  int32_t stride() const { return stride_; }
  bool newFrame() const { return newFrame_.load(); }
  void ClearNewFrame() { newFrame_.store(false); }

 private:
  CWindowManager& windows_;
  int32_t layer_ = -1;
  Rect dest_;
  Rect source_;
  int32_t stride_ = 0;
  MovieSubtype subtype_ = MovieSubtype::kRgb24;
  std::atomic<bool> newFrame_{false};
  bool formatKnown_ = false;
};

}  // namespace velka
