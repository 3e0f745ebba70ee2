#pragma once
// A short notice in the window's title, outside the game's picture (such as
// "Screenshot saved: NAME"): shown for two seconds, then the title the window
// had comes back.
#include <cstdint>
#include <string>

namespace velka::platform {

class TitleNotice {
 public:
  static constexpr uint32_t kShowMs = 2000;

  // A notice goes up at `nowMs` (a millisecond clock) over the window's
  // `title`, which comes back later; a notice put up over another one keeps
  // the title that one covered, and the two seconds start again.
  void Show(const std::string& title, uint32_t nowMs);
  // The title to restore when the notice has been up for its time at
  // `nowMs`; then the notice is gone. False while it stays or when none is up.
  bool Expired(uint32_t nowMs, std::string& title);
  bool Up() const { return up_; }

 private:
  bool up_ = false;
  uint32_t since_ = 0;
  std::string title_;
};

}  // namespace velka::platform
