#pragma once
// The command reference for people who write scripts, made from the command
// table's rows: `velka commands` prints it and docs/commands.md is its
// Markdown form.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/profile.h"
#include "engine/script/command_table.h"

namespace velka::snrasm {

// The name of an operand kind ("value", "label", ...).
const char* KindName(char kind);
// "velka2, velkasys" or the one program that has the command.
std::string ProgramsText(const CommandInfo& c);
// "velka2" / "velkasys" to a program; nullopt for anything else.
std::optional<Program> ProgramNamed(std::string_view name);
// The row's error entries, then the codes every command of its kind shares.
std::vector<std::string> ErrorEntries(const CommandInfo& c);
// One line of scenario language using the command (operands by their names'
// typical values); it assembles with the labels "next", "first" and "second"
// defined.
std::string Example(const CommandInfo& c);

// A mnemonic (any case) or a four-digit hexadecimal opcode ("0201").
const CommandInfo* FindByNameOrOpcode(std::string_view text);
// The mnemonics nearest to `text` by edit distance (at most three; none when
// nothing is near).
std::vector<std::string_view> NearestMnemonics(std::string_view text);

struct CommandFilter {
  int group = -1;                  // -1: every group
  std::optional<Program> program;  // nullopt: both
  std::string word;                // in the mnemonic or the meaning, any case
};
std::vector<const CommandInfo*> FilterCommands(const CommandFilter& f);

// One line a command: opcode, mnemonic, programs and meaning.
std::string ListLine(const CommandInfo& c);
// Everything about one command, several lines.
std::string Describe(const CommandInfo& c);
// The whole reference as Markdown (docs/commands.md).
std::string Markdown();

}  // namespace velka::snrasm
