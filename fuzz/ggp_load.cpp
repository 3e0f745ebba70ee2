// Fuzzes GGP decoding. The first byte picks what the rest is:
//   0: a whole GGP file, decoded as the engine loads it (with and without cell tables);
//   1: a PNG stream, wrapped into a GGP with a cell table before decoding, so
//      the PNG decoder sees mutated streams behind a valid header;
//   2: a GGP file taken apart by the toolkit and its PNG decoded;
//   3: a cell list as the toolkit reads it.
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "engine/image/ggp_writer.h"
#include "engine/image/image.h"

namespace {

void Decode(const uint8_t* data, size_t size, bool cells) {
  velka::MemoryByteSource src(data, size);
  velka::CImage img;
  if (img.DecodeGgp(src, cells) != 0) return;
  velka::CellRecord c;
  for (int n = -1; n <= img.cellCount + 1 && n < 64; ++n) img.GetCell(n, c);
  // Touch every decoded byte so a short buffer shows.
  volatile uint8_t sum = 0;
  for (size_t i = 0; i < size_t(img.pitch) * size_t(img.height); ++i) sum = sum + img.pixels[i];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 4;
  const uint8_t* rest = data + 1;
  const size_t n = size - 1;
  switch (mode) {
    case 0:
      Decode(rest, n, true);
      Decode(rest, n, false);
      break;
    case 1: {
      std::vector<velka::CellRecord> cells = {{1, 2, 0, 0, 4, 4}, {-3, 7, 2, 2, 1, 1}};
      auto file = velka::ggp::BuildGgp(std::span<const uint8_t>(rest, n), 16, 16, &cells);
      Decode(file.data(), file.size(), true);
      break;
    }
    case 2: {
      velka::ggp::GgpParts parts;
      std::string error;
      if (velka::ggp::ParseGgp(std::span<const uint8_t>(rest, n), parts, error)) {
        velka::ggp::PngPicture pic;
        velka::ggp::DecodePng(parts.png, pic, error);
      }
      break;
    }
    case 3: {
      std::vector<velka::CellRecord> cells;
      std::string error;
      velka::ggp::ParseCellList(std::string_view(reinterpret_cast<const char*>(rest), n), cells, error);
      break;
    }
  }
  return 0;
}
