#include "engine/shell/input.h"

#include "engine/engine.h"

namespace velka {

void CInput::Sample() {
  platform::IHost& host = e_.host;
  if (host.IsIconic() || !host.IsForeground()) return;
  // The host reports the cursor in game pixels: client coordinates in a
  // window, screen coordinates (the same picture) in full screen.
  cursor_ = host.CursorPos();
  wheel_ = wheelCounter_.exchange(0);
  for (int k = 0; k < 256; ++k) keyState_[k] = host.GetAsyncKeyState(k);
  if (cursor_.x < 0 || cursor_.x >= platform::kScreenWidth || cursor_.y < 0 ||
      cursor_.y >= platform::kScreenHeight) {
    keyState_[platform::vk::kLButton] = 0;
    keyState_[platform::vk::kRButton] = 0;
    keyState_[platform::vk::kMButton] = 0;
  }
}

int32_t WheelNotches(int16_t delta) {
  int32_t notches = delta / 120;
  if (notches == 0 && delta > 0) return 1;
  if (notches == 0 && delta < 0) return -1;
  return notches;
}

}  // namespace velka
