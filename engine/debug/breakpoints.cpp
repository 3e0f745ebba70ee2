/*
 * Keeps line maps by upper-case script name and turns debugger requests into instruction offsets.
 * SetLines stores offsets per source in bySource_, and RebuildLineHits copies them to every script
 * whose map names that source. SetFunctions keeps label numbers, which Hit resolves against the
 * running script's label table. Resolution uses the maps loaded at that moment.
 */
#include "engine/debug/breakpoints.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "engine/script/script.h"

namespace velka {

std::string UpperName(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

void BreakpointTable::LoadMaps(const std::filesystem::path& folder) {
  std::error_code ec;
  // An unreadable folder sets ec and yields no entries; maps are added without clearing, and a
  // later file whose stem matches in upper case replaces an earlier one.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::filesystem::path& p = entry.path();
    if (UpperName(p.extension().string()) != ".MAP" || !entry.is_regular_file(ec)) continue;
    std::ifstream in(p, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    if (auto map = ParseLineMap(text, error)) maps_[UpperName(p.stem().string()) + ".SNR"] = std::move(*map);
  }
}

std::vector<ResolvedBreakpoint> BreakpointTable::SetLines(const std::string& sourceName,
                                                          const std::vector<int>& lines) {
  std::vector<ResolvedBreakpoint> out;
  std::vector<uint32_t>& offsets = bySource_[sourceName];
  // Clearing first makes each call replace this source's breakpoints; an empty list removes them
  // all.
  offsets.clear();
  const LineMap* map = nullptr;
  for (const auto& [script, m] : maps_)
    if (m.source == sourceName) map = &m;
  for (int line : lines) {
    ResolvedBreakpoint r;
    r.line = line;
    if (!map) {
      r.message = "no line map names " + sourceName + " (assemble it with velka asm --map into SNRMAP/)";
      out.push_back(r);
      continue;
    }
    // The first instruction of the first line at or after the one asked for.
    const LineEntry* best = nullptr;
    for (const LineEntry& e : map->lines)
      if (e.line >= line && (!best || e.line < best->line)) best = &e;
    if (!best) {
      r.message = "no instruction on line " + std::to_string(line) + " or after it";
    } else {
      r.verified = true;
      if (best->line != line)
        r.message = "line " + std::to_string(line) + " has no instruction: moved to line " +
                    std::to_string(best->line);
      r.line = best->line;
      offsets.push_back(best->offset);
    }
    out.push_back(r);
  }
  RebuildLineHits();
  return out;
}

void BreakpointTable::RebuildLineHits() {
  // Rebuilt whole from bySource_, so cleared sources drop out; each source's offsets go to every
  // script whose map names it.
  lineHits_.clear();
  for (const auto& [source, offsets] : bySource_) {
    if (offsets.empty()) continue;
    for (const auto& [script, m] : maps_)
      if (m.source == source)
        lineHits_[script].insert(lineHits_[script].end(), offsets.begin(), offsets.end());
  }
}

std::vector<ResolvedBreakpoint> BreakpointTable::SetFunctions(const std::vector<std::string>& names) {
  std::vector<ResolvedBreakpoint> out;
  labelHits_.clear();
  for (const std::string& name : names) {
    ResolvedBreakpoint r;
    size_t colon = name.rfind(':');
    // Text before the last colon is the script; without a colon the script stays empty and the
    // request is unverified.
    std::string script = colon == std::string::npos ? std::string() : UpperName(name.substr(0, colon));
    std::string label = colon == std::string::npos ? name : name.substr(colon + 1);
    if (!script.empty() && script.find('.') == std::string::npos) script += ".SNR";
    char* end = nullptr;
    int64_t n = -1;
    if (label.size() > 1 && label[0] == '#') {
      unsigned long v = std::strtoul(label.c_str() + 1, &end, 10);
      // "#N" needs only decimal digits and a value up to 0xFFFF; "#12a" or "#70000" leaves n at
      // -1.
      if (!*end && v <= 0xFFFF) n = static_cast<int64_t>(v);
    } else if (auto it = maps_.find(script); it != maps_.end()) {
      // A name is looked up only in the map of the given script, and a negative result counts as
      // unresolved.
      n = it->second.LabelNumber(label);
    }
    if (script.empty() || n < 0) {
      r.message =
          "write SCRIPT:LABEL with a label name from the script's line map, or SCRIPT:#N for label number N";
    } else {
      r.verified = true;
      labelHits_.push_back({script, static_cast<uint32_t>(n)});
    }
    out.push_back(r);
  }
  return out;
}

bool BreakpointTable::Hit(const CScript& s, const std::string& script, uint32_t offset) const {
  // Returns early when nothing is set, before the name is upper-cased.
  if (lineHits_.empty() && labelHits_.empty()) return false;
  const std::string key = UpperName(script);
  if (auto it = lineHits_.find(key); it != lineHits_.end())
    if (std::find(it->second.begin(), it->second.end(), offset) != it->second.end()) return true;
  for (const Label& l : labelHits_)
    if (l.script == key && s.LabelOffset(l.number) == int64_t{offset}) return true;
  return false;
}

int BreakpointTable::LineOf(const std::string& script, uint32_t offset) const {
  auto it = maps_.find(UpperName(script));
  return it == maps_.end() ? 0 : it->second.LineAt(offset);
}

std::string BreakpointTable::LabelName(const std::string& script, uint32_t number) const {
  auto it = maps_.find(UpperName(script));
  if (it != maps_.end())
    for (const velka::LabelName& l : it->second.labels)
      if (l.number == number) return l.name;
  return {};
}

std::string BreakpointTable::SourceOf(const std::string& script) const {
  auto it = maps_.find(UpperName(script));
  return it == maps_.end() ? std::string() : it->second.source;
}

}  // namespace velka
