#pragma once
// The command table: every scenario command of every group, one row each with
// its mnemonic, its operands in order, the default extension of its file-name
// operand, the programs that have it and its handler. The interpreter's
// dispatch and operand-length check, the assembler and the disassembler all
// read these rows.
//
// Each command group's source file keeps its rows beside its handlers
// (GroupXXCommands below); the commands whose handlers are still to be
// written are the table's own rows, dispatched as unsupported commands.
//
// Operand kinds, one character each in `operands`:
//   v  value: a 32-bit word, immediate (bit 31 clear) or integer variable
//   b  byte
//   w  u16 number
//   l  label: u16 label number of the current script
//   s  string: u16 byte count, then the bytes
//   f  file name: 12 zero-padded bytes (default extension in `ext`)
//   T  label table: value count, then count labels (after the index value of 0007/0008)
//   E  expression of 0404: terms (byte operator 0..4, value) up to a byte above 4
//   C  condition of 0407: tests joined by AND, then an action
//   M  message byte code of 0908: u32 number, then codes up to code 0x00
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/profile.h"

namespace velka {

class Engine;
class CScript;

// A command handler. Operands are read in order through the CScript operand
// readers. Returns true to go on with the next instruction (operands not read
// are skipped), false when it has set the instruction pointer itself.
using CommandHandler = bool (*)(Engine& e, CScript& s);

enum ProgramMask : uint8_t {
  kInVelka2 = 1,
  kInVelkaSys = 2,
  kInBoth = kInVelka2 | kInVelkaSys,
};

struct CommandInfo {
  uint16_t opcode;
  const char* mnemonic;
  const char* operands;    // operand kinds, see above
  const char* ext;         // default extension of the file-name operand, or ""
  uint8_t programs;        // ProgramMask
  CommandHandler handler;  // nullptr: still to be built (an unsupported command)
  // For the people who write scripts (velka commands, docs/commands.md, the
  // assembler's messages):
  const char* names;    // the operands' names, ", " between them, one per kind
  const char* meaning;  // what the command does, one line
  // The codes the command itself can report, "; " between entries, each
  // "0xCODE what" ("|r": or'ed with the failing service's result, "+r": plus
  // it, "0xA to 0xB": a range). The malformed-instruction and bad-label codes
  // every command shares are not repeated here.
  const char* errors;
};

// The parts of a list of a row's text, split at each `separator`.
std::vector<std::string_view> SplitList(std::string_view text, std::string_view separator);

// The operand names of a row, in order.
std::vector<std::string_view> OperandNames(const CommandInfo& c);

// Bytes of the operands every instance of a command has: the kinds of fixed
// size, plus the count word of a string and the number before a message.
constexpr size_t FixedOperandBytes(std::string_view kinds) {
  size_t n = 0;
  for (char k : kinds) {
    switch (k) {
      case 'v':
        n += 4;
        break;
      case 'b':
        n += 1;
        break;
      case 'w':
      case 'l':
      case 's':
        n += 2;
        break;
      case 'f':
        n += 12;
        break;
      case 'M':
        n += 4;
        break;
      default:
        break;  // T, E and C: their length depends on their contents
    }
  }
  return n;
}

// All commands, sorted by opcode.
std::span<const CommandInfo> AllCommands();
// The command with this opcode, or nullptr (in neither program).
const CommandInfo* FindCommand(uint16_t opcode);
// The command with this mnemonic (ASCII case-insensitive), or nullptr.
const CommandInfo* FindMnemonic(std::string_view mnemonic);
bool HasCommand(const CommandInfo& c, Program p);

// The rows of each group's source file.
std::span<const CommandInfo> Group00Commands();
std::span<const CommandInfo> Group01Commands();
std::span<const CommandInfo> Group02Commands();
std::span<const CommandInfo> FontCommands();
std::span<const CommandInfo> Group03Commands();
std::span<const CommandInfo> Group04Commands();
std::span<const CommandInfo> SettingsCommands();
std::span<const CommandInfo> Group05Commands();
std::span<const CommandInfo> Group06Commands();
std::span<const CommandInfo> Group07Commands();
std::span<const CommandInfo> Group08Commands();
std::span<const CommandInfo> Group09Commands();
std::span<const CommandInfo> Group0ACommands();
std::span<const CommandInfo> Group0BCommands();
std::span<const CommandInfo> Group0CCommands();
std::span<const CommandInfo> Group0DCommands();
std::span<const CommandInfo> Group0ECommands();
std::span<const CommandInfo> Group0FCommands();
// The rows whose handlers are still to be written.
std::span<const CommandInfo> UnbuiltCommands();

}  // namespace velka
