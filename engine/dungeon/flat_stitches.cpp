// Stitches along the edges shared by floor or ceiling cells of different
// detail levels.
#include "engine/dungeon/flat_stitches.h"

#include <cstdlib>

namespace velka {
namespace {

// Vertex (column c, row r) of the floor or ceiling mesh of cell (x, y), in
// world space: the mesh point (c / 8, 0, r / 8) moved to (x, 0 or 1, 39 - y).
render::LitVertex FlatVertex(int x, int y, bool ceiling, int c, int r) {
  render::LitVertex v;
  v.x = float(x) + float(c) / 8;
  v.y = ceiling ? 1.0f : 0.0f;
  v.z = float(39 - y) + float(r) / 8;
  v.nx = 0;
  v.ny = ceiling ? -1.0f : 1.0f;
  v.nz = 0;
  v.u = float(c) / 8;
  v.v = 1.0f - float(r) / 8;
  return v;
}

// The edge of cell (x, y) at column `line` (or at row `line`), drawn at level
// `coarse`, against the vertices of level `fine` along it.
void Stitch(int x, int y, bool ceiling, int coarse, int fine, bool column, int line,
            std::vector<render::LitVertex>& out) {
  auto at = [&](int k) {
    return column ? FlatVertex(x, y, ceiling, line, k) : FlatVertex(x, y, ceiling, k, line);
  };
  const int step = 1 << coarse, finer = 1 << fine;
  for (int a = 0; a < 8; a += step)
    for (int k = a + finer; k < a + step; k += finer) {
      out.push_back(at(a));
      out.push_back(at(k));
      out.push_back(at(k + finer));
    }
}

}  // namespace

void AppendFlatStitches(const MazeGrid& grid, int cameraX, int cameraY, bool ceiling,
                        std::vector<render::LitVertex>& out) {
  // The level of a drawn cell, or 255 (levels outside the block are stale).
  auto level = [&](int x, int y) -> int {
    if (!MazeGrid::IsCell(x, y) || std::abs(x - cameraX) > 3 || std::abs(y - cameraY) > 3) return 255;
    return grid.At(x, y, kDetailLevel);
  };
  for (int x = cameraX - 3; x <= cameraX + 3; ++x)
    for (int y = cameraY - 3; y <= cameraY + 3; ++y) {
      const int here = level(x, y);
      if (here > 2) continue;
      // The east neighbour shares this cell's column 8 (its own column 0).
      const int east = level(x + 1, y);
      if (east <= 2 && east != here) {
        if (here > east)
          Stitch(x, y, ceiling, here, east, true, 8, out);
        else
          Stitch(x + 1, y, ceiling, east, here, true, 0, out);
      }
      // The south neighbour (one lower in world Z) shares this cell's row 0
      // (its own row 8).
      const int south = level(x, y + 1);
      if (south <= 2 && south != here) {
        if (here > south)
          Stitch(x, y, ceiling, here, south, false, 0, out);
        else
          Stitch(x, y + 1, ceiling, south, here, false, 8, out);
      }
    }
}

}  // namespace velka
