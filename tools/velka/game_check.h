#pragma once
// The game checker behind `velka check`: reads a game folder through the
// engine's own archives, cipher, list loader, line maps and command table,
// as the program that plays it would, and lists what would fail or go wrong
// when the game runs.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/profile.h"

namespace velka::check {

// One line of the report. `script` is the scenario file (or, for a finding
// about the game as a whole, the archive and member), `offset` the code offset
// of the instruction (-1 for none), `where` its "FILE.vsc:LINE" when the
// script's line map is there, `rule` a short stable word and `text` the rest.
struct Finding {
  std::string script;
  int64_t offset = -1;
  std::string where;
  std::string rule;
  std::string text;  // UTF-8
  // The line as printed: "START.SNR offset 22 (start.vsc:6): label: ...".
  std::string Line() const;
};

struct Report {
  Program program = Program::Velka2;
  std::string programWhy;  // how the program was chosen, for the summary line
  int scripts = 0;
  std::vector<Finding> findings;
  std::vector<Finding> notes;  // things that cannot be checked before the game runs
};

struct Options {
  std::string gameDir;  // native path
  // Which program's rules and key; unset: the one whose key opens every archive, else velka2.
  bool programGiven = false;
  Program program = Program::Velka2;
  std::vector<uint8_t> key;  // a key of the game's own (--key), empty for the built-in ones
};

// Checks the game. False with a message in `error` when the game cannot be
// read at all (no folder, an archive the program could not open, no scenario
// archive or folder).
bool CheckGame(const Options& options, Report& report, std::string& error);

}  // namespace velka::check
