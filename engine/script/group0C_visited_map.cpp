// Command group 0x0C (Velka2): the visited-map bits. Create the volume, set
// and clear single bits and rectangles of bits, and draw the automap: each
// cell of a map region is copied from one of two complete map pictures in an
// image, the visited one or the unvisited one.
#include <cstdint>
#include <optional>

#include "engine/engine.h"
#include "engine/script/command_table.h"
#include "engine/script/script.h"

namespace velka {
namespace {

// 0C00 value W, value H, value D.
bool MapCreate(Engine& e, CScript& s) {
  int32_t w = s.ReadValue();
  int32_t h = s.ReadValue();
  int32_t d = s.ReadValue();
  if (s.stop()) return true;
  if (!e.visitedMap.Create(w, h, d)) return s.CommandErrorHere(0);
  return true;
}

// 0C01 / 0C02 value x, value y, value d.
template <bool kSet>
bool MapBit(Engine& e, CScript& s) {
  int32_t x = s.ReadValue();
  int32_t y = s.ReadValue();
  int32_t d = s.ReadValue();
  if (s.stop()) return true;
  bool done = kSet ? e.visitedMap.SetBit(x, y, d) : e.visitedMap.ClearBit(x, y, d);
  if (!done) return s.CommandErrorHere(0);
  return true;
}

// 0C03 / 0C04 values x, y, w, h, value d.
template <bool kSet>
bool MapRect(Engine& e, CScript& s) {
  int32_t x = s.ReadValue();
  int32_t y = s.ReadValue();
  int32_t w = s.ReadValue();
  int32_t h = s.ReadValue();
  int32_t d = s.ReadValue();
  if (s.stop()) return true;
  bool done = kSet ? e.visitedMap.SetRect(x, y, w, h, d) : e.visitedMap.ClearRect(x, y, w, h, d);
  if (!done) return s.CommandErrorHere(0);
  return true;
}

struct AutomapArea {
  int32_t cellW = 0, cellH = 0, d = 0;
  int32_t x = 0, y = 0, w = 0, h = 0;  // the map region, in cells
};

AutomapArea ReadArea(CScript& s) {
  AutomapArea a;
  a.cellW = s.ReadValue();
  a.cellH = s.ReadValue();
  a.d = s.ReadValue();
  a.x = s.ReadValue();
  a.y = s.ReadValue();
  a.w = s.ReadValue();
  a.h = s.ReadValue();
  return a;
}

// Copies every cell of the clipped region from the visited or the unvisited
// picture; positions are computed in 64 bits and cells that land outside
// 32-bit coordinates are left out. `emptyError` and `outsideError` are the r
// of an empty region and of a region or layer outside the volume.
bool DrawAutomap(Engine& e, CScript& s, CWindow& layer, const CImage& image, Point dest, Point unvisited,
                 Point visited, const AutomapArea& a, uint32_t emptyError, uint32_t outsideError) {
  const CVisitedMap& map = e.visitedMap;
  const std::optional<Rect> clip = map.ClipRect(a.x, a.y, a.w, a.h);
  if (!clip) return s.CommandErrorHere(emptyError);
  if (!map.Contains(clip->left, clip->top, a.d)) return s.CommandErrorHere(outsideError);
  if (a.cellW <= 0 || a.cellH <= 0) return true;  // empty cells draw nothing
  auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
  for (int32_t i = 0; i < clip->Height(); ++i) {
    for (int32_t j = 0; j < clip->Width(); ++j) {
      const int64_t ox = int64_t{j} * a.cellW, oy = int64_t{i} * a.cellH;
      const Point from = map.TestBit(clip->left + j, clip->top + i, a.d) ? visited : unvisited;
      const int64_t sx = from.x + ox, sy = from.y + oy;
      const int64_t dx = dest.x + ox, dy = dest.y + oy;
      const int64_t right = dx + a.cellW, bottom = dy + a.cellH;
      if (!fits(sx) || !fits(sy) || !fits(dx) || !fits(dy) || !fits(right) || !fits(bottom)) continue;
      if (dx >= layer.width || dy >= layer.height || right <= 0 || bottom <= 0) continue;
      layer.Blit(image, Point{int32_t(sx), int32_t(sy)},
                 Rect{int32_t(dx), int32_t(dy), int32_t(right), int32_t(bottom)});
    }
  }
  return true;
}

// 0C05 value layer, values destination x, y, value image, values unvisited
// source x, y, values visited source x, y, values cell width, height, value
// map layer d, values region x, y, w, h.
bool MapDraw(Engine& e, CScript& s) {
  int32_t id = s.ReadValue();
  Point dest{s.ReadValue(), 0};
  dest.y = s.ReadValue();
  int32_t imageId = s.ReadValue();
  Point unvisited{s.ReadValue(), 0};
  unvisited.y = s.ReadValue();
  Point visited{s.ReadValue(), 0};
  visited.y = s.ReadValue();
  AutomapArea a = ReadArea(s);
  if (s.stop()) return true;
  CWindow* layer = e.windows.GetWindow(id);
  if (layer == nullptr) return s.CommandErrorHere(0);
  const CImage* image = e.images.Get(imageId);
  if (image == nullptr) return s.CommandErrorHere(1);
  return DrawAutomap(e, s, *layer, *image, dest, unvisited, visited, a, 2, 3);
}

// 0C06 value layer, values destination x, y, value image, value unvisited
// cell, value visited cell, values cell width, height, value map layer d,
// values region x, y, w, h: 0C05 with the source points of two image cells.
bool MapDrawCells(Engine& e, CScript& s) {
  int32_t id = s.ReadValue();
  Point dest{s.ReadValue(), 0};
  dest.y = s.ReadValue();
  int32_t imageId = s.ReadValue();
  int32_t unvisitedCell = s.ReadValue();
  int32_t visitedCell = s.ReadValue();
  AutomapArea a = ReadArea(s);
  if (s.stop()) return true;
  CWindow* layer = e.windows.GetWindow(id);
  if (layer == nullptr) return s.CommandErrorHere(0);
  const CImage* image = e.images.Get(imageId);
  if (image == nullptr) return s.CommandErrorHere(1);
  CellRecord u, v;
  if (!image->GetCell(unvisitedCell, u)) return s.CommandErrorHere(2);
  if (!image->GetCell(visitedCell, v)) return s.CommandErrorHere(3);
  return DrawAutomap(e, s, *layer, *image, dest, Point{u.srcX, u.srcY}, Point{v.srcX, v.srcY}, a, 4, 5);
}

// clang-format off
constexpr CommandInfo kRows[] = {
  {0x0C00, "vmap.create", "vvv", "", kInVelka2, MapCreate,
   "width, height, floors", "Make a fresh visited map, every cell unvisited.",
   "0x010C0000 no map made (floors 0 or less, or out of memory)"},
  {0x0C01, "vmap.set", "vvv", "", kInVelka2, MapBit<true>,
   "x, y, floor", "Mark a cell visited.",
   "0x010C0100 outside the map"},
  {0x0C02, "vmap.clear", "vvv", "", kInVelka2, MapBit<false>,
   "x, y, floor", "Mark a cell unvisited.",
   "0x010C0200 outside the map"},
  {0x0C03, "vmap.setrect", "vvvvv", "", kInVelka2, MapRect<true>,
   "x, y, width, height, floor", "Mark a rectangle visited (all four 0: the whole floor; floor -1: every floor).",
   "0x010C0300 outside the map"},
  {0x0C04, "vmap.clearrect", "vvvvv", "", kInVelka2, MapRect<false>,
   "x, y, width, height, floor", "Mark a rectangle unvisited (all four 0: the whole floor; floor -1: every floor).",
   "0x010C0400 outside the map"},
  {0x0C05, "vmap.draw", "vvvvvvvvvvvvvvv", "", kInVelka2, MapDraw,
   "layer, x, y, image, unvisitedx, unvisitedy, visitedx, visitedy, cellwidth, cellheight, floor, regionx, regiony, regionwidth, regionheight", "Draw the automap of a region into a layer from a picture of unvisited and visited cells.",
   "0x010C0500 bad layer; 0x010C0501 bad image; 0x010C0502 the region lies outside the map; 0x010C0503 the region's first cell or the floor is outside the map"},
  {0x0C06, "vmap.drawcells", "vvvvvvvvvvvvv", "", kInVelka2, MapDrawCells,
   "layer, x, y, image, unvisitedcell, visitedcell, cellwidth, cellheight, floor, regionx, regiony, regionwidth, regionheight", "As vmap.draw, with the two source points taken from image cells.",
   "0x010C0600 bad layer; 0x010C0601 bad image; 0x010C0602 the unvisited cell is missing; 0x010C0603 the visited cell is missing; 0x010C0604 the region lies outside the map; 0x010C0605 the region's first cell or the floor is outside the map"},
};
// clang-format on

}  // namespace

std::span<const CommandInfo> Group0CCommands() { return kRows; }

}  // namespace velka
