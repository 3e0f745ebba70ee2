#pragma once
// The key-state table behind GetAsyncKeyState, fed by input events. Reading a
// key returns bit 15 when it is down now and bit 0 when it was pressed since
// the previous reading of that key (a press and release between two readings
// still counts as pressed).
#include <array>
#include <atomic>
#include <cstdint>

namespace velka::platform {

class KeyTable {
 public:
  void KeyDown(int vk) {
    if (vk < 0 || vk > 255) return;
    if (!down_[vk].exchange(true)) pressed_[vk] = true;
  }
  void KeyUp(int vk) {
    if (vk < 0 || vk > 255) return;
    down_[vk] = false;
  }
  void ReleaseAll() {
    for (auto& d : down_) d = false;
  }
  uint16_t Read(int vk) {
    if (vk < 0 || vk > 255) return 0;
    uint16_t v = down_[vk].load(std::memory_order_relaxed) ? 0x8000 : 0;
    // Look before clearing: a sample reads all 256 keys, most of them idle.
    if (pressed_[vk].load(std::memory_order_relaxed) && pressed_[vk].exchange(false)) v |= 0x0001;
    return v;
  }

 private:
  std::array<std::atomic<bool>, 256> down_{};
  std::array<std::atomic<bool>, 256> pressed_{};
};

}  // namespace velka::platform
