#pragma once
// CInput: the snapshot of keyboard, mouse buttons, cursor and wheel that the
// game thread takes at the start of every frame and between interpreter steps.
#include <array>
#include <atomic>
#include <cstdint>

#include "platform/host.h"

namespace velka {

class Engine;

class CInput {
 public:
  explicit CInput(Engine& e) : e_(e) {}

  // Game thread: takes a new snapshot (frozen while the program is in the
  // background or minimised).
  void Sample();
  // Window thread: adds wheel notches for the next sample.
  void AddWheel(int32_t notches) { wheelCounter_.fetch_add(notches); }

  // Readings of the last sample.
  uint16_t KeyState(int vk) const { return keyState_[vk & 0xFF]; }
  bool Pressed(int vk) const { return (keyState_[vk & 0xFF] & 0x0001) != 0; }
  bool Down(int vk) const { return (keyState_[vk & 0xFF] & 0x8000) != 0; }
  platform::Point Cursor() const { return cursor_; }
  int32_t Wheel() const { return wheel_; }

 private:
  Engine& e_;
  std::array<uint16_t, 256> keyState_{};
  platform::Point cursor_;
  int32_t wheel_ = 0;
  std::atomic<int32_t> wheelCounter_{0};
};

// Wheel notches of one WM_MOUSEWHEEL delta: delta / 120 toward zero, but at
// least one notch in the direction of any nonzero delta.
int32_t WheelNotches(int16_t delta);

}  // namespace velka
