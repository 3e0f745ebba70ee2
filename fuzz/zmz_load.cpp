// Fuzzes the maze's outside data. The first byte picks what the rest is:
//   0: a map file loaded into the dungeon, then walked: every following byte
//      is a move (its low two bits a direction, the rest an elapsed time) from
//      a position and facing taken from the first bytes, with the view drawn
//      on a software device;
//   1: a text drawing of the map tool: when it parses, formatting and parsing
//      again gives the same bytes;
//   2: a GGP image loaded as a dungeon texture (decoded, created, copied).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "engine/dungeon/dungeon.h"
#include "engine/dungeon/maze_text.h"
#include "engine/graphics/display.h"
#include "engine/image/image.h"

using namespace velka;

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

CDisplay& Display() {
  static CDisplay* display = [] {
    auto* d = new CDisplay();
    Check(d->CreateDirect3D() == 0 && d->CreateDevice(true, true) == 0);
    return d;
  }();
  return *display;
}

void WalkMap(std::span<const uint8_t> in) {
  DungeonLinks links;
  links.display = &Display();
  CDungeon d(kVelka2Facts, links);
  d.InitView();
  if (d.LoadMapBytes(in) != 0) return;
  std::span<const uint8_t> moves = in.subspan(size_t(kZmzSize));
  int32_t start[3] = {0, 0, 0};
  for (size_t i = 0; i < 3 && i < moves.size(); ++i) start[i] = int8_t(moves[i]);
  d.SetActive(true);
  d.SetPosition(start[0], start[1], start[2]);
  for (size_t i = 3; i < moves.size() && i < 64; ++i) {
    d.StartMove(1 + (moves[i] & 3));
    d.Update(uint32_t(moves[i] >> 2) * 8);
    Check(MazeGrid::IsCell(d.X(), d.Y()) && d.Facing() >= 0 && d.Facing() <= 3);
    Check(MazeGrid::IsCell(d.CameraX(), d.CameraY()));
    if (i % 8 == 0) d.DrawView();
  }
  d.FreeView();
}

void TextRoundTrip(std::span<const uint8_t> in) {
  std::vector<uint8_t> zmz, again;
  std::string error;
  if (!ParseMazeText(std::string_view(reinterpret_cast<const char*>(in.data()), in.size()), zmz, error))
    return;
  Check(ParseMazeText(FormatMazeText(zmz), again, error));
  Check(again == zmz);
}

void Texture(std::span<const uint8_t> in) {
  velka::MemoryByteSource src(in.data(), in.size());
  CImage img;
  if (img.DecodeGgp(src, false) != 0) return;
  if (img.width > 1024 || img.height > 1024) return;
  CTexture t;
  if (t.Create(Display(), img.width, img.height) != render::kOk) return;
  t.CopyFromImage(img, Rect{0, 0, img.width, img.height}, Point{0, 0});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::span<const uint8_t> rest(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      WalkMap(rest);
      break;
    case 1:
      TextRoundTrip(rest);
      break;
    default:
      Texture(rest);
      break;
  }
  return 0;
}
