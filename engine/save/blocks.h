#pragma once
// The three blocks of the save container that belong to no slot: their bytes
// made from the running game and handed back to it.
#include <cstdint>
#include <span>
#include <vector>

namespace velka {

class Engine;

// --- settings (settings_block.cpp): 64 integers, k < 37 system setting k ---
std::vector<uint8_t> MakeSettingsBlock(Engine& e);
// Hands each stored value to its owner as the setting is written.
void ApplySettingsBlock(Engine& e, std::span<const uint8_t> block);
// Every setting takes its value for a game with no stored settings.
void ApplyDefaultSettings(Engine& e);

// --- persistent flags and variables (persistent_block.cpp): first flag F,
//     flag count NF, first variable V, variable count NV, the flags as a bit
//     array (least significant bit first), then the variables ---
// Negative counts store no values. Empty when the block would not fit memory.
std::vector<uint8_t> MakePersistentBlock(const Engine& e, int32_t firstFlag, int32_t flagCount,
                                         int32_t firstVariable, int32_t variableCount);
// Applies the stored ranges (a block the container has checked whole).
void ApplyPersistentBlock(Engine& e, std::span<const uint8_t> block);

// --- read-text table (read_text_block.cpp) ---
// Velka2: row count R, byte count R x 128, the rows; VelkaSys: the byte count
// L, then the table's L bytes (one per row).
std::vector<uint8_t> MakeReadTextBlock(const Engine& e);
// Velka2 re-creates the table with the stored rows (at most kMaxReadRows),
// rows the block does not hold left zero; VelkaSys fills at most the bytes
// its table has and never resizes it. False when the table was left as it
// was (a damaged block).
bool ApplyReadTextBlock(Engine& e, std::span<const uint8_t> block);
// The most rows a stored read-text table may have: command 0909's row count
// is 16-bit.
constexpr int32_t kMaxReadRows = 0xFFFF;

}  // namespace velka
