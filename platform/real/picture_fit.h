#pragma once
// Where the 800 × 600 game picture sits in a window of any size, and how a
// point of the window maps back to game pixels.
#include "platform/host.h"

namespace velka::platform {

// A rectangle of the window: left, top, width, height.
struct PictureRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool operator==(const PictureRect&) const = default;
};

// The picture in a `width` × `height` window: the largest whole multiple of
// 800 × 600 that fits, centred; in a window smaller than 800 × 600, the largest
// 4:3 rectangle that fits, centred. The rest of the window is black bars.
// Empty for an empty window.
PictureRect FitPicture(int width, int height);

// The game pixel under window point (x, y), clamped to the picture (a point
// on a bar gives the nearest edge pixel).
Point WindowToGame(const PictureRect& picture, int x, int y);

// The window point at the centre of game pixel (x, y).
Point GameToWindow(const PictureRect& picture, int x, int y);

}  // namespace velka::platform
