/*
 * Converts between the 41 x 41 grid and the 81 x 81 map file, and looks up walls by facing. Wall
 * reads east and south walls as the west or north wall of the next entry, which is why row and
 * column 40 exist. ApplyZmz and MakeZmz use the same mapping, so a file read and written back
 * keeps every cell and wall byte, with the posts written as zero.
 */
#include "engine/dungeon/maze_grid.h"

namespace velka {

uint8_t MazeGrid::Wall(int x, int y, int facing) const {
  switch (facing) {
    case 0:
      return At(x, y, kNorthWall);
    case 1:
      return At(x + 1, y, kWestWall);
    case 2:
      return At(x, y + 1, kNorthWall);
    default:
      return At(x, y, kWestWall);
  }
}

namespace {
// The map file byte at (row, column).
size_t ZmzAt(int row, int column) { return size_t(row) * kZmzSide + size_t(column); }
}  // namespace

bool ApplyZmz(std::span<const uint8_t> file, MazeGrid& grid) {
  // The length check comes before any write, so a short file leaves the grid untouched.
  if (file.size() < size_t(kZmzSize)) return false;
  for (int y = 0; y < kMazeCells; ++y) {
    for (int x = 0; x < kMazeCells; ++x) {
      grid.At(x, y, kCellData) = file[ZmzAt(2 * y + 1, 2 * x + 1)];
      grid.At(x, y, kNorthWall) = file[ZmzAt(2 * y, 2 * x + 1)];
      grid.At(x, y, kWestWall) = file[ZmzAt(2 * y + 1, 2 * x)];
    }
  }
  // The last file row and column (80) carry the south and east boundary walls into grid row and
  // column 40.
  for (int i = 0; i < kMazeCells; ++i) {
    grid.At(i, kMazeCells, kNorthWall) = file[ZmzAt(kZmzSide - 1, 2 * i + 1)];
    grid.At(kMazeCells, i, kWestWall) = file[ZmzAt(2 * i + 1, kZmzSide - 1)];
  }
  return true;
}

std::vector<uint8_t> MakeZmz(const MazeGrid& grid) {
  std::vector<uint8_t> file(kZmzSize, 0);
  for (int y = 0; y < kMazeCells; ++y) {
    for (int x = 0; x < kMazeCells; ++x) {
      file[ZmzAt(2 * y + 1, 2 * x + 1)] = grid.At(x, y, kCellData);
      file[ZmzAt(2 * y, 2 * x + 1)] = grid.At(x, y, kNorthWall);
      file[ZmzAt(2 * y + 1, 2 * x)] = grid.At(x, y, kWestWall);
    }
  }
  for (int i = 0; i < kMazeCells; ++i) {
    file[ZmzAt(kZmzSide - 1, 2 * i + 1)] = grid.At(i, kMazeCells, kNorthWall);
    file[ZmzAt(2 * i + 1, kZmzSide - 1)] = grid.At(kMazeCells, i, kWestWall);
  }
  return file;
}

}  // namespace velka
