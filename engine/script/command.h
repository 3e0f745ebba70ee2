#pragma once
// The interpreter's handler per opcode: filled from the command table's rows
// for the running program; tests may replace single handlers.
#include <array>
#include <cstdint>

#include "engine/script/command_table.h"

namespace velka {

class CommandHandlers {
 public:
  static constexpr uint16_t kOpcodeCount = 0x1000;  // groups 0x00 to 0x0F

  // False (and nothing set) for an opcode outside groups 0x00 to 0x0F.
  bool Set(uint16_t opcode, CommandHandler h) {
    if (opcode >= kOpcodeCount) return false;
    table_[opcode] = h;
    return true;
  }
  CommandHandler Get(uint16_t opcode) const { return opcode < kOpcodeCount ? table_[opcode] : nullptr; }

 private:
  std::array<CommandHandler, kOpcodeCount> table_{};
};

}  // namespace velka
