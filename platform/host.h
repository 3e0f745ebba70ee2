#pragma once
// The seam between the engine and the machine. Everything that touches time,
// the window, input, message boxes, periodic timers, presentation or audio
// output goes through IHost. Two implementations exist: the real one on SDL2
// (platform/real) and the deterministic virtual one (platform/virtual) used by
// the headless runner and the tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/messages.h"

namespace velka::platform {

struct Point {
  int32_t x = 0;
  int32_t y = 0;
};

// Width and height of the game picture in pixels.
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

// A periodic timer; destroying it stops it and waits for a running callback.
class IPeriodicTimer {
 public:
  virtual ~IPeriodicTimer() = default;
};

// A mixed audio stream pulled by the output: interleaved signed 16-bit stereo
// at kAudioRate. Mix is called on the audio thread (real) or on the thread that
// advances virtual time (virtual).
class IAudioSource {
 public:
  virtual ~IAudioSource() = default;
  virtual void Mix(int16_t* out, size_t frames) = 0;
};
constexpr int kAudioRate = 44100;

// Receives finished frames: 800 × 600 pixels, 0xAARRGGBB, rows top to bottom.
// Receives each finished frame: width × height X8R8G8B8 pixels whose top
// byte is undefined (shown opaque).
class IPresenter {
 public:
  virtual ~IPresenter() = default;
  virtual void Present(const uint32_t* pixels, int width, int height) = 0;
};

// Copies n pixels with their top byte set (the frames presenters keep and show).
inline void CopyOpaque(uint32_t* dst, const uint32_t* src, size_t n) {
  for (size_t i = 0; i < n; ++i) dst[i] = src[i] | 0xFF000000u;
}

// The window procedure the host calls for every message it dispatches.
using WindowProc = std::function<intptr_t(const Message&)>;

// A held single-instance lock; released on destruction.
class IInstanceLock {
 public:
  virtual ~IInstanceLock() = default;
};

class IHost {
 public:
  virtual ~IHost() = default;

  // True on the virtual platform (headless runs and tests).
  virtual bool IsVirtual() const = 0;

  // --- time ---
  // Milliseconds since an arbitrary start; wraps like a 32-bit counter.
  virtual uint32_t TimeMs() = 0;
  virtual void SleepMs(uint32_t ms) = 0;
  // Starts `callback` every `periodMs` ms. Real: on a timer thread. Virtual: on
  // the thread that advances the clock, at the virtual instants it passes.
  virtual std::unique_ptr<IPeriodicTimer> StartPeriodicTimer(uint32_t periodMs,
                                                             std::function<void()> callback) = 0;

  // --- frame-loop hooks, called by the game thread ---
  // At the top of every frame while the loop is parked (it may be resumed at
  // once). The virtual host advances its clock, applies due input events and
  // waits until the window thread has handled the messages they post; while
  // `runAllowed` stays false it keeps the clock going. Returns false when the
  // run must end (the virtual time limit was reached).
  virtual bool FrameTop(const std::function<bool()>& runAllowed) = 0;
  // A pass of the script loop inside a frame that executed no instruction (a
  // wait holds). Real: sleep until a display frame after the last idle wake-up
  // (at least 1 ms). Virtual: the clock advances 1 ms.
  // Returns false when the frame should end now: the virtual time limit was
  // reached, or input is due that the next frame top applies.
  virtual bool IdlePass() = 0;
  // The interpreter has executed `total` instructions since it started (a
  // running count; calling again with the same total charges nothing). Real:
  // nothing, the instructions took their own time. Virtual: the clock advances
  // 1 ms for every kInstructionsPerMs instructions, so a script that never
  // waits still moves time on. Returns false when the frame should end now, as
  // IdlePass does.
  virtual bool InstructionsExecuted(uint64_t total) = 0;
  // A pass of the frame loop that executed no instruction and drew nothing.
  // Real: as IdlePass. Virtual: nothing (time moves at the frame top).
  virtual void IdleFrame() = 0;

  // --- the single-instance rule ---
  // Takes the per-title lock. Returns nullptr when another instance holds it;
  // that instance's window is then raised (and restored when minimised).
  virtual std::unique_ptr<IInstanceLock> AcquireInstanceLock(const std::string& titleUtf8) = 0;

  // --- the window (window thread only, unless said) ---
  virtual bool CreateMainWindow(const std::string& titleUtf8, bool fullscreen) = 0;
  virtual void DestroyMainWindow() = 0;
  virtual bool HasWindow() const = 0;  // any thread
  virtual void ShowWindow(int showCommand) = 0;
  virtual bool IsIconic() = 0;      // any thread
  virtual bool IsForeground() = 0;  // any thread
  virtual bool IsVisible() = 0;
  virtual void SetFullscreen(bool fullscreen) = 0;
  // Bits per pixel of the desktop (the windowed texture format follows it).
  virtual int DesktopBits() = 0;
  // Adds one to (show) or takes one from the cursor's display count and
  // returns the new count; the cursor shows while the count is 0 or more.
  virtual int ShowCursor(bool show) = 0;
  // Cursor in game pixels (client coordinates of the 800 × 600 picture); any thread.
  virtual Point CursorPos() = 0;

  // --- messages ---
  virtual void SetWindowProc(WindowProc proc) = 0;
  // Queue a message for the window thread; any thread.
  virtual void PostMessage(const Message& m) = 0;
  // Deliver a message to the window procedure and wait until it was handled.
  // On the window thread the procedure is called directly.
  virtual intptr_t SendMessage(const Message& m) = 0;
  // Wait for the next message (posted, or translated from the system's events).
  // Messages sent from other threads are dispatched inside. False on WM_QUIT,
  // with the quit code in `m.wParam`.
  virtual bool GetMessage(Message& m) = 0;
  virtual void PostQuit(int code) = 0;
  // Window thread: handle messages other threads are blocked sending. Called
  // while the window thread waits for the game thread, so a box sent from there
  // is still shown.
  virtual void DispatchSentMessages() = 0;

  // --- message boxes, window thread ---
  // text and caption are UTF-8; returns IDYES, IDNO or IDOK.
  virtual int MessageBox(const std::string& textUtf8, const std::string& captionUtf8, unsigned flags) = 0;

  // --- input, game thread ---
  // The two readings of a key: bit 15 = down now, bit 0 = pressed since the
  // previous reading of that key.
  virtual uint16_t GetAsyncKeyState(int vk) = 0;

  // --- output devices ---
  virtual IPresenter& Presenter() = 0;
  // Starts pulling `source`; false when no audio output can be opened.
  virtual bool OpenAudio(IAudioSource* source) = 0;
  virtual void CloseAudio() = 0;

  // --- desktop services ---
  // Opens a help file with the desktop's opener (no shell involved).
  virtual void OpenHelpFile(const std::string& pathUtf8) = 0;
  // Puts text on the desktop's clipboard (any thread).
  virtual void SetClipboardText(const std::string& textUtf8) = 0;
};

}  // namespace velka::platform
