#pragma once
// The scenario assembler: turns scenario-language source (docs/scenario-language.md)
// into the bytes of an SNR file, using the command table for mnemonics and
// operand kinds.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/profile.h"
#include "engine/script/line_map.h"

namespace velka::snrasm {

struct Diagnostic {
  int line = 0;    // 1-based
  int column = 0;  // 1-based, in bytes
  std::string message;
};

struct AssembleOptions {
  // Refuse the commands this program lacks (also set by ".program NAME").
  std::optional<Program> program;
};

struct AssembleResult {
  std::vector<uint8_t> snr;        // the file, when there were no errors
  std::vector<Diagnostic> errors;  // in source order
  std::vector<LineEntry> lines;    // one per instruction, in code order
  std::vector<LabelName> labels;   // the named labels, by number
  bool ok() const { return errors.empty(); }
  // "NAME:LINE:COLUMN: MESSAGE" lines.
  std::string ErrorText(std::string_view sourceName) const;
};

AssembleResult Assemble(std::string_view source, const AssembleOptions& options = {});

}  // namespace velka::snrasm
