#pragma once
// The real platform on SDL2: a window with the game picture scaled into it,
// events translated into window messages, SDL message boxes and audio output,
// wall-clock time and timer threads.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/key_table.h"
#include "platform/message_queue.h"
#include "platform/real/title_notice.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct _SDL_GameController;
struct SDL_Surface;
union SDL_Event;

namespace velka::platform {

// The user's private folder for the single-instance lock: XDG_RUNTIME_DIR when
// it is the user's and nobody else can write to it, otherwise velka-UID in
// TMPDIR (or /tmp), made with mode 0700 and checked the same way. Empty when
// neither can be used.
std::string PrivateRuntimeDir();

class SdlHost final : public IHost {
 public:
  SdlHost();
  ~SdlHost() override;

  // The window's client size and caption (for tests); false without a window.
  bool WindowDetails(int& width, int& height, std::string& titleUtf8) const;
  // Requests to come forward received from second instances (tests).
  int RaiseRequests() const { return raiseRequests_.load(); }
  SDL_Window* Window() const { return window_; }  // for tests
  // Whether the window covers the desktop now (Alt+Enter and F11 toggle it).
  bool IsFullscreen() const;
  // The folder F12 writes screenshots into; made when the first one is taken.
  void SetScreenshotFolder(std::string folder) { screenshotFolder_ = std::move(folder); }

  bool IsVirtual() const override { return false; }
  uint32_t TimeMs() override;
  void SleepMs(uint32_t ms) override;
  std::unique_ptr<IPeriodicTimer> StartPeriodicTimer(uint32_t periodMs,
                                                     std::function<void()> callback) override;
  bool FrameTop(const std::function<bool()>&) override { return true; }
  bool IdlePass() override;
  bool InstructionsExecuted(uint64_t) override { return true; }
  void IdleFrame() override;
  // The lock listens for second instances until it is released; release it
  // before the host.
  std::unique_ptr<IInstanceLock> AcquireInstanceLock(const std::string& titleUtf8) override;
  bool CreateMainWindow(const std::string& titleUtf8, bool fullscreen) override;
  void DestroyMainWindow() override;
  bool HasWindow() const override { return window_ != nullptr; }
  void ShowWindow(int showCommand) override;
  bool IsIconic() override { return iconic_; }
  bool IsForeground() override { return foreground_; }
  bool IsVisible() override { return visible_; }
  void SetFullscreen(bool fullscreen) override;
  int DesktopBits() override;
  int ShowCursor(bool show) override {
    const int count = cursorCount_ += show ? 1 : -1;
    WakeWindowThread();  // it applies the count
    return count;
  }
  Point CursorPos() override;
  void SetWindowProc(WindowProc proc) override;
  void PostMessage(const Message& m) override;
  intptr_t SendMessage(const Message& m) override;
  bool GetMessage(Message& m) override;
  void PostQuit(int code) override;
  void DispatchSentMessages() override { queue_.DispatchSent(); }
  int MessageBox(const std::string& textUtf8, const std::string& captionUtf8, unsigned flags) override;
  uint16_t GetAsyncKeyState(int vk) override { return keys_.Read(vk); }
  IPresenter& Presenter() override;
  bool OpenAudio(IAudioSource* source) override;
  void CloseAudio() override;
  void OpenHelpFile(const std::string& pathUtf8) override;
  void SetClipboardText(const std::string& textUtf8) override;

 private:
  class WindowPresenter;
  bool Translate(const SDL_Event& ev, Message& m);
  bool TranslateKey(const SDL_Event& ev, Message& m);
  bool TranslatePad(const SDL_Event& ev, Message& m);
  bool KeyInput(int key, bool down, bool repeat, Message& m);
  bool Activate(bool active, Message& m);
  void MoveCursorTo(int windowX, int windowY);
  void MoveCursorByStick();
  void PresentPending(bool force);
  SDL_Surface* PictureSurface();
  bool CreateRenderer();
  void UpdateFramePeriod();
  void DrawShown();
  void ToggleFullscreen();
  void CoverDisplay();
  void SaveScreenshot();
  void ShowTitleNotice(const std::string& text);
  void WakeWindowThread();

  MessageQueue queue_;
  KeyTable keys_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::atomic<bool> iconic_{false};
  std::atomic<bool> foreground_{true};
  std::atomic<bool> visible_{false};
  std::atomic<int> cursorCount_{0};
  std::atomic<int> cursorX_{0};
  std::atomic<int> cursorY_{0};
  std::unique_ptr<WindowPresenter> presenter_;
  std::vector<uint32_t> shown_;  // the frame on screen (window thread)
  // One display frame, in microseconds: the shortest time between two frames
  // the game thread hands over.
  std::atomic<int> framePeriodUs_{16667};
  std::string screenshotFolder_;
  TitleNotice notice_;  // window thread
  struct {
    int x = 0, y = 0, w = 0, h = 0;
  } windowed_;                 // the window's place before full screen, to return to
  bool redrawPlaced_ = false;  // placed by CoverDisplay: drawn again on the next pass
  std::vector<_SDL_GameController*> pads_;
  int stickX_ = 0, stickY_ = 0;                // the left stick's axes, -32768 to 32767
  float stickCursorX_ = 0, stickCursorY_ = 0;  // the cursor the stick moves, in game pixels
  uint32_t stickMs_ = 0;                       // when the stick last moved the cursor; 0 at rest
  uint32_t audioDevice_ = 0;
  uint32_t wakeEvent_ = 0;
  bool videoReady_ = false;
  bool pollingDriver_ = false;  // a video driver that cannot wait for events
  // When the game thread last woke from an idle sleep (game thread only).
  std::chrono::steady_clock::time_point lastIdleWake_{};
  void SleepIdle();
  std::atomic<int> raiseRequests_{0};  // from the instance lock's thread
  int raisesDone_ = 0;                 // window thread
};

}  // namespace velka::platform
