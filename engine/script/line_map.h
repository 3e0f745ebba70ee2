#pragma once
// Line maps: which source line each instruction of a compiled script came
// from, written by `velka asm --map` beside the SNR and read by the programs
// so that their log names "FILE.vsc:LINE" beside every script offset.
//
// The file is text (docs/scenario-language.md describes it):
//   velka line map 1
//   source START.vsc
//   snr SIZE HASH
//   label N NAME       (one per named label, numbers rising; optional)
//   OFFSET LINE        (one per instruction, offsets rising)
// SIZE and HASH (FNV-1a, 64 bits, 16 hexadecimal digits) cover the bytes the
// loader reads: the 16-byte header, the label table and the code. A map whose
// SNR differs is stale and not used.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velka {

// An instruction's code offset and the source line it came from.
struct LineEntry {
  uint32_t offset = 0;
  int line = 0;
};

// A named label and its number in the label table.
struct LabelName {
  uint32_t number = 0;
  std::string name;
};

struct LineMap {
  std::string source;  // the source file's name
  uint32_t snrSize = 0;
  uint64_t snrHash = 0;
  std::vector<LineEntry> lines;   // offsets rising
  std::vector<LabelName> labels;  // numbers rising (two names may share one)

  // The number of the label called `name`, -1 when the map has none.
  int64_t LabelNumber(std::string_view name) const;

  // The line of the instruction that starts at or last before `offset`; 0 when none.
  int LineAt(uint32_t offset) const;
  // "START.vsc:12" for `offset`, or "" when the map has no line for it.
  std::string Where(uint32_t offset) const;
};

// FNV-1a over bytes, continuing from `hash` (start with kLineMapHashStart).
constexpr uint64_t kLineMapHashStart = 0xcbf29ce484222325ull;
uint64_t LineMapHash(std::span<const uint8_t> bytes, uint64_t hash = kLineMapHashStart);

// The map text for an assembled SNR file (its label table and code as the
// loader reads them; bytes after the code are not covered).
std::string WriteLineMap(std::string_view sourceName, std::span<const uint8_t> snr,
                         std::span<const LineEntry> lines, std::span<const LabelName> labels = {});

// Parses a map; nullopt with `error` for a damaged one.
std::optional<LineMap> ParseLineMap(std::string_view text, std::string& error);

// The maps of the scripts a program has loaded: "NAME.map" for "NAME.SNR",
// read from a folder when the script is loaded. A damaged map, or one made
// for other bytes than the script's, is ignored with one log line.
class LineMapShelf {
 public:
  // A script was loaded: its name, and the size and hash of its bytes.
  void Loaded(const std::string& folder, const std::string& script, uint32_t size, uint64_t hash);
  // "START.vsc:12" for an offset of a script's code, or "" without a map.
  std::string Where(const std::string& script, uint32_t offset) const;

 private:
  struct Known {
    uint32_t size = 0;
    uint64_t hash = 0;
    std::optional<LineMap> map;
  };
  std::map<std::string, Known> known_;
};

}  // namespace velka
