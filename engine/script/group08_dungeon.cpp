// Command group 0x08: the maze: its map and textures, the view on and off, the
// party's position and moves, the cells' scenario bytes, and the compass,
// marker and map reveal overlays.
#include <array>
#include <cstdint>

#include "engine/engine.h"
#include "engine/script/command_table.h"
#include "engine/script/script.h"

namespace velka {
namespace {

// 0800 file name (".ZMZ").
bool MapLoad(Engine& e, CScript& s) {
  std::string name = s.ReadFileName();
  if (s.stop()) return true;
  if (int r = e.dungeon.LoadMap(name); r != 0) return s.CommandErrorHere(uint32_t(r));
  return true;
}

// 0801 value slot, file name (".GGP"): 0 floor, 1 ceiling, 2 wall, 3 door.
bool MapTexture(Engine& e, CScript& s) {
  int32_t slot = s.ReadValue();
  std::string name = s.ReadFileName();
  if (s.stop()) return true;
  if (int r = e.dungeon.LoadTexture(slot, name); r != 0) return s.CommandErrorHere(uint32_t(r));
  return true;
}

// 0802 value on.
bool MapActive(Engine& e, CScript& s) {
  int32_t on = s.ReadValue();
  if (s.stop()) return true;
  e.dungeon.SetActive(on != 0);
  return true;
}

// 0803 value x, value y, value facing.
bool MapPosition(Engine& e, CScript& s) {
  int32_t x = s.ReadValue();
  int32_t y = s.ReadValue();
  int32_t facing = s.ReadValue();
  if (s.stop()) return true;
  e.dungeon.SetPosition(x, y, facing);
  return true;
}

// 0804 value direction variable, value x variable, value y variable: the
// direction (0 forward, 1 backward, 2 turn left, 3 turn right) is read from
// the first variable, which then receives the facing once the move ended.
bool MapMove(Engine& e, CScript& s) {
  int32_t facingVar = s.ReadValue();
  int32_t xVar = s.ReadValue();
  int32_t yVar = s.ReadValue();
  if (s.stop()) return true;
  int32_t direction = s.ints.Get(facingVar);
  if (direction >= 0 && direction <= 3) e.dungeon.StartMove(direction + kStepForward);
  s.SetWait(WaitState::kDungeonMove, facingVar, xVar, yVar);
  return true;
}

// 0805 value x, value y, value variable: the cell's scenario byte.
bool MapCell(Engine& e, CScript& s) {
  int32_t x = s.ReadValue();
  int32_t y = s.ReadValue();
  int32_t var = s.ReadValue();
  if (s.stop()) return true;
  s.ints.Set(var, e.dungeon.GetCellData(x, y));
  return true;
}

// 0806 value layer, values left, top, width, height.
bool MapCompass(Engine& e, CScript& s) {
  std::array<int32_t, 5> v;
  for (int32_t& x : v) x = s.ReadValue();
  if (s.stop()) return true;
  e.dungeon.ConfigureCompass(v[0], v[1], v[2], v[3], v[4]);
  return true;
}

// 0807 value layer, width, height, x offset, y offset, x scale, y scale.
bool MapMarker(Engine& e, CScript& s) {
  std::array<int32_t, 7> v;
  for (int32_t& x : v) x = s.ReadValue();
  if (s.stop()) return true;
  e.dungeon.ConfigureMarker(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
  return true;
}

// 0808 fifteen values.
bool MapReveal(Engine& e, CScript& s) {
  std::array<int32_t, 15> v;
  for (int32_t& x : v) x = s.ReadValue();
  if (s.stop()) return true;
  e.dungeon.ConfigureMapReveal(v);
  return true;
}

// 0809 layer, destination x, y, image, cell A, cell B, seven values: as 0808
// with the two source points taken from cells A and B of the image.
bool MapRevealCells(Engine& e, CScript& s) {
  std::array<int32_t, 13> in;
  for (int32_t& x : in) x = s.ReadValue();
  if (s.stop()) return true;
  const CImage* image = e.images.Get(in[3]);
  if (image == nullptr) return s.CommandErrorHere(0);
  CellRecord a, b;
  if (!image->GetCell(in[4], a)) return s.CommandErrorHere(1);
  if (!image->GetCell(in[5], b)) return s.CommandErrorHere(2);
  std::array<int32_t, 15> v{in[0], in[1], in[2], in[3], a.srcX, a.srcY, b.srcX, b.srcY};
  for (int i = 0; i < 7; ++i) v[8 + i] = in[6 + i];
  e.dungeon.ConfigureMapReveal(v);
  return true;
}

}  // namespace

std::span<const CommandInfo> Group08Commands() {
  // clang-format off
  static constexpr CommandInfo kRows[] = {
      {0x0800, "map.load", "f", ".ZMZ", kInBoth, MapLoad,
       "file", "Load a maze map.",
       "0x01080000|r the map cannot be loaded"},
      {0x0801, "map.texture", "vf", ".GGP", kInBoth, MapTexture,
       "slot, file", "Load a maze texture (slot 0 floor, 1 ceiling, 2 wall, 3 door).",
       "0x01080100|r the texture cannot be loaded"},
      {0x0802, "map.active", "v", "", kInBoth, MapActive,
       "on", "Show (nonzero) or hide the maze view.",
       ""},
      {0x0803, "map.pos", "vvv", "", kInBoth, MapPosition,
       "x, y, facing", "Place the party in the maze (facing 0 to 3).",
       ""},
      {0x0804, "map.move", "vvv", "", kInBoth, MapMove,
       "dirvar, xvar, yvar", "Step or turn by the code in dirvar (0 forward, 1 back, 2 left, 3 right), wait, then store facing, x and y in the three variables.",
       ""},
      {0x0805, "map.cell", "vvv", "", kInBoth, MapCell,
       "x, y, variable", "Read a cell's scenario byte into a variable.",
       ""},
      {0x0806, "map.compass", "vvvvv", "", kInBoth, MapCompass,
       "layer, left, top, width, height", "Draw the compass into a layer.",
       ""},
      {0x0807, "map.marker", "vvvvvvv", "", kInBoth, MapMarker,
       "layer, width, height, xoffset, yoffset, xscale, yscale", "Draw the party's position marker into a layer.",
       ""},
      {0x0808, "map.reveal", "vvvvvvvvvvvvvvv", "", kInVelka2, MapReveal,
       "layer, x, y, image, srcx, srcy, srcx2, srcy2, cellwidth, cellheight, masklayer, extra1, extra2, extra3, extra4", "Reveal a map picture into a layer along the party's path.",
       ""},
      {0x0809, "map.revealcells", "vvvvvvvvvvvvv", "", kInVelka2, MapRevealCells,
       "layer, x, y, image, cella, cellb, cellwidth, cellheight, masklayer, extra1, extra2, extra3, extra4", "As map.reveal, with the source points taken from two image cells.",
       "0x01080900 bad image; 0x01080901 cell A is missing; 0x01080902 cell B is missing"},
  };
  // clang-format on
  return kRows;
}

}  // namespace velka
