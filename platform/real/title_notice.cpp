/*
 * Keeps a notice in the window title: Show records the title it covers, and Expired returns that
 * title once two seconds pass.
 */
#include "platform/real/title_notice.h"

namespace velka::platform {

void TitleNotice::Show(const std::string& title, uint32_t nowMs) {
  if (!up_) title_ = title;
  up_ = true;
  since_ = nowMs;
}

bool TitleNotice::Expired(uint32_t nowMs, std::string& title) {
  if (!up_ || nowMs - since_ < kShowMs) return false;  // unsigned: the clock may wrap
  up_ = false;
  title = title_;
  return true;
}

}  // namespace velka::platform
