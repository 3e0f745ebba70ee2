#pragma once
// The maze floors the dungeon tests use (the map tool's round trip covers
// every one of them).
#include <cstdint>
#include <vector>

#include "engine/dungeon/maze_grid.h"

namespace velka::test {

// A map file whose every byte names its own place (posts included), so each
// grid byte shows where it was read from.
inline std::vector<uint8_t> NumberedMap() {
  std::vector<uint8_t> f(kZmzSize);
  for (int r = 0; r < kZmzSide; ++r)
    for (int c = 0; c < kZmzSide; ++c) f[size_t(r) * kZmzSide + size_t(c)] = uint8_t(r * 7 + c * 13 + 1);
  return f;
}

// The command tests' floor: cell (2, 1) holds 42; cell (3, 4) has a closed
// north wall.
inline MazeGrid CommandFloor() {
  MazeGrid g;
  g.At(2, 1, kCellData) = 42;
  g.At(3, 4, kNorthWall) = 1;
  return g;
}

// The reference frames' floor: a corridor along column 5 from row 2 to row
// 12, closed at its north end, a door at (10, 10), a wall and a walk-through
// wall at (15, 10).
inline MazeGrid FramesFloor() {
  MazeGrid g;
  for (int y = 2; y <= 12; ++y) {
    g.At(5, y, kWestWall) = 1;
    g.At(6, y, kWestWall) = 1;
  }
  g.At(5, 2, kNorthWall) = 1;
  g.At(10, 10, kNorthWall) = 2;
  g.At(15, 10, kNorthWall) = 1;
  g.At(15, 10, kWestWall) = 3;
  return g;
}

}  // namespace velka::test
