#pragma once
// The window thread's message queue: posted messages, messages sent from other
// threads (the sender waits until the window procedure has handled them), and
// the quit message.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/host.h"

namespace velka::platform {

class MessageQueue {
 public:
  void SetWindowThread(std::thread::id id) { windowThread_ = id; }
  bool OnWindowThread() const { return std::this_thread::get_id() == windowThread_; }
  void SetProc(WindowProc proc) { proc_ = std::move(proc); }

  void Post(const Message& m);
  void PostQuit(int code);
  // Blocks the sender until the window thread has handled the message; on the
  // window thread the procedure runs at once.
  intptr_t Send(const Message& m);
  // Window thread: handles every pending sent message; true if any was handled.
  bool DispatchSent();
  // Window thread: waits up to `timeoutMs` (or for ever when negative) for a
  // posted message, handling sent ones meanwhile. nullopt on timeout.
  std::optional<Message> Wait(int timeoutMs);
  // Wakes a waiting window thread without a message (for translated events).
  void Wake();
  bool Empty();

 private:
  struct Sent {
    Message m;
    intptr_t result = 0;
    bool done = false;
  };
  std::mutex lock_;
  std::condition_variable cv_;
  std::deque<Message> posted_;
  std::deque<Sent*> sent_;
  std::optional<int> quit_;
  bool woken_ = false;
  std::thread::id windowThread_;
  WindowProc proc_;
};

}  // namespace velka::platform
