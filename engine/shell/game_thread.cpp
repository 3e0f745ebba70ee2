#include "engine/shell/game_thread.h"

#include <chrono>

#include "engine/core/log.h"
#include "engine/engine.h"
#include "engine/shell/services.h"
#include "engine/shell/startup_notes.h"

namespace velka {

using platform::Message;

CGameThread::~CGameThread() {
  Stop();
  Join();
}

int CGameThread::Start() {
  redrawCount_ = 1;
  {
    std::lock_guard lock(m_);
    run_ = false;
    parked_ = false;
    resumePending_ = resumeCheckDevice_ = false;
    created_ = true;
  }
  stopCount_ = 0;
  exited_ = false;
  try {
    thread_ = std::thread([this] { ThreadMain(); });
  } catch (const std::system_error&) {
    return 3;
  }
  started_ = true;
  return 0;
}

bool CGameThread::Parked() {
  std::lock_guard lock(m_);
  return parked_;
}

bool CGameThread::RunSignalled() {
  std::lock_guard lock(m_);
  return run_;
}

template <class Pred>
void CGameThread::WaitPumping(std::unique_lock<std::mutex>& lock, Pred done) {
  while (!done()) {
    cv_.wait_for(lock, std::chrono::milliseconds(5));
    if (done()) break;
    lock.unlock();
    e_.host.DispatchSentMessages();
    lock.lock();
  }
}

void CGameThread::Pause(bool pause, bool checkDevice) {
  {
    std::lock_guard lock(m_);
    if (!created_) return;
  }
  RequestRedraw();
  if (!started_) return;
  if (pause) {
    if (stopCount_.load() != 0) return;
    std::unique_lock lock(m_);
    run_ = false;
    // The loop parks at the top of its next frame. A loop that has already
    // ended never parks: stop waiting when the thread is gone.
    WaitPumping(lock, [this] { return parked_ || exited_.load(); });
    return;
  }
  std::lock_guard lock(m_);
  // The device check, the cursor and the volumes are left to the loop, which
  // does them before anything else in its next frame: the loop may be running
  // (an activation without a deactivation, or start-up), and only the game
  // thread may touch the device and the sound channels it tears down.
  resumePending_ = true;
  resumeCheckDevice_ = resumeCheckDevice_ || checkDevice;
  // The parked time does not count as elapsed. A loop that is not parked
  // (Stop wakes a running loop too) keeps measuring its own time.
  if (parked_) lastTime_ = e_.host.TimeMs();
  run_ = true;
  cv_.notify_all();
}

bool CGameThread::RefreshAfterResume() {
  bool checkDevice = false;
  {
    std::lock_guard lock(m_);
    if (!resumePending_) return true;
    checkDevice = resumeCheckDevice_;
    resumePending_ = resumeCheckDevice_ = false;
  }
  if (checkDevice && !RestoreDisplay(e_)) {
    e_.pendingError.Set(text_id::kD3DReset, e_.strings.Get(text_id::kD3DReset), kDeviceResetErrorCode);
    return false;
  }
  if (e_.fullscreen == 1) ShowArrowCursor(e_);
  RefreshVolumes(e_);
  return true;
}

void CGameThread::RequestRedraw() {
  redrawCount_.fetch_add(1);
  // Draw here only when the loop is parked at the top of a frame: a loop that
  // is starting up or finishing a frame draws the request itself, and two
  // threads never draw at once.
  std::lock_guard lock(m_);
  if (!run_ && parked_) DrawFrame(true);
}

bool CGameThread::DrawFrame(bool force) {
  if (redrawCount_.load() == 0 && !force) return false;
  if (!DisplayUsable(e_)) return false;  // the request stays pending
  redrawCount_.exchange(0);
  ComposeFrame(e_);
  ClearPresentRequest(e_);
  return true;
}

void CGameThread::Stop() {
  if (!started_) return;
  stopCount_.fetch_add(1);
  Pause(false, false);
  started_ = false;
  {
    std::unique_lock lock(m_);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    WaitPumping(lock, [&] { return exited_.load() || std::chrono::steady_clock::now() >= deadline; });
    created_ = false;
  }
}

void CGameThread::Join() {
  if (!thread_.joinable()) return;
  {
    std::unique_lock lock(m_);
    WaitPumping(lock, [this] { return exited_.load(); });
  }
  thread_.join();
}

uint32_t CGameThread::Measure() {
  uint32_t now = e_.host.TimeMs();
  uint32_t elapsed = CappedElapsed(now, lastTime_);
  lastTime_ = now;
  return elapsed;
}

void CGameThread::FailStartup(std::string text, uint32_t code) {
  e_.pendingError.Set(0, std::move(text), code);
}

void CGameThread::ThreadMain() {
  FrameLoop();
  ShutdownMovie(e_);
  FreeDungeonView(e_);
  e_.host.PostMessage(Message{platform::WM_DESTROY, 0, 0});
  std::lock_guard lock(m_);
  exited_ = true;
  cv_.notify_all();
}

void CGameThread::FrameLoop() {
  InitDungeonView(e_);
  if (InitMovie(e_) < 0) {
    FailStartup(e_.strings.Get(text_id::kComInit), 0);
    return;
  }
  if (e_.profile.facts.textLists) {
    std::string failedFile;
    if (int r = LoadTextLists(e_, failedFile); r != 0) {
      LogDiag("start-up: %s", TextListFailureNote(e_, failedFile, r).c_str());
      FailStartup(e_.strings.Format(text_id::kNameFile, failedFile), error_origin::kTextLists | r);
      return;
    }
  }
  if (int r = LoadStartScript(e_); r != 0) {
    LogDiag("start-up: %s", StartScriptFailureNote(e_, r).c_str());
    FailStartup(e_.strings.Format(text_id::kReadFailed, "START.SNR"), error_origin::kStartScript | r);
    return;
  }
  if (e_.profile.facts.seedsRandomOnGameThread) SeedScriptRandom(e_, e_.host.TimeMs());
  {
    // The window thread may be resuming the loop (and setting the time) now.
    std::lock_guard lock(m_);
    lastTime_ = e_.host.TimeMs();
  }
  // A script running on without waits still gives way to a pause or a stop,
  // and to the host when its instructions have used up the frame.
  e_.script.hooks.yieldRequested = [this] {
    return stopCount_.load() != 0 || !RunSignalled() ||
           !e_.host.InstructionsExecuted(ScriptInstructionCount(e_));
  };

  while (stopCount_.load() == 0) {
    // 1. Park, and wait until the loop may run.
    {
      std::lock_guard lock(m_);
      parked_ = true;
      cv_.notify_all();
    }
    if (!e_.host.FrameTop([this] { return RunSignalled(); })) {
      std::lock_guard lock(m_);
      parked_ = false;
      return;
    }
    {
      std::unique_lock lock(m_);
      cv_.wait(lock, [this] { return run_; });
      parked_ = false;
    }
    if (!RefreshAfterResume()) return;  // the device is lost for good

    // 2.-3. Time and input.
    elapsed_ = Measure();
    e_.input.Sample();
    // 4.-6. The mode's owner, then everything driven by time.
    UpdateMode(e_, elapsed_);
    AdvanceServices(e_, elapsed_);
    // 7.-8. Redraw requests and the frame.
    if (ServicesNeedRedraw(e_)) RequestRedraw();
    bool drew = redrawCount_.load() != 0 && DrawFrame(false);

    // 9. The interpreter, step after step, until something must be shown.
    uint64_t before = ScriptInstructionCount(e_);
    if (!ScriptBlocked(e_) && e_.gameMode.load() == GameMode::kScript) {
      for (;;) {
        if (stopCount_.load() != 0) return;
        if (!RunSignalled()) break;  // a pause is pending
        uint64_t passStart = ScriptInstructionCount(e_);
        if (StepScript(e_, elapsed_)) return;
        if (ScriptMustYield(e_)) break;
        elapsed_ = Measure();
        if (e_.gameMode.load() != GameMode::kScript) break;
        e_.input.Sample();
        if (e_.gameMode.load() != GameMode::kScript) break;
        uint64_t ran = ScriptInstructionCount(e_);
        if (!(ran == passStart ? e_.host.IdlePass() : e_.host.InstructionsExecuted(ran))) break;
      }
    }
    if (!drew && ScriptInstructionCount(e_) == before) e_.host.IdleFrame();
  }
}

}  // namespace velka
