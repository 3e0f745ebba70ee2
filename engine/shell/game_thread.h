#pragma once
// CGameThread: the game thread and its frame loop, and the parking hand-over
// with the window thread.
//
// The hand-over: the window thread may touch game state or draw only while the
// loop is parked. `run_` says whether the loop may run; the loop sets `parked_`
// at the top of every frame and waits there until `run_` is set. Both live
// under one mutex, so when the window thread has cleared `run_` and seen
// `parked_`, the loop cannot leave the top of the frame until it is resumed.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace velka {

class Engine;

// Milliseconds from `last` to `now` on a 32-bit clock, at most 100: a longer
// gap (a stall, or a clock that wrapped backwards) counts as 100 ms.
constexpr uint32_t CappedElapsed(uint32_t now, uint32_t last) {
  uint32_t elapsed = now - last;
  return elapsed > 100 ? 100 : elapsed;
}

class CGameThread {
 public:
  explicit CGameThread(Engine& e) : e_(e) {}
  ~CGameThread();
  CGameThread(const CGameThread&) = delete;
  CGameThread& operator=(const CGameThread&) = delete;

  // Creates the hand-over state and starts the thread parked. 0, or 3 when the
  // thread cannot be created.
  int Start();
  // Window thread: park (pause = true) or resume the loop. A resume has the
  // loop refresh the volumes (and restore the device, with checkDevice) at the
  // top of its next frame, before it does anything else.
  void Pause(bool pause, bool checkDevice);
  // Any thread: asks for a frame; draws it at once on the calling thread when
  // the loop is parked.
  void RequestRedraw();
  // Draws one frame if one was requested (or always, with force). Returns
  // whether a frame was drawn.
  bool DrawFrame(bool force);
  // Window thread: asks the loop to end and waits about a second for it.
  void Stop();
  // Waits until the thread has ended and joins it (window thread; messages sent
  // meanwhile by the game thread are still handled).
  void Join();

  bool Running() const { return started_ && !exited_.load(); }
  // True on the game thread itself.
  bool IsCurrentThread() const { return thread_.get_id() == std::this_thread::get_id(); }
  bool Parked();
  long RedrawCount() const { return redrawCount_.load(); }
  uint32_t Elapsed() const { return elapsed_; }

 private:
  void ThreadMain();
  void FrameLoop();
  // Fails start-up on the game thread: leaves the error and ends the loop.
  void FailStartup(std::string text, uint32_t code);
  uint32_t Measure();
  // Game thread, at the top of a frame: the refresh a resume asked for (the
  // device check, the arrow cursor in full screen, the volumes). False when
  // the device cannot be restored: the error is left and the loop must end.
  bool RefreshAfterResume();
  bool RunSignalled();
  // Waits for `done` with the window thread still handling sent messages.
  template <class Pred>
  void WaitPumping(std::unique_lock<std::mutex>& lock, Pred done);

  Engine& e_;
  std::thread thread_;
  bool started_ = false;  // the thread handle is held
  bool created_ = false;  // the hand-over exists (RunEvent is nonzero)
  std::atomic<bool> exited_{false};

  std::mutex m_;
  std::condition_variable cv_;
  bool run_ = false;
  bool parked_ = false;
  bool resumePending_ = false;      // a resume's refresh waits for the loop
  bool resumeCheckDevice_ = false;  // ... and it restores the device first

  std::atomic<long> stopCount_{0};
  std::atomic<long> redrawCount_{1};
  uint32_t elapsed_ = 0;
  uint32_t lastTime_ = 0;
};

}  // namespace velka
