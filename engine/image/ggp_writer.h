#pragma once
// Writing GGP images and the PNG streams inside them (toolkit, tests and the
// demo game build), and taking a GGP file apart again.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/image/image.h"

namespace velka::ggp {

// The key the toolkit uses unless told otherwise.
constexpr std::array<uint8_t, 8> kDefaultKey = {0x3A, 0x91, 0x5C, 0x07, 0xE4, 0x28, 0xB6, 0x6D};

// An 8-bit truecolour picture in memory, pixels in CImage order (B, G, R[, A]).
struct PngPicture {
  int32_t width = 0;
  int32_t height = 0;
  int32_t kind = GT_ARGB;  // GT_ARGB (with alpha) or GT_RGB
  std::vector<uint8_t> pixels;
};

// Encodes pixels of kind GT_ARGB or GT_RGB (rows without padding) as an 8-bit
// truecolour PNG. False (with `error`) for another kind or a bad size.
bool EncodePng(const uint8_t* pixels, int32_t width, int32_t height, int32_t kind, std::vector<uint8_t>& out,
               std::string* error = nullptr);

// Decodes a PNG file. Only 8-bit truecolour with or without alpha is accepted;
// anything else is refused with an explanation in `error`.
bool DecodePng(std::span<const uint8_t> png, PngPicture& out, std::string& error);

// Builds a GGP file around a PNG stream: the header, the scrambled PNG and,
// when `cells` is not null, a cell table whose records 1..n are `cells`
// (record 0 is the whole image, the last record is zero; neither is a cell).
std::vector<uint8_t> BuildGgp(std::span<const uint8_t> png, int32_t width, int32_t height,
                              const std::vector<CellRecord>* cells,
                              const std::array<uint8_t, 8>& key = kDefaultKey);

// Pixels straight to a GGP file (EncodePng then BuildGgp). Empty on failure.
std::vector<uint8_t> MakeGgp(const uint8_t* pixels, int32_t width, int32_t height, int32_t kind,
                             const std::vector<CellRecord>* cells = nullptr);

// A GGP file taken apart.
struct GgpParts {
  uint32_t flags = 0;
  std::array<uint8_t, 8> key{};
  std::vector<uint8_t> png;  // unscrambled
  bool hasCellTable = false;
  std::vector<CellRecord> table;  // every record, 0 .. count-1
};

// Splits a GGP file. On failure `error` names the problem and its byte offset.
bool ParseGgp(std::span<const uint8_t> file, GgpParts& out, std::string& error);

// The readable cell list: one line per cell "n x y srcX srcY width height",
// n counting from 1, '#' starts a comment.
std::string FormatCellList(const std::vector<CellRecord>& cells);
// Parses a cell list; on failure `error` names the line.
bool ParseCellList(std::string_view text, std::vector<CellRecord>& cells, std::string& error);

}  // namespace velka::ggp
