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
  s.SetStop();
  return true;
}

// 0001 file name (".SNR")
bool JumpFile(Engine&, CScript& s) {
  std::string name = s.ReadFileName();
  if (s.stop()) return true;
  int r = s.Load(name);
  if (r != 0) return s.CommandErrorHere(static_cast<uint32_t>(r));
  return false;
}

// 0002 file name (".SNR")
bool CallFile(Engine&, CScript& s) {
  std::string name = s.ReadFileName();
  if (s.stop()) return true;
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
  if (!s.PushFrame()) return s.CommandErrorHere(0);
  return s.JumpToLabel(label);
}

// 0006 —
bool Return(Engine&, CScript& s) { return s.PopFrame(); }

// 0007 value index, value count, count × label
bool JumpTable(Engine&, CScript& s) {
  int32_t index = s.ReadValue();
  int32_t count = s.ReadValue();
  if (s.stop() || index < 0 || index >= count) return true;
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
  uint16_t label = s.ReadU16();
  // The return point is after the whole table.
  if (!s.SkipOperands(2 * (static_cast<size_t>(count) - static_cast<size_t>(index) - 1))) return true;
  if (!s.PushFrame()) return s.CommandErrorHere(0);
  return s.JumpToLabel(label);
}

// 0009 —
bool StartAll(Engine& e, CScript&) {
  e.windows.StartAll();
  e.music.StartFade();
  return true;
}

// 000A —
bool WaitAll(Engine&, CScript& s) {
  s.SetWaitState(WaitState::kTransitions);
  return true;
}

// 000B value ms
bool SetTimer(Engine&, CScript& s) {
  int32_t ms = s.ReadValue();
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
  e.helpFile = e.baseDir + name;
  return true;
}

// 000E —
bool ShowHelp(Engine& e, CScript&) {
  e.host.PostMessage(platform::Message{platform::UM_SHOWHELP, 0, 0});
  return true;
}

// 000F value kind, label
bool JumpKind(Engine&, CScript& s) {
  int32_t kind = s.ReadValue();
  uint16_t label = s.ReadU16();
  if (s.stop() || (kind != 0 && kind != 4)) return true;
  return s.JumpToLabel(label);
}

// 0010 value
bool RunOn(Engine&, CScript& s) {
  int32_t v = s.ReadValue();
  if (!s.stop()) s.runOn = v != 0;
  return true;
}

// 0011 value string-variable index
bool JumpFileVar(Engine&, CScript& s) {
  int32_t index = s.ReadValue();
  if (s.stop()) return true;
  std::string name = s.strs.Get(index);
  if (name.find('.') == std::string::npos) name += ".SNR";
  int r = s.Load(name);
  if (r != 0) return s.CommandErrorHere(static_cast<uint32_t>(r));
  return false;
}

}  // namespace

std::span<const CommandInfo> Group00Commands() {
  // clang-format off
  static constexpr CommandInfo kRows[] = {
      // opcode mnemonic operands ext programs handler
      {0x0000, "end", "", "", kInBoth, End},
      {0x0001, "jumpfile", "f", ".SNR", kInBoth, JumpFile},
      {0x0002, "callfile", "f", ".SNR", kInBoth, CallFile},
      {0x0003, "clearstack", "", "", kInBoth, ClearStack},
      {0x0004, "jump", "l", "", kInBoth, Jump},
      {0x0005, "call", "l", "", kInBoth, Call},
      {0x0006, "return", "", "", kInBoth, Return},
      {0x0007, "jumptable", "vT", "", kInBoth, JumpTable},
      {0x0008, "calltable", "vT", "", kInBoth, CallTable},
      {0x0009, "startall", "", "", kInBoth, StartAll},
      {0x000A, "waitall", "", "", kInBoth, WaitAll},
      {0x000B, "settimer", "v", "", kInBoth, SetTimer},
      {0x000C, "waittimer", "", "", kInBoth, WaitTimer},
      {0x000D, "helpfile", "s", "", kInBoth, HelpFile},
      {0x000E, "showhelp", "", "", kInBoth, ShowHelp},
      {0x000F, "jumpkind", "vl", "", kInVelka2, JumpKind},
      {0x0010, "runon", "v", "", kInVelka2, RunOn},
      {0x0011, "jumpfilevar", "v", "", kInVelka2, JumpFileVar},
  };
  // clang-format on
  return kRows;
}

}  // namespace velka
