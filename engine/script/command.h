#pragma once
// How command groups plug into the interpreter. Each group's source file
// defines a RegisterGroupXX function that installs its handlers by opcode;
// the interpreter dispatches through the installed handlers and the command
// table (engine/script/command_table.h) describes every command's operands.
#include <array>
#include <cstdint>

namespace velka {

class Engine;
class CScript;

// A command handler. Operands are read in order through the CScript operand
// readers. Returns true to go on with the next instruction (operands not read
// are skipped), false when it has set the instruction pointer itself.
using CommandHandler = bool (*)(Engine& e, CScript& s);

class CommandHandlers {
 public:
  void Set(uint16_t opcode, CommandHandler h) { table_[opcode & 0xFFF] = h; }
  CommandHandler Get(uint16_t opcode) const {
    return opcode < 0x1000 ? table_[opcode] : nullptr;
  }

 private:
  std::array<CommandHandler, 0x1000> table_{};  // groups 0x00 to 0x0F
};

}  // namespace velka
