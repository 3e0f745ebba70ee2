#pragma once
// The scenario's pseudo-random numbers (command 0408): the linear congruential
// generator of the C runtime the games were built with, giving 0 to 32767.
// It is seeded once from the clock when the game starts.
#include <cstdint>

namespace velka {

class CScript;
class Engine;

// The integer commands the interpreter also runs from decoded records
// (decoded_code.h) while these are their handlers:
// 0402 value index: var[index] + 1.
bool IntIncrement(Engine&, CScript& s);
// 0404 u16 target, { byte op, value v }..., end byte > 4: var[target] = the expression.
bool IntExpression(Engine&, CScript& s);
// 0407 { value a, byte comparison, value b, byte action }...: tests and an action.
bool IntCondition(Engine&, CScript& s);

class ScenarioRandom {
 public:
  void Seed(uint32_t seed) { state_ = seed; }
  // The next number, 0 to 32767.
  int32_t Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int32_t>((state_ >> 16) & 0x7FFF);
  }

 private:
  uint32_t state_ = 1;
};

// Seeds the engine's scenario generator (the shell calls it once, with the
// clock's milliseconds, before the first script runs).
void SeedRandom(Engine& e, uint32_t seed);

}  // namespace velka
