// Command group 0x0A: the save container. Each command decodes its operands
// and calls the save state's operation of the same name; a failure leaves the
// operation's error text and code pending and stops the scenario.
#include <cstdint>

#include "engine/engine.h"
#include "engine/script/command_table.h"
#include "engine/script/script.h"

namespace velka {
namespace {

bool Report(CScript& s, const SaveError& err) {
  if (err) s.CommandError(err.code, err.textId);
  return true;
}

// 0A00 file name, value slot count.
bool Declare(Engine& e, CScript& s) {
  const std::string name = s.ReadFileName();
  const int32_t slots = s.ReadValue();
  if (s.stop()) return true;
  return Report(s, e.save.DeclareContainer(name, slots));
}

bool WriteSettings(Engine& e, CScript& s) { return Report(s, e.save.WriteSettings()); }

bool ReadSettings(Engine& e, CScript&) {
  e.save.ReadSettings();
  return true;
}

// 0A03 values first flag, flag count, first variable, variable count.
bool WritePersistent(Engine& e, CScript& s) {
  const int32_t firstFlag = s.ReadValue();
  const int32_t flagCount = s.ReadValue();
  const int32_t firstVariable = s.ReadValue();
  const int32_t variableCount = s.ReadValue();
  if (s.stop()) return true;
  return Report(s, e.save.WritePersistent(firstFlag, flagCount, firstVariable, variableCount));
}

bool ReadPersistent(Engine& e, CScript&) {
  e.save.ReadPersistent();
  return true;
}

// 0A05 values image, width, height.
bool Snapshot(Engine& e, CScript& s) {
  const int32_t image = s.ReadValue();
  const int32_t w = s.ReadValue();
  const int32_t h = s.ReadValue();
  if (s.stop()) return true;
  return Report(s, e.save.TakeSnapshot(image, w, h));
}

// 0A06 value slot.
bool WriteSlot(Engine& e, CScript& s) {
  const int32_t slot = s.ReadValue();
  if (s.stop()) return true;
  return Report(s, e.save.WriteSlot(slot));
}

// 0A07 value slot: the saved game (then "Load.SNR") or a new game continues
// from the place the load set.
bool LoadSlot(Engine& e, CScript& s) {
  const int32_t slot = s.ReadValue();
  if (s.stop()) return true;
  const SaveError err = e.save.LoadSlot(slot);
  if (err) return Report(s, err);
  return false;
}

// 0A08 values first slot, count, image, date-string base, text-string base, flag base.
bool ListSlots(Engine& e, CScript& s) {
  int32_t v[6];
  for (int32_t& x : v) x = s.ReadValue();
  if (s.stop()) return true;
  return Report(s, e.save.ListSlots(v[0], v[1], v[2], v[3], v[4], v[5]));
}

// 0A09 value variable (its index).
bool LastSaved(Engine& e, CScript& s) {
  const int32_t var = s.ReadValue();
  if (s.stop()) return true;
  e.save.LastSavedSlot(var);
  return true;
}

bool WriteReadText(Engine& e, CScript& s) { return Report(s, e.save.WriteReadText()); }

bool ReadReadText(Engine& e, CScript&) {
  e.save.ReadReadText();
  return true;
}

// 0A0C value string-variable index.
bool Describe(Engine& e, CScript& s) {
  const int32_t index = s.ReadValue();
  if (s.stop()) return true;
  e.save.DescribeSnapshot(index);
  return true;
}

bool Discard(Engine& e, CScript&) {
  e.save.DiscardSnapshot();
  return true;
}

}  // namespace

std::span<const CommandInfo> Group0ACommands() {
  // clang-format off
  static constexpr CommandInfo kRows[] = {
      // opcode mnemonic operands ext programs handler
      {0x0A00, "save.declare", "fv", ".SAV", kInBoth, Declare},
      {0x0A01, "save.writesettings", "", "", kInBoth, WriteSettings},
      {0x0A02, "save.readsettings", "", "", kInBoth, ReadSettings},
      {0x0A03, "save.writepersistent", "vvvv", "", kInBoth, WritePersistent},
      {0x0A04, "save.readpersistent", "", "", kInBoth, ReadPersistent},
      {0x0A05, "save.snapshot", "vvv", "", kInBoth, Snapshot},
      {0x0A06, "save.write", "v", "", kInBoth, WriteSlot},
      {0x0A07, "save.load", "v", "", kInBoth, LoadSlot},
      {0x0A08, "save.list", "vvvvvv", "", kInBoth, ListSlots},
      {0x0A09, "save.last", "v", "", kInBoth, LastSaved},
      {0x0A0A, "save.writeread", "", "", kInBoth, WriteReadText},
      {0x0A0B, "save.readread", "", "", kInBoth, ReadReadText},
      {0x0A0C, "save.describe", "v", "", kInBoth, Describe},
      {0x0A0D, "save.discard", "", "", kInBoth, Discard},
  };
  // clang-format on
  return kRows;
}

}  // namespace velka
