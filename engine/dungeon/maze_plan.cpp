// The floor plan picture of the toolkit (declared in maze_text.h).
#include "engine/dungeon/maze_grid.h"
#include "engine/dungeon/maze_text.h"

namespace velka {
namespace {

constexpr int kCellPixels = 16;

// 3 x 5 hexadecimal digits, one row of three bits per 3-bit group, top first.
constexpr uint16_t kHexGlyphs[16] = {0x7B6F, 0x2C97, 0x73E7, 0x73CF, 0x5BC9, 0x79CF, 0x79EF, 0x7249,
                                     0x7BEF, 0x7BCF, 0x7BED, 0x6BAE, 0x7927, 0x6B6E, 0x79E7, 0x79E4};

uint32_t WallColour(uint8_t code) {
  switch (code) {
    case 1:
      return 0xFF000000;
    case 2:
      return 0xFF8B4513;
    case 3:
      return 0xFF909090;
    case 4:
      return 0xFFD02020;
    default:
      return 0xFF8030C0;
  }
}

}  // namespace

std::vector<uint32_t> DrawMazePlan(const std::vector<uint8_t>& zmz, int& width, int& height) {
  MazeGrid g;
  ApplyZmz(zmz, g);
  width = height = kMazeCells * kCellPixels + 1;
  std::vector<uint32_t> px(size_t(width) * size_t(height), 0xFFF4F0E6);
  auto put = [&](int x, int y, uint32_t c) {
    if (x >= 0 && x < width && y >= 0 && y < height) px[size_t(y) * size_t(width) + size_t(x)] = c;
  };
  for (int y = 0; y < kMazeCells; ++y)
    for (int x = 0; x < kMazeCells; ++x) {
      uint8_t v = g.At(x, y, kCellData);
      int left = x * kCellPixels, top = y * kCellPixels;
      for (int i = 0; i <= kCellPixels; ++i) {  // a faint grid
        put(left + i, top, 0xFFD8D4CC);
        put(left, top + i, 0xFFD8D4CC);
      }
      if (v == 0) continue;
      for (int j = 2; j < kCellPixels - 1; ++j)
        for (int i = 2; i < kCellPixels - 1; ++i) put(left + i, top + j, 0xFFBFE0FF);
      for (int d = 0; d < 2; ++d) {
        uint16_t glyph = kHexGlyphs[d == 0 ? v >> 4 : v & 15];
        for (int gy = 0; gy < 5; ++gy)
          for (int gx = 0; gx < 3; ++gx)
            if (glyph >> (14 - (gy * 3 + gx)) & 1) put(left + 4 + d * 5 + gx, top + 6 + gy, 0xFF003070);
      }
    }
  // Walls over the cells: north walls of every entry row, west walls of every column.
  for (int y = 0; y <= kMazeCells; ++y)
    for (int x = 0; x <= kMazeCells; ++x) {
      uint8_t north = x < kMazeCells ? g.At(x, y, kNorthWall) : 0;
      uint8_t west = y < kMazeCells ? g.At(x, y, kWestWall) : 0;
      bool dashed[2] = {north == 3, west == 3};
      for (int i = 0; i <= kCellPixels; ++i) {
        if (north != 0 && !(dashed[0] && (i / 2) % 2)) {
          put(x * kCellPixels + i, y * kCellPixels, WallColour(north));
          if (north != 3) put(x * kCellPixels + i, y * kCellPixels + 1, WallColour(north));
        }
        if (west != 0 && !(dashed[1] && (i / 2) % 2)) {
          put(x * kCellPixels, y * kCellPixels + i, WallColour(west));
          if (west != 3) put(x * kCellPixels + 1, y * kCellPixels + i, WallColour(west));
        }
      }
    }
  return px;
}

}  // namespace velka
