#pragma once
// The virtual platform: no window, no audio device, fully deterministic.
// Virtual time moves only when the game thread says so (a fixed step at the
// top of every frame, 1 ms for every idle interpreter pass and 1 ms for every
// kInstructionsPerMs executed instructions); input comes from
// a timeline; frames can be written as PNG and the mix as WAV; message boxes
// print their text and take scripted answers.
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "platform/key_table.h"
#include "platform/message_queue.h"

namespace velka::platform {

// One line of an input timeline: "MS EVENT ARGS".
struct InputEvent {
  uint32_t ms = 0;
  enum class Kind { Move, Down, Up, Click, Key, KeyDown, KeyUp, Wheel, Close, Deactivate, Activate };
  Kind kind = Kind::Move;
  int a = 0;  // x, virtual key (buttons are keys 1, 2, 4), wheel notches
  int b = 0;  // y
};

// Parses a timeline; on a malformed line returns false with the reason in `error`.
bool ParseInputTimeline(const std::string& text, std::vector<InputEvent>& events, std::string& error);
// A key name of the timeline, in any case (decimal code 0-255, Return or
// Enter, Escape or Esc, Shift, Control or Ctrl, Space, Tab, Left, Up, Right,
// Down, F1-F12, A-Z, 0-9), or -1.
int ParseKeyName(const std::string& name);

// Executed instructions that cost one virtual millisecond: a script that never
// waits still reaches the time limit and its timed input, while one that does
// real work between waits keeps its timing to well within a frame.
constexpr uint64_t kInstructionsPerMs = 100;

struct VirtualOptions {
  uint32_t frameMs = 16;
  uint32_t maxMs = 600000;
  std::vector<InputEvent> input;
  std::vector<std::pair<uint32_t, std::string>> shots;  // time, PNG path
  std::deque<bool> answers;                             // yes/no answers in order
  std::string audioOut;                                 // WAV path, empty = none
  FILE* boxOut = stdout;                                // where box texts go
};

class VirtualHost final : public IHost {
 public:
  explicit VirtualHost(VirtualOptions options = {});
  ~VirtualHost() override;

  // Results of the run.
  bool ShowedErrorBox() const { return errorBoxes_ > 0; }
  bool LimitReached() const { return limitReached_; }
  // Writes the shots not yet written and finishes the WAV file.
  void Finish();
  // The frame last presented (800 × 600, 0xAARRGGBB), empty before the first.
  std::vector<uint32_t> LastFrame();
  // Moves the clock directly (tests).
  void Advance(uint32_t ms);
  KeyTable& Keys() { return keys_; }
  void SetCursor(Point p) { cursor_ = p; }
  void SetForeground(bool foreground) { foreground_ = foreground; }
  // Paths handed to OpenHelpFile, in order.
  std::vector<std::string> HelpFilesOpened();
  // The text last put on the clipboard.
  std::string ClipboardText();

  bool IsVirtual() const override { return true; }
  uint32_t TimeMs() override;
  void SleepMs(uint32_t ms) override;
  std::unique_ptr<IPeriodicTimer> StartPeriodicTimer(uint32_t periodMs,
                                                     std::function<void()> callback) override;
  bool FrameTop(const std::function<bool()>& runAllowed) override;
  bool IdlePass() override;
  bool InstructionsExecuted(uint64_t total) override;
  void IdleFrame() override {}
  std::unique_ptr<IInstanceLock> AcquireInstanceLock(const std::string& titleUtf8) override;
  bool CreateMainWindow(const std::string& titleUtf8, bool fullscreen) override;
  void DestroyMainWindow() override;
  bool HasWindow() const override { return window_; }
  void ShowWindow(int showCommand) override;
  bool IsIconic() override { return iconic_; }
  bool IsForeground() override { return foreground_; }
  bool IsVisible() override { return visible_; }
  void SetFullscreen(bool fullscreen) override {}
  int DesktopBits() override { return 32; }
  int ShowCursor(bool show) override { return cursorCount_ += show ? 1 : -1; }
  Point CursorPos() override { return cursor_; }
  void SetWindowProc(WindowProc proc) override;
  void PostMessage(const Message& m) override;
  intptr_t SendMessage(const Message& m) override;
  bool GetMessage(Message& m) override;
  void PostQuit(int code) override { queue_.PostQuit(code); }
  void DispatchSentMessages() override;
  int MessageBox(const std::string& textUtf8, const std::string& captionUtf8, unsigned flags) override;
  uint16_t GetAsyncKeyState(int vk) override { return keys_.Read(vk); }
  IPresenter& Presenter() override;
  bool OpenAudio(IAudioSource* source) override;
  void CloseAudio() override;
  void OpenHelpFile(const std::string& pathUtf8) override;
  void SetClipboardText(const std::string& textUtf8) override;

 private:
  struct Timer;
  class TimerHandle;
  class FramePresenter;

  void AdvanceTo(uint64_t target);
  void MixUntil(uint64_t ms);
  void ApplyDueEvents();
  // False when the frame must end: the time limit was reached (noted), or an
  // input event is due that the next frame top applies.
  bool FrameMayGoOn();
  void SyncWithWindowThread();
  // True on a thread other than the window thread while the window thread's
  // message loop runs and has messages still to handle.
  bool WindowLoopOwesMessages();
  void TakeShots(bool final);

  VirtualOptions options_;
  std::mutex clockLock_;
  uint64_t now_ = 0;  // virtual milliseconds
  bool limitReached_ = false;
  size_t nextEvent_ = 0;
  uint64_t chargedInstructions_ = 0;   // instructions already paid for in time
  std::vector<int> releaseNextFrame_;  // keys of click/key events to release

  std::mutex timerLock_;
  std::vector<std::shared_ptr<Timer>> timers_;

  MessageQueue queue_;
  std::mutex busyLock_;
  std::condition_variable busyCv_;
  int pending_ = 0;             // posted messages not yet fully handled
  bool handling_ = false;       // the window thread is handling a posted message
  bool windowIdle_ = false;     // the window thread waits in GetMessage
  bool windowWaiting_ = false;  // the window thread waits for the game thread
  bool windowLoopEnded_ = false;
  bool windowLoopStarted_ = false;  // GetMessage has been called
  std::thread::id windowThread_;    // the thread of the message loop

  KeyTable keys_;
  Point cursor_{0, 0};
  bool window_ = false;
  bool iconic_ = false;
  bool visible_ = false;
  bool foreground_ = true;
  int cursorCount_ = 0;
  int errorBoxes_ = 0;
  std::mutex boxLock_;
  std::vector<std::string> helpFiles_;  // under boxLock_
  std::string clipboard_;               // under boxLock_

  std::unique_ptr<FramePresenter> presenter_;
  std::vector<bool> shotTaken_;

  std::mutex audioLock_;
  IAudioSource* audio_ = nullptr;
  uint64_t framesMixed_ = 0;
  FILE* wav_ = nullptr;
  uint64_t wavFrames_ = 0;
};

}  // namespace velka::platform
