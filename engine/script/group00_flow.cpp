// Group 00: flow control. Jumps, calls and returns within and between
// scripts, computed jumps, the timed and transition waits, run-on and help.
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/engine.h"
#include "engine/script/command.h"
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
  std::string name = s.ReadFileName(".SNR");
  if (s.stop()) return true;
  int r = s.Load(name);
  if (r != 0) return s.CommandError(0x01000100u | static_cast<uint32_t>(r));
  return false;
}

// 0002 file name (".SNR")
bool CallFile(Engine&, CScript& s) {
  std::string name = s.ReadFileName(".SNR");
  if (s.stop()) return true;
  if (!s.PushFrame()) return s.CommandError(0x01000200u);
  int r = s.Load(name);
  if (r != 0) return s.CommandError(0x01000200u | static_cast<uint32_t>(r));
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
  if (!s.PushFrame()) return s.CommandError(0x01000500u);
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
  if (!s.PushFrame()) return s.CommandError(0x01000800u);
  return s.JumpToLabel(label);
}

// 0009 —
bool StartAll(Engine&, CScript& s) {
  if (s.hooks.startLayers) s.hooks.startLayers();
  if (s.hooks.startMusicFade) s.hooks.startMusicFade();
  return true;
}

// 000A —
bool WaitAll(Engine&, CScript& s) {
  s.SetWaitState(2);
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
  s.SetWaitState(3);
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
  if (r != 0) return s.CommandError(0x01001100u | static_cast<uint32_t>(r));
  return false;
}

}  // namespace

void RegisterGroup00(CommandHandlers& h, const Profile&) {
  h.Set(0x0000, End);
  h.Set(0x0001, JumpFile);
  h.Set(0x0002, CallFile);
  h.Set(0x0003, ClearStack);
  h.Set(0x0004, Jump);
  h.Set(0x0005, Call);
  h.Set(0x0006, Return);
  h.Set(0x0007, JumpTable);
  h.Set(0x0008, CallTable);
  h.Set(0x0009, StartAll);
  h.Set(0x000A, WaitAll);
  h.Set(0x000B, SetTimer);
  h.Set(0x000C, WaitTimer);
  h.Set(0x000D, HelpFile);
  h.Set(0x000E, ShowHelp);
  h.Set(0x000F, JumpKind);
  h.Set(0x0010, RunOn);
  h.Set(0x0011, JumpFileVar);
}

}  // namespace velka
