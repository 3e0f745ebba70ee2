// Command group 0x0A: the save container. Each command decodes its operands
// and calls the save state's operation of the same name; a failure leaves the
// operation's error text and code pending and stops the scenario.
#include <cstdint>
#include <string>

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
  if (e.save.snapshot().empty())
    s.WarnHere("no snapshot", "no snapshot has been taken (save.snapshot), so slot " + std::to_string(slot) +
                                  " is not written");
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
      // opcode mnemonic operands ext programs handler, then names meaning errors
      {0x0A00, "save.declare", "fv", ".SAV", kInBoth, Declare,
       "file, slots", "Name the save container and its slot count, creating it when missing.",
       "0x010A0000 the container cannot be created; 0x010A0001 its header cannot be written"},
      {0x0A01, "save.writesettings", "", "", kInBoth, WriteSettings,
       "", "Store the system settings in the save container.",
       "0x010A0100 to 0x010A0103 the container cannot be written"},
      {0x0A02, "save.readsettings", "", "", kInBoth, ReadSettings,
       "", "Read the system settings back (defaults when none are stored).",
       ""},
      {0x0A03, "save.writepersistent", "vvvv", "", kInBoth, WritePersistent,
       "firstflag, flagcount, firstvar, varcount", "Store flags and variables that outlive one game.",
       "0x010A0300 to 0x010A0305 the container cannot be written"},
      {0x0A04, "save.readpersistent", "", "", kInBoth, ReadPersistent,
       "", "Read the stored flags and variables back.",
       ""},
      {0x0A05, "save.snapshot", "vvv", "", kInBoth, Snapshot,
       "image, width, height", "Take a snapshot of the game with a thumbnail, ready for save.write.",
       "0x010A0500 out of memory"},
      {0x0A06, "save.write", "v", "", kInBoth, WriteSlot,
       "slot", "Write the snapshot into a slot.",
       "0x010A0600 to 0x010A0615 the container cannot be written"},
      {0x0A07, "save.load", "v", "", kInBoth, LoadSlot,
       "slot", "Load a slot and run Load.SNR; an empty slot starts a new game.",
       "0x010A0700 to 0x010A0704 the slot cannot be read; 0x010A0710+r START.SNR cannot be loaded; 0x010A0720+r the saved script cannot be loaded; 0x010A0730+r Load.SNR cannot be loaded"},
      {0x0A08, "save.list", "vvvvvv", "", kInBoth, ListSlots,
       "first, count, image, datebase, textbase, flagbase", "List slots for a save screen: thumbnails, dates, texts and used flags.",
       "0x010A0800 to 0x010A0803 the container cannot be read"},
      {0x0A09, "save.last", "v", "", kInBoth, LastSaved,
       "variable", "Read the number of the slot written last into a variable.",
       ""},
      {0x0A0A, "save.writeread", "", "", kInBoth, WriteReadText,
       "", "Store the read-text table in the save container.",
       "0x010A0A00 to 0x010A0A03 the container cannot be written"},
      {0x0A0B, "save.readread", "", "", kInBoth, ReadReadText,
       "", "Read the read-text table back.",
       ""},
      {0x0A0C, "save.describe", "v", "", kInBoth, Describe,
       "string", "Put the snapshot's date and line of text into string variables string and string + 1.",
       ""},
      {0x0A0D, "save.discard", "", "", kInBoth, Discard,
       "", "Drop the snapshot.",
       ""},
  };
  // clang-format on
  return kRows;
}

}  // namespace velka
