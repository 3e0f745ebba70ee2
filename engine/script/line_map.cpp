/*
 * Turns code offsets into source lines for diagnostics. WriteLineMap produces the text form of a
 * map, and ParseLineMap reads it back, rejecting any line that is out of range or out of order.
 * LineMapShelf attaches a parsed map to a loaded script only when the map's recorded size and
 * FNV-1a hash equal those of the script's bytes; otherwise the map is dropped with one log line.
 * LineAt and Where depend on offsets rising, which ParseLineMap enforces.
 */
#include "engine/script/line_map.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/core/byte_io.h"
#include "engine/core/log.h"

namespace velka {

int LineMap::LineAt(uint32_t offset) const {
  // upper_bound finds the first entry past `offset`, so the entry before it is the last
  // instruction starting at or before `offset`. For entries at 0, 8 and 20, offset 10 lands on the
  // entry at 20 and returns the line of the entry at 8. An offset below the first entry returns 0.
  auto it = std::upper_bound(lines.begin(), lines.end(), offset,
                             [](uint32_t off, const LineEntry& e) { return off < e.offset; });
  return it == lines.begin() ? 0 : std::prev(it)->line;
}

std::string LineMap::Where(uint32_t offset) const {
  int line = LineAt(offset);
  return line > 0 ? source + ":" + std::to_string(line) : std::string();
}

int64_t LineMap::LabelNumber(std::string_view name) const {
  // A linear scan that returns the first matching name. The result -1 cannot be confused with a
  // number, because parsed numbers stop at 0xFFFF.
  for (const LabelName& l : labels)
    if (l.name == name) return l.number;
  return -1;
}

uint64_t LineMapHash(std::span<const uint8_t> bytes, uint64_t hash) {
  for (uint8_t b : bytes) {
    // FNV-1a: xor in each byte, then multiply by the 64-bit prime. Feeding a result back in as
    // `hash` continues over more spans, as the loader does for the header, the table and the code.
    hash ^= b;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string WriteLineMap(std::string_view sourceName, std::span<const uint8_t> snr,
                         std::span<const LineEntry> lines, std::span<const LabelName> labels) {
  uint64_t covered = 16;
  // Covers the 16-byte header plus the table and code sizes from the header's first two words; a
  // table of 8 and code of 100 gives 124. The total is capped to the bytes present, so an input
  // shorter than 16 bytes covers only itself.
  if (snr.size() >= 16) covered += uint64_t{LoadLe32(snr.data())} + LoadLe32(snr.data() + 4);
  covered = std::min<uint64_t>(covered, snr.size());
  char head[96];
  std::snprintf(head, sizeof head, "snr %" PRIu64 " %016" PRIx64 "\n", covered,
                LineMapHash(snr.first(static_cast<size_t>(covered))));
  std::string out = "velka line map 1\nsource " + std::string(sourceName) + "\n" + head;
  for (const LabelName& l : labels) out += "label " + std::to_string(l.number) + " " + l.name + "\n";
  for (const LineEntry& e : lines) out += std::to_string(e.offset) + " " + std::to_string(e.line) + "\n";
  return out;
}

std::optional<LineMap> ParseLineMap(std::string_view text, std::string& error) {
  std::istringstream in{std::string(text)};
  std::string line;
  LineMap map;
  int number = 0;
  auto fail = [&](const std::string& what) {
    error = "line " + std::to_string(number) + ": " + what;
    return std::nullopt;
  };
  ++number;
  // Each check bumps `number` first, so `fail` reports the line being parsed.
  if (!std::getline(in, line) || line != "velka line map 1") return fail("not a velka line map (version 1)");
  ++number;
  // A line of exactly "source " (no name) is rejected.
  if (!std::getline(in, line) || line.rfind("source ", 0) != 0 || line.size() == 7)
    return fail("expected \"source NAME\"");
  map.source = line.substr(7);
  ++number;
  unsigned long long size = 0, hash = 0;
  char tail = 0;
  // The trailing %c must not match: any text after the hash makes sscanf return 3 and the line
  // fail.
  if (!std::getline(in, line) || std::sscanf(line.c_str(), "snr %llu %16llx%c", &size, &hash, &tail) != 2 ||
      size > UINT32_MAX)
    return fail("expected \"snr SIZE HASH\"");
  map.snrSize = static_cast<uint32_t>(size);
  map.snrHash = hash;
  while (std::getline(in, line)) {
    ++number;
    // Labels are taken only before the first offset line; a later "label" line falls through to
    // the offset parse and fails.
    if (line.rfind("label ", 0) == 0 && map.lines.empty()) {
      unsigned long long n = 0;
      int nameAt = 0;
      // %n marks where the name starts after the spaces; an empty name leaves nameAt at the line's
      // end.
      if (std::sscanf(line.c_str(), "label %llu %n", &n, &nameAt) != 1 || nameAt == 0 ||
          static_cast<size_t>(nameAt) >= line.size() || n > 0xFFFF)
        return fail("expected \"label NUMBER NAME\"");
      // Equal numbers pass, since two names may share a label.
      if (!map.labels.empty() && n < map.labels.back().number) return fail("label numbers must rise");
      map.labels.push_back({static_cast<uint32_t>(n), line.substr(static_cast<size_t>(nameAt))});
      continue;
    }
    unsigned long long offset = 0;
    long long source = 0;
    if (std::sscanf(line.c_str(), "%llu %lld%c", &offset, &source, &tail) != 2 || offset > UINT32_MAX ||
        source <= 0 || source > INT32_MAX)
      return fail("expected \"OFFSET LINE\"");
    // Duplicate offsets are rejected, keeping LineAt's binary search exact.
    if (!map.lines.empty() && offset <= map.lines.back().offset) return fail("offsets must rise");
    map.lines.push_back({static_cast<uint32_t>(offset), static_cast<int>(source)});
  }
  return map;
}

void LineMapShelf::Loaded(const std::string& folder, const std::string& script, uint32_t size,
                          uint64_t hash) {
  auto it = known_.find(script);
  // Bytes already seen with the same size and hash keep their entry, so a map file is read once
  // per distinct script content.
  if (it != known_.end() && it->second.size == size && it->second.hash == hash) return;
  Known& k = known_[script];
  // The entry is reset to no map before any file check, so an old map never outlives changed
  // bytes.
  k = Known{size, hash, std::nullopt};
  // Only plain names: a script name never reaches outside the folder.
  if (folder.empty() || script.find_first_of("/\\") != std::string::npos) return;
  // "START.SNR" gives folder + "START.map"; a name without a dot keeps its whole name before
  // ".map".
  const std::string path = folder + script.substr(0, script.rfind('.')) + ".map";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  constexpr uintmax_t kMaxMapBytes = 64u << 20;
  std::ifstream f(path, std::ios::binary);
  std::string text;
  std::string error = "cannot be read";
  // A file over the limit leaves `text` empty, which ParseLineMap then rejects as not a line map.
  // A file_size error sets `ec`, so the map is logged as "cannot be read".
  if (f && std::filesystem::file_size(path, ec) <= kMaxMapBytes && !ec)
    text.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  std::optional<LineMap> map = f && !ec ? ParseLineMap(text, error) : std::nullopt;
  if (!map) {
    LogDiag("script: line map %s is damaged (%s); its lines are not shown", path.c_str(), error.c_str());
    return;
  }
  if (map->snrSize != size || map->snrHash != hash) {
    LogDiag(
        "script: line map %s was made for other bytes than %s (size or hash differ); its lines are not shown",
        path.c_str(), script.c_str());
    return;
  }
  k.map = std::move(map);
}

std::string LineMapShelf::Where(const std::string& script, uint32_t offset) const {
  auto it = known_.find(script);
  // An unknown script, or one whose map was rejected, yields "".
  return it != known_.end() && it->second.map ? it->second.map->Where(offset) : std::string();
}

}  // namespace velka
