// Group 00: flow control. Jumps, calls and returns within and between
// scripts, computed jumps, the timed and transition waits, run-on and help.
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/engine.h"
#include "engine/script/command_table.h"
#include "engine/script/script.h"
#include "platform/messages.h"

namespace velka {
namespace {

// 0000 —
bool End(Engine&, CScript& s) {
  // End only raises the stop state. Every handler here tests stop() after reading its operands and
  // changes nothing once it is set.
  s.SetStop();
  return true;
}

// 0001 file name (".SNR")
bool JumpFile(Engine&, CScript& s) {
  std::string name = s.ReadFileName();
  if (s.stop()) return true;
  // A nonzero loader result r becomes the low byte of the error, listed in the table as
  // 0x01000100|r with r from 1 to 6. On success this handler returns false, where the commands
  // that stay in the current script return true.
  int r = s.Load(name);
  if (r != 0) return s.CommandErrorHere(static_cast<uint32_t>(r));
  return false;
}

// 0002 file name (".SNR")
bool CallFile(Engine&, CScript& s) {
  std::string name = s.ReadFileName();
  if (s.stop()) return true;
  // The frame is pushed before the load, while the current script is still the caller. A full
  // stack (16 frames per the table) reports code 0 and loads nothing.
  if (!s.PushFrame()) return s.CommandErrorHere(0);
  int r = s.Load(name);
  if (r != 0) return s.CommandErrorHere(static_cast<uint32_t>(r));
  return false;
}

// 0003 —
bool ClearStack(Engine&, CScript& s) {
  s.ClearCallStack();
  return true;
}

// 0004 label
bool Jump(Engine&, CScript& s) {
  uint16_t label = s.ReadU16();
  if (s.stop()) return true;
  return s.JumpToLabel(label);
}

// 0005 label
bool Call(Engine&, CScript& s) {
  uint16_t label = s.ReadU16();
  if (s.stop()) return true;
  // As in CallFile, the frame is pushed before the jump so it records the place after this
  // command. A full stack gives code 0 and no jump.
  if (!s.PushFrame()) return s.CommandErrorHere(0);
  return s.JumpToLabel(label);
}

// 0006 —
bool Return(Engine&, CScript& s) { return s.PopFrame(); }

// 0007 value index, value count, count × label
bool JumpTable(Engine&, CScript& s) {
  int32_t index = s.ReadValue();
  int32_t count = s.ReadValue();
  // An index outside 0 to count-1 takes no jump and returns true; for example index 3 with count
  // 3, or index -1.
  if (s.stop() || index < 0 || index >= count) return true;
  // Each label is a two-byte u16, so index 2 skips 4 bytes and lands on the third label.
  if (!s.SkipOperands(2 * static_cast<size_t>(index))) return true;
  uint16_t label = s.ReadU16();
  if (s.stop()) return true;
  return s.JumpToLabel(label);
}

// 0008 value index, value count, count × label
bool CallTable(Engine&, CScript& s) {
  int32_t index = s.ReadValue();
  int32_t count = s.ReadValue();
  if (s.stop() || index < 0 || index >= count) return true;
  if (!s.SkipOperands(2 * static_cast<size_t>(index))) return true;
  // Worked through for index 1 and count 3: skip 2 bytes (label 0), read label 1, then skip 2 × (3
  // − 1 − 1) = 2 bytes (label 2). The frame pushed next therefore returns past the whole list.
  uint16_t label = s.ReadU16();
  // The return point is after the whole table.
  if (!s.SkipOperands(2 * (static_cast<size_t>(count) - static_cast<size_t>(index) - 1))) return true;
  if (!s.PushFrame()) return s.CommandErrorHere(0);
  return s.JumpToLabel(label);
}

// 0009 —
bool StartAll(Engine& e, CScript&) {
  // Starts the fades and moves prepared by the layer commands together with the music fade, so
  // they run in step; waitall (000A) then waits on them.
  e.windows.StartAll();
  e.music.StartFade();
  return true;
}

// 000A —
bool WaitAll(Engine&, CScript& s) {
  // Only the wait state is set and the handler returns at once; waitall takes no operands.
  s.SetWaitState(WaitState::kTransitions);
  return true;
}

// 000B value ms
bool SetTimer(Engine&, CScript& s) {
  int32_t ms = s.ReadValue();
  // The timer is only started here. waittimer (000C) is what waits on it, so other commands can
  // run in between.
  if (!s.stop()) s.waitTimer = ms;
  return true;
}

// 000C —
bool WaitTimer(Engine&, CScript& s) {
  s.SetWaitState(WaitState::kTimer);
  return true;
}

// 000D string
bool HelpFile(Engine& e, CScript& s) {
  std::string name = s.ReadString();
  if (s.stop()) return true;
  std::lock_guard lock(e.helpFileLock);  // F1 reads it on the window thread
  // The two parts are concatenated as they are, so any separator between the folder and the name
  // must come from baseDir or from the script's string.
  e.helpFile = e.baseDir + name;
  return true;
}

// 000E —
bool ShowHelp(Engine& e, CScript&) {
  // Only posts UM_SHOWHELP to the host with both parameters 0; nothing is opened by this handler
  // itself.
  e.host.PostMessage(platform::Message{platform::UM_SHOWHELP, 0, 0});
  return true;
}

// 000F value kind, label
bool JumpKind(Engine&, CScript& s) {
  int32_t kind = s.ReadValue();
  // The label is read before the kind is tested, so both operands are consumed whichever way it
  // goes. Kinds other than 0 and 4 fall through.
  uint16_t label = s.ReadU16();
  if (s.stop() || (kind != 0 && kind != 4)) return true;
  return s.JumpToLabel(label);
}

// 0010 value
bool RunOn(Engine&, CScript& s) {
  int32_t v = s.ReadValue();
  // Any nonzero value turns run-on on, and 0 turns it off.
  if (!s.stop()) s.runOn = v != 0;
  return true;
}

// 0011 value string-variable index
bool JumpFileVar(Engine&, CScript& s) {
  int32_t index = s.ReadValue();
  if (s.stop()) return true;
  // The operand is an index into the string variables, not a string in the script.
  std::string name = s.strs.Get(index);
  // The extension is added only when the name has no dot at all: "intro" becomes "intro.SNR",
  // while "intro.snr" is left alone.
  if (name.find('.') == std::string::npos) name += ".SNR";
  int r = s.Load(name);
  if (r != 0) return s.CommandErrorHere(static_cast<uint32_t>(r));
  return false;
}

}  // namespace

std::span<const CommandInfo> Group00Commands() {
  // clang-format off
  static constexpr CommandInfo kRows[] = {
      // opcode mnemonic operands ext programs handler, then names meaning errors
      {0x0000, "end", "", "", kInBoth, End,
       "", "End the scenario; the program closes.",
       ""},
      {0x0001, "jumpfile", "f", ".SNR", kInBoth, JumpFile,
       "script", "Continue at the start of another script.",
       "0x01000100|r the script cannot be loaded (r: loader result 1 to 6)"},
      {0x0002, "callfile", "f", ".SNR", kInBoth, CallFile,
       "script", "Call another script from its start; return comes back after this command.",
       "0x01000200 the call stack is full (16 frames); 0x01000200|r the script cannot be loaded"},
      {0x0003, "clearstack", "", "", kInBoth, ClearStack,
       "", "Forget every return point on the call stack.",
       ""},
      {0x0004, "jump", "l", "", kInBoth, Jump,
       "target", "Jump to a label of this script.",
       ""},
      {0x0005, "call", "l", "", kInBoth, Call,
       "target", "Call a label of this script; return comes back after this command.",
       "0x01000500 the call stack is full"},
      {0x0006, "return", "", "", kInBoth, Return,
       "", "Go back to the return point of the latest call.",
       "0x01000600 no call to return from; 0x01000600|r the caller's script cannot be loaded again; 0x010006FD the return point lies outside that script"},
      {0x0007, "jumptable", "vT", "", kInBoth, JumpTable,
       "index, labels", "Jump to the index-th label of the list; an index outside the list goes on after it.",
       ""},
      {0x0008, "calltable", "vT", "", kInBoth, CallTable,
       "index, labels", "Call the index-th label of the list (returning after the list); an index outside goes on.",
       "0x01000800 the call stack is full"},
      {0x0009, "startall", "", "", kInBoth, StartAll,
       "", "Start the prepared layer fades and moves and the prepared music fade together.",
       ""},
      {0x000A, "waitall", "", "", kInBoth, WaitAll,
       "", "Wait until the layer transitions and the music fade have ended (Escape or a right click finishes them).",
       ""},
      {0x000B, "settimer", "v", "", kInBoth, SetTimer,
       "ms", "Start the wait timer at this many milliseconds.",
       ""},
      {0x000C, "waittimer", "", "", kInBoth, WaitTimer,
       "", "Wait until the wait timer has run out.",
       ""},
      {0x000D, "helpfile", "s", "", kInBoth, HelpFile,
       "file", "Name the help file that F1 opens (a path in the game folder).",
       ""},
      {0x000E, "showhelp", "", "", kInBoth, ShowHelp,
       "", "Open the help file.",
       ""},
      {0x000F, "jumpkind", "vl", "", kInVelka2, JumpKind,
       "kind, target", "Jump to the label when the kind is 0 or 4.",
       ""},
      {0x0010, "runon", "v", "", kInVelka2, RunOn,
       "on", "Run commands on within one frame (nonzero) or one command per step (0).",
       ""},
      {0x0011, "jumpfilevar", "v", "", kInVelka2, JumpFileVar,
       "string", "Continue at the start of the script named by a string variable (\".SNR\" added when it has no dot).",
       "0x01001100|r the script cannot be loaded"},
  };
  // clang-format on
  return kRows;
}

}  // namespace velka
