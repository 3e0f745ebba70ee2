/*
 * Carries messages to the window thread: Post and PostQuit queue and wake it, Send blocks until
 * the window thread's Wait or DispatchSent has run the procedure, and Wait returns sent, posted,
 * quit, then wake-up, in that order.
 */
#include "platform/message_queue.h"

#include <chrono>

namespace velka::platform {

void MessageQueue::Post(const Message& m) {
  std::lock_guard g(lock_);
  posted_.push_back(m);
  cv_.notify_all();
}

void MessageQueue::PostQuit(int code) {
  std::lock_guard g(lock_);
  quit_ = code;
  cv_.notify_all();
}

void MessageQueue::Wake() {
  std::lock_guard g(lock_);
  woken_ = true;
  cv_.notify_all();
}

bool MessageQueue::Empty() {
  std::lock_guard g(lock_);
  return posted_.empty() && sent_.empty();
}

intptr_t MessageQueue::Send(const Message& m) {
  if (OnWindowThread()) return proc_ ? proc_(m) : 0;
  // Only this stack record's address is queued; it stays valid because the sender waits until done
  // is set.
  Sent s{m};
  std::unique_lock g(lock_);
  sent_.push_back(&s);
  cv_.notify_all();
  cv_.wait(g, [&] { return s.done; });
  return s.result;
}

bool MessageQueue::DispatchSent() {
  bool any = false;
  std::unique_lock g(lock_);
  while (!sent_.empty()) {
    Sent* s = sent_.front();
    sent_.pop_front();
    // Unlocked so the procedure may post or send itself.
    g.unlock();
    intptr_t r = proc_ ? proc_(s->m) : 0;
    g.lock();
    s->result = r;
    s->done = true;
    cv_.notify_all();
    any = true;
  }
  return any;
}

std::optional<Message> MessageQueue::Wait(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    DispatchSent();
    std::unique_lock g(lock_);
    // Handles sends that arrived after DispatchSent dropped the lock first.
    if (!sent_.empty()) continue;
    if (!posted_.empty()) {
      Message m = posted_.front();
      posted_.pop_front();
      return m;
    }
    // Quit is never cleared, so each later Wait returns WM_QUIT once posts are drained.
    if (quit_) {
      Message m{WM_QUIT, static_cast<uintptr_t>(*quit_), 0};
      return m;
    }
    if (woken_) {
      woken_ = false;
      return std::nullopt;
    }
    auto ready = [&] { return !sent_.empty() || !posted_.empty() || quit_ || woken_; };
    if (timeoutMs < 0) {
      cv_.wait(g, ready);
    } else if (!cv_.wait_until(g, deadline, ready)) {
      return std::nullopt;
    }
  }
}

}  // namespace velka::platform
