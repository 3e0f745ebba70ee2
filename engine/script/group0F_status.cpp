// Command group 0x0F (Velka2): the character-status rules of the second game.
// Equipment slots, the items' bonus values and the derived values all live in
// fixed integer variables.
#include <array>
#include <cstdint>

#include "engine/core/profile.h"
#include "engine/engine.h"
#include "engine/script/command_table.h"
#include "engine/script/script.h"

namespace velka {
namespace {

// Integer variables of the status rules.
enum : int32_t {
  kBase0 = 150,
  kBase1 = 151,
  kDerived5 = 153,
  kBase2 = 154,
  kHand0 = 162,  // hand slots 0 and 1: items 1 to 20
  kHand1 = 163,
  kSlot2 = 164,  // items 1 to 10
  kSlot3 = 165,  // items 1 to 6
  kDerived1 = 166,
  kDerived2 = 167,
  kDerived3 = 168,
  kDerived4 = 169,
  kDerived6 = 170,
  kHand0Bonus = 171,  // four values
  kHand1Bonus = 175,  // four values
  kSlot2Bonus = 179,  // two values
  kHandOwned = 180,   // + item (1 to 20)
  kSlot2Owned = 200,  // + item (1 to 10)
  kSlot3Owned = 110,  // + item (1 to 6)
  kExtra0 = 224,
  kExtra1 = 225,
  kSlot3Bonus = 232,  // two values
};

// Hand items: a1 to a4.
constexpr std::array<std::array<int16_t, 4>, 21> kHandItems{{
    {0, 0, 0, 0},  {2, 0, 0, 0},  {4, 0, 0, 0}, {6, 0, -3, 0},  {8, 0, -4, 0}, {5, 0, 1, 0},   {7, 0, -5, 0},
    {6, 0, 5, 0},  {7, 0, -3, 0}, {8, 0, 3, 0}, {11, 0, -2, 0}, {10, 0, 1, 0}, {14, 0, -7, 0}, {0, 2, 0, 0},
    {0, 4, 0, -1}, {0, 5, 0, 0},  {0, 3, 0, 0}, {0, 7, 0, -2},  {0, 6, 0, -3}, {0, 8, 0, 0},   {0, 10, 0, -4},
}};
// Slot-2 items.
constexpr std::array<std::array<int16_t, 2>, 11> kSlot2Items{{
    {0, 0},
    {2, 0},
    {4, -3},
    {5, -4},
    {6, -7},
    {7, -6},
    {5, 3},
    {6, -3},
    {8, -5},
    {8, -1},
    {10, -7},
}};
// Slot-3 items.
constexpr std::array<std::array<int16_t, 2>, 7> kSlot3Items{{
    {0, 0},
    {0, 0},
    {2, 0},
    {0, 5},
    {0, 0},
    {0, 0},
    {-4, 8},
}};

bool IsTwoHanded(int32_t item) { return item == 4 || item == 10 || item == 12; }

int32_t Wrap(int64_t x) { return IntVars::Wrap32(x); }

// Table rows for item numbers the scripts put in the slots; a number outside
// a table reads as the empty item 0.
template <size_t N, size_t M>
const std::array<int16_t, M>& Row(const std::array<std::array<int16_t, M>, N>& table, int32_t item) {
  return (item >= 0 && static_cast<size_t>(item) < N) ? table[static_cast<size_t>(item)] : table[0];
}

void Recompute(IntVars& v) {
  int64_t b = v.Get(kBase2);
  v.Set(kDerived1, Wrap(int64_t{v.Get(173)} + v.Get(kExtra0) + v.Get(kBase0) + b));
  v.Set(kDerived2, Wrap(4 * b + 5 * int64_t{v.Get(171)} + v.Get(kExtra1)));
  v.Set(kDerived3, Wrap(int64_t{v.Get(177)} + v.Get(kExtra0) + v.Get(kBase0) + b - 4));
  v.Set(kDerived4, Wrap(4 * b + 5 * int64_t{v.Get(175)} + v.Get(kExtra1)));
  v.Set(kDerived5, Wrap(int64_t{v.Get(180)} + v.Get(232) + v.Get(178) + v.Get(174) + v.Get(kBase1) + b));
  v.Set(kDerived6, Wrap(3 * b + v.Get(233) + 5 * int64_t{v.Get(179)} + v.Get(176) + v.Get(172)));
}

void ReloadBonuses(IntVars& v) {
  const auto& hand0 = Row(kHandItems, v.Get(kHand0));
  const auto& hand1 = Row(kHandItems, v.Get(kHand1));
  for (int i = 0; i < 4; ++i) {
    v.Set(kHand0Bonus + i, hand0[static_cast<size_t>(i)]);
    v.Set(kHand1Bonus + i, hand1[static_cast<size_t>(i)]);
  }
  const auto& slot2 = Row(kSlot2Items, v.Get(kSlot2));
  v.Set(kSlot2Bonus, slot2[0]);
  v.Set(kSlot2Bonus + 1, slot2[1]);
  v.Set(kExtra0, 0);
  v.Set(kExtra1, 0);
  const auto& slot3 = Row(kSlot3Items, v.Get(kSlot3));
  v.Set(kSlot3Bonus, slot3[0]);
  v.Set(kSlot3Bonus + 1, slot3[1]);
}

// The status block's variables by offset from the base.
constexpr std::array<int32_t, 22> kBlock{162, 163, 164, 165, 166, 167, 168, 169, 153, 170, 171,
                                         172, 173, 174, 175, 176, 177, 178, 179, 180, 232, 233};

// 0F00 value base: store the status block into var[base..base + 21]. The
// derived values of an empty or non-weapon hand are stored as 0.
bool StatusStore(Engine&, CScript& s) {
  int64_t base = s.ReadValue();
  if (s.stop()) return true;
  IntVars& v = s.ints;
  auto weapon = [&](int32_t var) {
    int32_t item = v.Get(var);
    return item >= 1 && item <= 12;
  };
  std::array<int32_t, 22> block{};
  for (size_t k = 0; k < kBlock.size(); ++k) block[k] = v.Get(kBlock[k]);
  if (!weapon(kHand0)) block[4] = block[5] = 0;
  if (!weapon(kHand1)) block[6] = block[7] = 0;
  for (size_t k = 0; k < block.size(); ++k) v.Set(base + static_cast<int64_t>(k), block[k]);
  return true;
}

// 0F01 value base: load the status block back from var[base..base + 21].
bool StatusLoad(Engine&, CScript& s) {
  int64_t base = s.ReadValue();
  if (s.stop()) return true;
  std::array<int32_t, 22> block{};
  for (size_t k = 0; k < block.size(); ++k) block[k] = s.ints.Get(base + static_cast<int64_t>(k));
  for (size_t k = 0; k < kBlock.size(); ++k) s.ints.Set(kBlock[k], block[k]);
  return true;
}

// 0F02: recompute the derived values.
bool StatusRecompute(Engine&, CScript& s) {
  Recompute(s.ints);
  return true;
}

// 0F03: reload the item bonuses from the tables, then recompute.
bool StatusReload(Engine&, CScript& s) {
  ReloadBonuses(s.ints);
  Recompute(s.ints);
  return true;
}

// 0F04 value slot, value item, value check: equip an item. A nonzero check
// means the item must be owned.
bool StatusEquip(Engine&, CScript& s) {
  int32_t slot = s.ReadValue();
  int32_t item = s.ReadValue();
  int32_t check = s.ReadValue();
  if (s.stop()) return true;
  IntVars& v = s.ints;
  switch (slot) {
    case 2:
      if (!(item >= 1 && item <= 10 && (check == 0 || v.Get(kSlot2Owned + item) >= 1))) item = 0;
      v.Set(kSlot2, item);
      break;
    case 3:
      if (!(item >= 1 && item <= 6 && (check == 0 || v.Get(kSlot3Owned + item) >= 1))) item = 0;
      v.Set(kSlot3, item);
      break;
    case 0:
    case 1: {
      int32_t self = v.Get(kHand0 + slot);
      int32_t other = v.Get(kHand1 - slot);
      // Taking a hand from a two-handed item frees the other hand too.
      if (IsTwoHanded(self) || IsTwoHanded(other)) other = 0;
      if (item < 1 || item > 20) {
        item = 0;
      } else if (check != 0) {
        int32_t owned = v.Get(kHandOwned + item);
        if (owned < 1)
          item = 0;
        else if (IsTwoHanded(item))
          other = item;
        else if (owned == 1 && item == other)
          other = 0;  // a single owned item cannot be in both hands
      } else if (IsTwoHanded(item)) {
        other = item;
      }
      v.Set(kHand0 + slot, item);
      v.Set(kHand1 - slot, other);
      break;
    }
    default:
      break;
  }
  return true;
}

}  // namespace

std::span<const CommandInfo> Group0FCommands() {
  // clang-format off
  static constexpr CommandInfo kRows[] = {
      // opcode mnemonic operands ext programs handler, then names meaning errors
      {0x0F00, "status.store", "v", "", kInVelka2, StatusStore,
       "base", "Store the character status in the 22 variables from base on.",
       ""},
      {0x0F01, "status.load", "v", "", kInVelka2, StatusLoad,
       "base", "Load the character status back from the 22 variables from base on.",
       ""},
      {0x0F02, "status.recompute", "", "", kInVelka2, StatusRecompute,
       "", "Recompute the derived status values.",
       ""},
      {0x0F03, "status.reload", "", "", kInVelka2, StatusReload,
       "", "Reload the equipment bonuses from the item tables, then recompute.",
       ""},
      {0x0F04, "status.equip", "vvv", "", kInVelka2, StatusEquip,
       "slot, item, check", "Equip an item in a slot (check nonzero: only an item owned).",
       ""},
  };
  // clang-format on
  return kRows;
}

}  // namespace velka
