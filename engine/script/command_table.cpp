/*
 * Builds one sorted table from every group's command rows on the first lookup. It answers lookups
 * by opcode with a binary search and by mnemonic with a linear scan. The remaining functions split
 * a row's ", "-separated operand names and test a row's program bits.
 */
#include "engine/script/command_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace velka {
namespace {

// Rows of commands whose handlers are still to be written (none today).
constexpr std::span<const CommandInfo> kUnbuilt{};

// Every group's rows, merged and sorted once.
const std::vector<CommandInfo>& Table() {
  // A function-local static, built once on first call; C++ makes that initialisation thread-safe.
  static const std::vector<CommandInfo> table = [] {
    std::vector<CommandInfo> t;
    for (auto rows :
         {Group00Commands(), Group01Commands(), Group02Commands(), FontCommands(), Group03Commands(),
          Group04Commands(), SettingsCommands(), Group05Commands(), Group06Commands(), Group07Commands(),
          Group08Commands(), Group09Commands(), Group0ACommands(), Group0BCommands(), Group0CCommands(),
          Group0DCommands(), Group0ECommands(), Group0FCommands(), UnbuiltCommands()})
      t.insert(t.end(), rows.begin(), rows.end());
    std::sort(t.begin(), t.end(),
              [](const CommandInfo& a, const CommandInfo& b) { return a.opcode < b.opcode; });
    // After sorting, equal opcodes are adjacent, so one pass finds any duplicate, which ends the
    // program at first use.
    for (size_t i = 1; i < t.size(); ++i) {
      if (t[i - 1].opcode == t[i].opcode) {
        std::fprintf(stderr, "command table: opcode %04X has two rows\n", t[i].opcode);
        std::abort();
      }
    }
    return t;
  }();
  return table;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::span<const CommandInfo> UnbuiltCommands() { return kUnbuilt; }

std::span<const CommandInfo> AllCommands() { return Table(); }

const CommandInfo* FindCommand(uint16_t opcode) {
  const std::vector<CommandInfo>& t = Table();
  auto it = std::lower_bound(t.begin(), t.end(), opcode,
                             [](const CommandInfo& c, uint16_t op) { return c.opcode < op; });
  // lower_bound gives the first row not below the opcode; that row counts only when its opcode is
  // equal.
  return it != t.end() && it->opcode == opcode ? &*it : nullptr;
}

const CommandInfo* FindMnemonic(std::string_view m) {
  for (const CommandInfo& c : Table()) {
    std::string_view n = c.mnemonic;
    if (n.size() != m.size()) continue;
    bool same = true;
    // Only the query is lowered, so it is compared with the row's mnemonic as stored: "Jump"
    // matches a row "jump".
    for (size_t i = 0; i < n.size() && same; ++i) same = Lower(m[i]) == n[i];
    if (same) return &c;
  }
  return nullptr;
}

std::vector<std::string_view> SplitList(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> out;
  // Example: "a, b" with ", " gives {"a", "b"}. Empty text gives no parts, a trailing separator
  // adds no empty part, and two separators in a row give one empty part.
  while (!text.empty()) {
    size_t at = text.find(separator);
    out.push_back(text.substr(0, at));
    text = at == std::string_view::npos ? std::string_view() : text.substr(at + separator.size());
  }
  return out;
}

std::vector<std::string_view> OperandNames(const CommandInfo& c) { return SplitList(c.names, ", "); }

bool HasCommand(const CommandInfo& c, Program p) {
  // Program::Velka2 tests the kInVelka2 bit; any other program tests kInVelkaSys.
  return (c.programs & (p == Program::Velka2 ? kInVelka2 : kInVelkaSys)) != 0;
}

}  // namespace velka
