#pragma once
// ScriptDebugHook: what the interpreter asks before an instruction while a
// debugger is attached. The interpreter tests one relaxed atomic flag per
// instruction; only while it is set (a breakpoint, a step, a pause or the end
// of the session is pending) does it call BeforeInstruction, and then every
// instruction goes through the handler path so that none is passed over.
#include <atomic>
#include <cstdint>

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

 protected:
  void SetArmed(bool armed) { armed_.store(armed, std::memory_order_relaxed); }

 private:
  std::atomic<bool> armed_{false};
};

}  // namespace velka
