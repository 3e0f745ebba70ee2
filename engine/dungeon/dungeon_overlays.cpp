// The view's two-dimensional overlays, kept in step with the camera: the
// compass turned by the heading, the position marker moved and turned over a
// map, and the map copied tile by tile along the camera's path.
#include <cmath>

#include "engine/dungeon/dungeon.h"
#include "engine/graphics/window.h"
#include "engine/graphics/window_manager.h"
#include "engine/image/image.h"

namespace velka {
namespace {

// The corners of a hx x hy rectangle about (cx, cy) turned by `angle`
// (clockwise on screen), in the layer's order: top-left, bottom-left,
// top-right, bottom-right.
std::array<PointF, 4> TurnedCorners(float cx, float cy, float hx, float hy, float angle) {
  float s = std::sin(angle), c = std::cos(angle);
  return {
      PointF{cx - c * hx + s * hy, cy - s * hx - c * hy}, PointF{cx - c * hx - s * hy, cy - s * hx + c * hy},
      PointF{cx + c * hx + s * hy, cy + s * hx - c * hy}, PointF{cx + c * hx - s * hy, cy + s * hx + c * hy}};
}

// Scenario numbers are arbitrary: sums and truncations saturate instead of
// overflowing.
int32_t Saturate(double v) {
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v > 2147483647.0) return INT32_MAX;
  return int32_t(v);
}

}  // namespace

void CDungeon::ConfigureCompass(int32_t layer, int32_t left, int32_t top, int32_t width, int32_t height) {
  compass_.layer = layer;
  compass_.hx = float(width) * 0.5f;
  compass_.hy = float(height) * 0.5f;
  compass_.cx = float(left) + compass_.hx;
  compass_.cy = float(top) + compass_.hy;
  UpdateCompass();
}

void CDungeon::ConfigureMarker(int32_t layer, int32_t width, int32_t height, int32_t offsetX, int32_t offsetY,
                               int32_t scaleX, int32_t scaleY) {
  marker_.layer = layer;
  marker_.hx = float(width) * 0.5f;
  marker_.hy = float(height) * 0.5f;
  marker_.cx = float(offsetX);
  marker_.cy = float(offsetY);
  marker_.sx = float(scaleX);
  marker_.sy = float(scaleY);
  UpdateMarker();
}

void CDungeon::ConfigureMapReveal(const std::array<int32_t, 15>& values) {
  reveal_ = values;
  revealEnabled_ = true;
  UpdateMapReveal();
}

void CDungeon::UpdateCompass() {
  CWindow* w = links_.windows ? links_.windows->GetWindow(compass_.layer) : nullptr;
  if (w == nullptr) return;
  w->SetCorners(TurnedCorners(compass_.cx, compass_.cy, compass_.hx, compass_.hy, angle_));
}

void CDungeon::UpdateMarker() {
  CWindow* w = links_.windows ? links_.windows->GetWindow(marker_.layer) : nullptr;
  if (w == nullptr) return;
  float cx = marker_.sx * eye_[0] + marker_.cx;
  float cy = marker_.sy * (40.0f - eye_[2]) + marker_.cy;
  w->SetCorners(TurnedCorners(cx, cy, marker_.hx, marker_.hy, angle_));
}

void CDungeon::UpdateMapReveal() {
  if (!revealEnabled_ || (move_ >= kBumpForward && move_ <= kBlockedBackward)) return;
  CWindow* w = links_.windows ? links_.windows->GetWindow(reveal_[0]) : nullptr;
  const CImage* picture = links_.images ? links_.images->Get(reveal_[3]) : nullptr;
  if (w == nullptr || picture == nullptr || picture->pixels == nullptr) return;
  int32_t cw = reveal_[8], ch = reveal_[9];
  double px = Saturate(float(cw) * eye_[0] - float(cw / 2));
  double py = Saturate(float(ch) * (40.0f - eye_[2]) - float(ch / 2));
  Rect dest{Saturate(reveal_[1] + px), Saturate(reveal_[2] + py), Saturate(double(reveal_[1]) + px + cw),
            Saturate(double(reveal_[2]) + py + ch)};
  w->Clear(&dest, true);
  w->BlitBlend(*picture, Point{Saturate(reveal_[4] + px), Saturate(reveal_[5] + py)}, dest);
}

}  // namespace velka
