#pragma once
// The debugger's breakpoints and the line maps it reads them through.
//
// Line breakpoints name lines of .vsc sources; the maps in SNRMAP/ beside the
// scenario archive say which instruction each line became, and a line without
// one moves to the next line that has one. Function breakpoints name a label
// as "SCRIPT:#N" (label number N of SCRIPT, ".SNR" when no extension is
// given), which also works for scripts without maps, or as "SCRIPT:NAME" with
// a label name the script's map records.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/script/line_map.h"

namespace velka {

class CScript;

// How a breakpoint request was resolved (the DAP Breakpoint's fields).
struct ResolvedBreakpoint {
  bool verified = false;
  int line = 0;  // the line it stops at, 0 for a function breakpoint
  std::string message;
};

class BreakpointTable {
 public:
  // Reads every NAME.map of `folder` as the map of NAME.SNR (damaged maps are left out).
  void LoadMaps(const std::filesystem::path& folder);
  // Replaces the line breakpoints of one source file (by its file name).
  std::vector<ResolvedBreakpoint> SetLines(const std::string& sourceName, const std::vector<int>& lines);
  // Replaces every function breakpoint.
  std::vector<ResolvedBreakpoint> SetFunctions(const std::vector<std::string>& names);
  bool Any() const { return !lineHits_.empty() || !labelHits_.empty(); }
  // True when a breakpoint is on the instruction at `offset` of `script`
  // (the current script of `s`, whose label table the label breakpoints use).
  bool Hit(const CScript& s, const std::string& script, uint32_t offset) const;
  // The source line of an instruction, 0 without a map.
  int LineOf(const std::string& script, uint32_t offset) const;
  // The name of label `number` of a script, "" when its map has none.
  std::string LabelName(const std::string& script, uint32_t number) const;
  // The source file name of a script, "" without a map.
  std::string SourceOf(const std::string& script) const;

 private:
  struct Label {
    std::string script;
    uint32_t number = 0;
  };
  std::map<std::string, LineMap> maps_;                    // by script name, upper case
  std::map<std::string, std::vector<uint32_t>> bySource_;  // source name -> offsets of its breakpoints
  std::map<std::string, std::vector<uint32_t>> lineHits_;  // script (upper case) -> offsets
  std::vector<Label> labelHits_;
  void RebuildLineHits();
};

// Upper case ASCII: script names are matched without regard to case.
std::string UpperName(std::string name);

}  // namespace velka
