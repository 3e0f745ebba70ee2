#pragma once
// The command table: every scenario command of every group, with its
// mnemonic, its operands in order and the programs that have it. The
// interpreter's dispatch, the assembler and the disassembler all read this one
// table.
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
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/core/profile.h"

namespace velka {

enum ProgramMask : uint8_t {
  kInVelka2 = 1,
  kInVelkaSys = 2,
  kInBoth = kInVelka2 | kInVelkaSys,
};

struct CommandInfo {
  uint16_t opcode;
  const char* mnemonic;
  const char* operands;  // operand kinds, see above
  const char* ext;       // default extension of the file-name operand, or ""
  uint8_t programs;      // ProgramMask
};

// All commands, sorted by opcode.
std::span<const CommandInfo> AllCommands();
// The command with this opcode, or nullptr (in neither program).
const CommandInfo* FindCommand(uint16_t opcode);
// The command with this mnemonic (ASCII case-insensitive), or nullptr.
const CommandInfo* FindMnemonic(std::string_view mnemonic);
bool HasCommand(const CommandInfo& c, Program p);

}  // namespace velka
