#pragma once
// The grid of one maze floor and its map file (".ZMZ").
//
// The grid has 41 rows of 41 entries of 4 bytes; entries with x and y below
// 40 are cells, row 40 and column 40 only carry the south and east boundary
// walls. Byte 0 is the cell's north wall, byte 1 its west wall, byte 2 the
// scenario's byte of the cell and byte 3 the view's detail level.
//
// The map file is a square of 81 rows of 81 bytes: odd rows and columns hold
// cells, even positions hold walls, even row and even column are unused posts.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace velka {

constexpr int kMazeCells = 40;                 // cells a side
constexpr int kMazeEntries = 41;               // grid entries a side
constexpr int kZmzSide = 81;                   // map file bytes a side
constexpr int kZmzSize = kZmzSide * kZmzSide;  // 6561

// Byte positions inside one grid entry.
enum MazeByte : int { kNorthWall = 0, kWestWall = 1, kCellData = 2, kDetailLevel = 3 };

struct MazeGrid {
  std::array<uint8_t, kMazeEntries * kMazeEntries * 4> bytes{};

  static bool IsEntry(int x, int y) { return x >= 0 && x < kMazeEntries && y >= 0 && y < kMazeEntries; }
  static bool IsCell(int x, int y) { return x >= 0 && x < kMazeCells && y >= 0 && y < kMazeCells; }
  // The caller keeps (x, y) inside 0..40.
  uint8_t& At(int x, int y, MazeByte b) { return bytes[(size_t(y) * kMazeEntries + size_t(x)) * 4 + b]; }
  uint8_t At(int x, int y, MazeByte b) const { return bytes[(size_t(y) * kMazeEntries + size_t(x)) * 4 + b]; }
  // The wall on side `facing` (0 north, 1 east, 2 south, 3 west) of cell (x, y).
  uint8_t Wall(int x, int y, int facing) const;
};

// Fills walls and cell bytes from a map file. False, with the grid untouched,
// when the file is shorter than 6561 bytes; bytes beyond that are ignored.
bool ApplyZmz(std::span<const uint8_t> file, MazeGrid& grid);
// The map file of a grid (posts zero).
std::vector<uint8_t> MakeZmz(const MazeGrid& grid);

// Wall codes.
constexpr bool WallBlocks(uint8_t code) { return code == 1 || code == 4; }
// The texture slot a wall is drawn with: 2 wall, 3 door, or -1 not drawn.
constexpr int WallTextureSlot(uint8_t code) {
  return code == 1 || code == 3 ? 2 : code == 2 || code == 4 ? 3 : -1;
}

}  // namespace velka
