#pragma once
// ScriptDebugHook: what the interpreter asks before an instruction while a
// debugger is attached. The interpreter tests one relaxed atomic flag per
// instruction; only while it is set (a breakpoint, a step, a pause or the end
// of the session is pending) does it call BeforeInstruction, and then every
// instruction goes through the handler path so that none is passed over.
#include <atomic>
#include <cstdint>
#include <string_view>

namespace velka {

class CScript;

class ScriptDebugHook {
 public:
  virtual ~ScriptDebugHook() = default;
  bool Armed() const { return armed_.load(std::memory_order_relaxed); }
  // Game thread, before the instruction at `offset` of the current script
  // runs. May block while the debugger holds the scenario. True when the
  // scenario must end (the session is over).
  virtual bool BeforeInstruction(CScript& s, uint32_t offset) = 0;
  // Game thread, before an error box (text in CP932, its code) is shown or
  // left for the end; may block like BeforeInstruction.
  virtual void BeforeErrorBox(CScript& s, std::string_view text, uint32_t code) = 0;

 protected:
  void SetArmed(bool armed) { armed_.store(armed, std::memory_order_relaxed); }

 private:
  std::atomic<bool> armed_{false};
};

}  // namespace velka
