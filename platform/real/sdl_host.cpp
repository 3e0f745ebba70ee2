#include "platform/real/sdl_host.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

#include "engine/core/start_trace.h"
#include "platform/png_file.h"
#include "platform/real/icon.h"
#include "platform/real/native_window.h"
#include "platform/real/picture_fit.h"

extern char** environ;

namespace velka::platform {
namespace {

// Windows virtual-key code of an SDL key, or -1.
int VirtualKeyOf(const SDL_Keysym& k) {
  SDL_Keycode c = k.sym;
  if (c >= SDLK_a && c <= SDLK_z) return 'A' + (c - SDLK_a);
  if (c >= SDLK_0 && c <= SDLK_9) return '0' + (c - SDLK_0);
  if (c >= SDLK_F1 && c <= SDLK_F12) return vk::kF1 + (c - SDLK_F1);
  if (c >= SDLK_KP_1 && c <= SDLK_KP_9) return vk::kNumpad0 + 1 + (c - SDLK_KP_1);
  switch (c) {
    case SDLK_KP_0:
      return vk::kNumpad0;
    case SDLK_KP_MULTIPLY:
      return vk::kMultiply;
    case SDLK_KP_PLUS:
      return vk::kAdd;
    case SDLK_KP_MINUS:
      return vk::kSubtract;
    case SDLK_KP_PERIOD:
      return vk::kDecimal;
    case SDLK_KP_DIVIDE:
      return vk::kDivide;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return vk::kReturn;
    case SDLK_ESCAPE:
      return vk::kEscape;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return vk::kShift;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return vk::kControl;
    case SDLK_LALT:
    case SDLK_RALT:
      return vk::kMenu;
    case SDLK_SPACE:
      return vk::kSpace;
    case SDLK_BACKSPACE:
      return vk::kBack;
    case SDLK_TAB:
      return vk::kTab;
    case SDLK_PAGEUP:
      return vk::kPrior;
    case SDLK_PAGEDOWN:
      return vk::kNext;
    case SDLK_END:
      return vk::kEnd;
    case SDLK_HOME:
      return vk::kHome;
    case SDLK_LEFT:
      return vk::kLeft;
    case SDLK_UP:
      return vk::kUp;
    case SDLK_RIGHT:
      return vk::kRight;
    case SDLK_DOWN:
      return vk::kDown;
    case SDLK_INSERT:
      return vk::kInsert;
    case SDLK_DELETE:
      return vk::kDelete;
    default:
      return -1;
  }
}

// The game controller's buttons and the keys they stand for; a press goes
// through the same path as those keys on the keyboard or mouse.
struct PadBinding {
  SDL_GameControllerButton button;
  int keys[2];
};
constexpr PadBinding kPadBindings[] = {
    {SDL_CONTROLLER_BUTTON_A, {vk::kReturn, -1}},
    {SDL_CONTROLLER_BUTTON_B, {vk::kEscape, vk::kRButton}},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, {vk::kUp, -1}},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, {vk::kDown, -1}},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, {vk::kLeft, -1}},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, {vk::kRight, -1}},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, {vk::kControl, -1}},  // skip while held
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, {vk::kShift, -1}},
};

// The left stick: deflections inside the dead zone leave the cursor alone; a
// full deflection moves it this many game pixels a second.
constexpr int kStickDeadZone = 8000;
constexpr float kStickPixelsPerSecond = 700.0f;

// How far the cursor moves along one axis for a stick deflection over `ms`
// milliseconds: nothing in the dead zone, then growing with the square of the
// deflection past it, for fine control near the centre.
float StickStep(int axis, uint32_t ms) {
  if (std::abs(axis) <= kStickDeadZone) return 0.0f;
  float v = (std::abs(axis) - kStickDeadZone) / float(32767 - kStickDeadZone);
  v = std::min(v, 1.0f);
  return std::copysign(v * v * kStickPixelsPerSecond * float(ms) / 1000.0f, float(axis));
}

// A screenshot name no file in `folder` has yet: the local time, then -2, -3,
// ... The file is created here (exclusively), so two shots never share a name.
std::string ReserveScreenshotPath(const std::string& folder) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  for (int n = 1; n < 1000; ++n) {
    char name[64];
    if (n == 1)
      std::snprintf(name, sizeof name, "/screenshot-%s.png", stamp);
    else
      std::snprintf(name, sizeof name, "/screenshot-%s-%d.png", stamp, n);
    std::string path = folder + name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      close(fd);
      return path;
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

class ThreadTimer final : public IPeriodicTimer {
 public:
  ThreadTimer(uint32_t periodMs, std::function<void()> callback)
      : period_(std::max<uint32_t>(periodMs, 1)), callback_(std::move(callback)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~ThreadTimer() override {
    {
      std::lock_guard g(lock_);
      stop_ = true;
      cv_.notify_all();
    }
    if (thread_.get_id() == std::this_thread::get_id())
      thread_.detach();
    else
      thread_.join();
  }

 private:
  void Run() {
    auto next = std::chrono::steady_clock::now();
    std::unique_lock g(lock_);
    for (;;) {
      next += std::chrono::milliseconds(period_);
      if (cv_.wait_until(g, next, [this] { return stop_; })) return;
      g.unlock();
      callback_();
      g.lock();
    }
  }
  uint32_t period_;
  std::function<void()> callback_;
  std::mutex lock_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
};

// The single-instance rule: one lock file per title, held with flock, and
// beside it a Unix socket on which the holder listens. A second instance that
// finds the lock taken connects and writes "raise"; the holder then comes
// forward. Both live in a folder only the user can write to, and each side
// checks that the other runs as the same user.
constexpr char kRaiseMessage[] = "raise";

bool OwnedByUser(const struct stat& st) {
  return st.st_uid == getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The user id of the process at the other end of a connected socket, or -1.
long PeerUid(int fd) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return -1;
  return static_cast<long>(cred.uid);
}

bool MakeSocketAddress(const std::string& path, sockaddr_un& addr) {
  addr = sockaddr_un{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Second instance: asks the holder of the lock to come forward.
void SignalFirstInstance(const std::string& socketPath) {
  struct stat st;
  sockaddr_un addr;
  if (lstat(socketPath.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || !OwnedByUser(st) ||
      !MakeSocketAddress(socketPath, addr))
    return;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      PeerUid(fd) == static_cast<long>(getuid()))
    (void)!send(fd, kRaiseMessage, sizeof kRaiseMessage - 1, MSG_NOSIGNAL);
  close(fd);
}

class InstanceLock final : public IInstanceLock {
 public:
  // Holds `lockFd` (flocked) and listens on `socketPath`; `raise` runs on the
  // lock's own thread for every request of a second instance.
  InstanceLock(int lockFd, std::string socketPath, std::function<void()> raise)
      : lockFd_(lockFd), socketPath_(std::move(socketPath)), raise_(std::move(raise)) {
    sockaddr_un addr;
    if (!MakeSocketAddress(socketPath_, addr) || pipe2(stopPipe_, O_CLOEXEC) != 0) return;
    // The lock is ours, so a socket left here belongs to an instance that died.
    unlink(socketPath_.c_str());
    listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return;
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listenFd_, 4) != 0) {
      close(listenFd_);
      listenFd_ = -1;
      return;
    }
    thread_ = std::thread([this] { Listen(); });
  }
  ~InstanceLock() override {
    if (thread_.joinable()) {
      (void)!write(stopPipe_[1], "x", 1);
      thread_.join();
    }
    if (listenFd_ >= 0) {
      close(listenFd_);
      unlink(socketPath_.c_str());  // still under the lock: nobody has taken it over
    }
    for (int fd : stopPipe_)
      if (fd >= 0) close(fd);
    if (lockFd_ >= 0) close(lockFd_);
  }

 private:
  void Listen() {
    for (;;) {
      pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      int conn = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn < 0) continue;
      if (PeerUid(conn) == static_cast<long>(getuid()) && ReadRaise(conn)) raise_();
      close(conn);
    }
  }
  // Reads the request, giving a silent peer a short while.
  static bool ReadRaise(int conn) {
    char buf[sizeof kRaiseMessage] = {};
    size_t got = 0;
    while (got < sizeof kRaiseMessage - 1) {
      pollfd p{conn, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) return false;
      ssize_t n = recv(conn, buf + got, sizeof kRaiseMessage - 1 - got, 0);
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    return std::memcmp(buf, kRaiseMessage, sizeof kRaiseMessage - 1) == 0;
  }

  int lockFd_;
  std::string socketPath_;
  std::function<void()> raise_;
  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::thread thread_;
};

// Runs without the single-instance rule (no private folder could be found).
class NoInstanceLock final : public IInstanceLock {};

// Rows of a frame into a window surface of the picture's size whose pixels
// have the frame's layout (see SdlHost::PictureSurface), and back.
void CopyToSurface(SDL_Surface* s, const uint32_t* pixels) {
  for (int y = 0; y < kScreenHeight; ++y)
    CopyOpaque(
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch),
        pixels + static_cast<size_t>(y) * kScreenWidth, kScreenWidth);
}

void CopyFromSurface(const SDL_Surface* s, std::vector<uint32_t>& frame) {
  frame.resize(size_t{kScreenWidth} * kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                        static_cast<size_t>(y) * s->pitch);
    uint32_t* out = frame.data() + static_cast<size_t>(y) * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x) out[x] = row[x] | 0xFF000000u;
  }
}

}  // namespace

// Frames arrive from the game thread and are shown on the window thread. The
// game thread hands over at most one frame per display frame, and waits while
// the previous one has not been shown yet. While the window shows the picture
// pixel for pixel, the game thread writes each frame straight into the
// window's surface and the window thread only puts it on screen; otherwise it
// leaves the frame in a buffer that the window thread swaps with the one on
// screen. Either way a frame is copied once on its way.
//
// The surface is written and put on screen only under the lock, and the
// window thread detaches it (keeping its frame) before anything that may free
// or replace it.
class SdlHost::WindowPresenter final : public IPresenter {
 public:
  explicit WindowPresenter(SdlHost& host) : host_(host) {}
  void Present(const uint32_t* pixels, int width, int height) override {
    if (host_.queue_.OnWindowThread()) {
      {
        std::lock_guard g(lock_);
        Store(pixels, width, height);
      }
      host_.PresentPending(false);
      return;
    }
    WaitForDisplayFrame();
    {
      std::unique_lock g(lock_);
      cv_.wait_for(g, std::chrono::milliseconds(50), [this] { return !pending_; });
      Store(pixels, width, height);
    }
    host_.WakeWindowThread();
  }
  // Window thread: shows a waiting frame that is in the surface, or swaps one
  // from the buffer into `shown`. True when the caller must draw `shown`: a
  // new frame from the buffer, or with `force` (the window was exposed) the
  // last one, or when the surface could not be shown (then detached).
  bool Take(std::vector<uint32_t>& shown, bool force) {
    std::lock_guard g(lock_);
    if (!pending_ && !force) return false;
    const bool fresh = pending_;
    pending_ = false;
    cv_.notify_all();
    if (surface_) {
      if (SDL_UpdateWindowSurface(host_.window_) == 0) return false;
      DetachLocked(shown);  // the window changed under it
      return true;
    }
    if (fresh) shown.swap(frame_);
    return !shown.empty();
  }
  // Window thread: `shown` goes into `surface` and on screen (or a frame
  // waiting in the buffer, newer, into both); the game thread's frames go
  // straight into the surface from now on.
  void Attach(SDL_Surface* surface, std::vector<uint32_t>& shown) {
    std::lock_guard g(lock_);
    if (pending_ && !surface_) shown.swap(frame_);
    pending_ = false;
    cv_.notify_all();
    surface_ = surface;
    CopyToSurface(surface_, shown.data());
    SDL_UpdateWindowSurface(host_.window_);
  }
  // Window thread: frames go into the buffer again; the newest one that went
  // into the surface is kept in `shown`.
  void Detach(std::vector<uint32_t>& shown) {
    std::lock_guard g(lock_);
    DetachLocked(shown);
  }

 private:
  void Store(const uint32_t* pixels, int width, int height) {
    if (surface_)
      CopyToSurface(surface_, pixels);
    else {
      frame_.resize(static_cast<size_t>(width) * height);
      CopyOpaque(frame_.data(), pixels, frame_.size());
    }
    pending_ = true;
  }
  void DetachLocked(std::vector<uint32_t>& shown) {
    if (!surface_) return;
    CopyFromSurface(surface_, shown);
    surface_ = nullptr;
    pending_ = false;  // the caller draws `shown`
    cv_.notify_all();
  }
  // Game thread: sleeps until a display frame after the previous hand-over.
  // Small delays keep the cadence; after a longer stall it starts afresh.
  void WaitForDisplayFrame() {
    using namespace std::chrono;
    const auto period = microseconds(host_.framePeriodUs_.load());
    auto now = steady_clock::now();
    if (now < due_) {
      std::this_thread::sleep_until(due_);
      now = steady_clock::now();
    }
    due_ = now - due_ < period ? due_ + period : now + period;
  }
  SdlHost& host_;
  std::mutex lock_;
  std::condition_variable cv_;
  std::vector<uint32_t> frame_;     // the frame waiting to be shown, without a surface
  SDL_Surface* surface_ = nullptr;  // the window's surface frames go into, if any
  bool pending_ = false;
  std::chrono::steady_clock::time_point due_{};  // the next hand-over (game thread)
};

SdlHost::SdlHost() : presenter_(std::make_unique<WindowPresenter>(*this)) {
  queue_.SetWindowThread(std::this_thread::get_id());
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // The window's own surface is the driver's (shared memory on X11), not a
  // texture of a renderer SDL would make for it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A click that brings the window forward is the game's click too.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  videoReady_ = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
  MarkStart("video started");
  if (!videoReady_)
    std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
  else
    wakeEvent_ = SDL_RegisterEvents(1);
  if (videoReady_) {
    const char* driver = SDL_GetCurrentVideoDriver();
    pollingDriver_ = driver && (!std::strcmp(driver, "dummy") || !std::strcmp(driver, "offscreen"));
    // Controllers present now and plugged in later arrive as device events.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
      std::fprintf(stderr, "SDL: no game controllers: %s\n", SDL_GetError());
  }
}

SdlHost::~SdlHost() {
  for (SDL_GameController* pad : pads_) SDL_GameControllerClose(pad);
  CloseAudio();
  DestroyMainWindow();
  SDL_Quit();
}

uint32_t SdlHost::TimeMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SdlHost::SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::unique_ptr<IPeriodicTimer> SdlHost::StartPeriodicTimer(uint32_t periodMs,
                                                            std::function<void()> callback) {
  return std::make_unique<ThreadTimer>(periodMs, std::move(callback));
}

// Idle passes and frames sleep until a display frame (1/60 s) after the last
// idle wake-up, and at least 1 ms: a game that waits wakes 60 times a second
// rather than a thousand, and input is still seen within a frame.
void SdlHost::SleepIdle() {
  using namespace std::chrono;
  constexpr auto kFrame = microseconds(16667);
  const auto now = steady_clock::now();
  std::this_thread::sleep_until(std::max(lastIdleWake_ + kFrame, now + milliseconds(1)));
  lastIdleWake_ = steady_clock::now();
}

bool SdlHost::IdlePass() {
  SleepIdle();
  return true;
}

void SdlHost::IdleFrame() { SleepIdle(); }

std::string PrivateRuntimeDir() {
  struct stat st;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && OwnedByUser(st))
    return runtime;
  // A folder of our own in the temporary folder. Somebody else may have made
  // it first (or put a link there): it is used only when it is a real folder
  // of this user that nobody else can write to.
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/velka-" + std::to_string(getuid());
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !OwnedByUser(st)) return {};
  return dir;
}

std::unique_ptr<IInstanceLock> SdlHost::AcquireInstanceLock(const std::string& title) {
  std::string dir = PrivateRuntimeDir();
  if (dir.empty()) {
    std::fprintf(stderr, "no private runtime folder: running without the single-instance lock\n");
    return std::make_unique<NoInstanceLock>();
  }
  std::string name = "velka-";
  for (unsigned char c : title) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", c);
    name += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(hex);
  }
  std::string base = dir + "/" + name;
  int fd = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::make_unique<NoInstanceLock>();
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    SignalFirstInstance(base + ".sock");
    return nullptr;
  }
  return std::make_unique<InstanceLock>(fd, base + ".sock", [this] {
    raiseRequests_.fetch_add(1);
    WakeWindowThread();
  });
}

bool SdlHost::CreateMainWindow(const std::string& title, bool fullscreen) {
  if (!videoReady_) return false;
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth,
                             kScreenHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (!window_) return false;
  MarkStart("window made");
  SDL_SetWindowMinimumSize(window_, kScreenWidth / 4, kScreenHeight / 4);
  std::vector<uint32_t> icon = DrawIcon(kIconSize);
  if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), kIconSize, kIconSize, 32,
                                                          kIconSize * 4, SDL_PIXELFORMAT_ARGB8888)) {
    SDL_SetWindowIcon(window_, s);
    SDL_FreeSurface(s);
  }
  if (!PictureSurface() && !CreateRenderer()) return false;
  if (fullscreen) SetFullscreen(true);
  UpdateFramePeriod();
  return true;
}

bool SdlHost::CreateRenderer() {
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) return false;
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                               kScreenHeight);
  if (texture_) {
    CoverDisplay();  // SDL makes the window anew for a renderer of another kind
    return true;
  }
  SDL_DestroyRenderer(renderer_);
  renderer_ = nullptr;
  return false;
}

// The display's refresh rate when it is known and plausible (virtual displays
// report none), else 60 frames a second.
void SdlHost::UpdateFramePeriod() {
  SDL_DisplayMode mode{};
  const int display = window_ ? SDL_GetWindowDisplayIndex(window_) : -1;
  const int rate = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0;
  framePeriodUs_ = 1000000 / (rate >= 24 && rate <= 500 ? rate : 60);
}

bool SdlHost::WindowDetails(int& width, int& height, std::string& title) const {
  if (!window_) return false;
  SDL_GetWindowSize(window_, &width, &height);
  title = SDL_GetWindowTitle(window_);
  return true;
}

void SdlHost::DestroyMainWindow() {
  presenter_->Detach(shown_);
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
}

void SdlHost::ShowWindow(int cmd) {
  if (!window_) return;
  if (cmd == SW_MINIMIZE) {
    SDL_MinimizeWindow(window_);
    iconic_ = true;
  } else if (cmd == SW_RESTORE) {
    SDL_RestoreWindow(window_);
    iconic_ = false;
  } else {
    SDL_ShowWindow(window_);
    visible_ = true;
    CoverDisplay();  // a window made full screen before it was shown
  }
}

void SdlHost::SetFullscreen(bool fullscreen) {
  if (!window_) return;
  if (fullscreen && !IsFullscreen()) {
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
  }
  SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  if (fullscreen) {
    CoverDisplay();
    return;
  }
  // Out of full screen SDL keeps the display's size when nobody resized the
  // window back: it goes back to where it was, and SDL's size with it.
  int w = 0, h = 0, sdlW = 0, sdlH = 0;
  SDL_GetWindowSize(window_, &sdlW, &sdlH);
  if (!NativeWindowSize(window_, w, h)) w = sdlW, h = sdlH;
  if (windowed_.w > 0 &&
      (w != windowed_.w || h != windowed_.h || sdlW != windowed_.w || sdlH != windowed_.h)) {
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
  }
}

// SDL takes a full-screen switch as done at once and sizes its picture for
// the display. When no window manager carries the switch out (a bare X
// server), the window stays as it was. So in full screen the window's size is
// read back from the windowing system, and a window that does not cover its
// display is placed over it here, as a window manager would: SDL's size and
// the window's agree again.
void SdlHost::CoverDisplay() {
  int w = 0, h = 0;
  SDL_Rect display;
  const int index = SDL_GetWindowDisplayIndex(window_);
  if (IsFullscreen() && NativeWindowSize(window_, w, h) &&
      SDL_GetDisplayBounds(index < 0 ? 0 : index, &display) == 0 && (w != display.w || h != display.h) &&
      PlaceNativeWindow(window_, display))
    redrawPlaced_ = true;
}

bool SdlHost::IsFullscreen() const {
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN);
}

void SdlHost::ToggleFullscreen() {
  SetFullscreen(!IsFullscreen());
  DrawShown();
}

void SdlHost::SaveScreenshot() {
  DrawShown();  // the newest frame into shown_, and on screen
  if (shown_.size() != size_t{kScreenWidth} * kScreenHeight || screenshotFolder_.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(screenshotFolder_, ec);
  std::string path = ReserveScreenshotPath(screenshotFolder_);
  if (!path.empty() && WriteRgbPng(path, shown_.data(), kScreenWidth, kScreenHeight)) {
    ShowTitleNotice("Screenshot saved: " + std::filesystem::path(path).filename().string());
    return;
  }
  if (!path.empty()) std::filesystem::remove(path, ec);  // no empty or partial file stays behind
  std::fprintf(stderr, "cannot write a screenshot into %s\n", screenshotFolder_.c_str());
  ShowTitleNotice("Screenshot not saved");
}

// The notice goes in the window's title for two seconds (the message loop
// puts the title back), so the game's picture and the screenshot stay clean.
void SdlHost::ShowTitleNotice(const std::string& text) {
  notice_.Show(SDL_GetWindowTitle(window_), TimeMs());
  SDL_SetWindowTitle(window_, text.c_str());
}

int SdlHost::DesktopBits() {
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 32;
  int bits = SDL_BITSPERPIXEL(mode.format);
  return bits == 0 ? 32 : bits;
}

Point SdlHost::CursorPos() { return Point{cursorX_.load(), cursorY_.load()}; }

void SdlHost::SetWindowProc(WindowProc proc) {
  queue_.SetWindowThread(std::this_thread::get_id());
  queue_.SetProc(std::move(proc));
}

void SdlHost::WakeWindowThread() {
  queue_.Wake();
  if (!wakeEvent_) return;
  SDL_Event ev{};
  ev.type = wakeEvent_;
  SDL_PushEvent(&ev);
}

void SdlHost::PostMessage(const Message& m) {
  queue_.Post(m);
  WakeWindowThread();
}

intptr_t SdlHost::SendMessage(const Message& m) {
  if (!queue_.OnWindowThread()) WakeWindowThread();
  return queue_.Send(m);
}

void SdlHost::PostQuit(int code) {
  queue_.PostQuit(code);
  WakeWindowThread();
}

void SdlHost::PresentPending(bool force) {
  if (window_ && presenter_->Take(shown_, force)) DrawShown();
}

// The window's surface when the picture goes into it pixel for pixel: the
// window has the picture's size, no renderer draws into it, and its pixels
// have the frame's layout. Null otherwise.
SDL_Surface* SdlHost::PictureSurface() {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (renderer_ || w != kScreenWidth || h != kScreenHeight) return nullptr;
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (!s || s->w != kScreenWidth || s->h != kScreenHeight || SDL_MUSTLOCK(s)) return nullptr;
  const uint32_t format = s->format->format;
  return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888 ? s : nullptr;
}

// Shows the newest frame on screen. A window of the picture's size gets it
// through the window's surface, which the game thread's frames then go into.
// Any other size has the renderer (made then, and kept) fit it into the
// window, black around it: whole multiples stay sharp, smaller windows are
// filtered.
void SdlHost::DrawShown() {
  if (!window_) return;
  presenter_->Detach(shown_);  // the surface may be replaced below
  if (shown_.empty()) return;
  if (SDL_Surface* s = PictureSurface()) {
    presenter_->Attach(s, shown_);
    return;
  }
  if (!renderer_ && !CreateRenderer()) return;
  SDL_UpdateTexture(texture_, nullptr, shown_.data(), kScreenWidth * 4);
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  PictureRect r = FitPicture(w, h);
  SDL_SetTextureScaleMode(texture_, r.w % kScreenWidth == 0 ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_Rect dst{r.x, r.y, r.w, r.h};
  SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  SDL_RenderPresent(renderer_);
}

void SdlHost::MoveCursorTo(int windowX, int windowY) {
  int w = 0, h = 0;
  if (window_) SDL_GetWindowSize(window_, &w, &h);
  Point p = WindowToGame(FitPicture(w, h), windowX, windowY);
  cursorX_ = p.x;
  cursorY_ = p.y;
}

// Called on every pass of the message loop: a deflected left stick moves the
// cursor by the time since the previous pass, and the pointer follows it.
void SdlHost::MoveCursorByStick() {
  if (std::abs(stickX_) <= kStickDeadZone && std::abs(stickY_) <= kStickDeadZone) {
    stickMs_ = 0;
    return;
  }
  uint32_t now = std::max<uint32_t>(TimeMs(), 1);
  if (stickMs_ == 0) {  // starts from where the mouse left the cursor
    stickCursorX_ = float(cursorX_.load());
    stickCursorY_ = float(cursorY_.load());
    stickMs_ = now;
    return;
  }
  uint32_t ms = std::min<uint32_t>(now - stickMs_, 100);
  stickMs_ = now;
  stickCursorX_ = std::clamp(stickCursorX_ + StickStep(stickX_, ms), 0.0f, float(kScreenWidth - 1));
  stickCursorY_ = std::clamp(stickCursorY_ + StickStep(stickY_, ms), 0.0f, float(kScreenHeight - 1));
  cursorX_ = static_cast<int>(stickCursorX_);
  cursorY_ = static_cast<int>(stickCursorY_);
  if (window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS)) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    Point p = GameToWindow(FitPicture(w, h), cursorX_.load(), cursorY_.load());
    SDL_WarpMouseInWindow(window_, p.x, p.y);
  }
}

// A key or button of any device as the game sees it: its state in the key
// table, and the message the keyboard or mouse gives for it (the left
// button's, and the F1 accelerator's command).
bool SdlHost::KeyInput(int key, bool down, bool repeat, Message& m) {
  if (down)
    keys_.KeyDown(key);
  else
    keys_.KeyUp(key);
  if (key == vk::kLButton) {
    m = Message{down ? WM_LBUTTONDOWN : WM_LBUTTONUP, down ? 1u : 0u,
                MakeLParam(cursorX_.load(), cursorY_.load())};
    return true;
  }
  if (key == vk::kF1 && down && !repeat) {
    m = Message{WM_COMMAND, kHelpCommand, 0};
    return true;
  }
  return false;
}

bool SdlHost::TranslateKey(const SDL_Event& ev, Message& m) {
  const bool down = ev.type == SDL_KEYDOWN;
  const SDL_Keycode sym = ev.key.keysym.sym;
  // The window's own keys: full screen and screenshots; the game never sees them.
  const bool altEnter = (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (ev.key.keysym.mod & KMOD_ALT);
  if (altEnter || sym == SDLK_F11 || sym == SDLK_F12) {
    if (down && !ev.key.repeat) {
      if (sym == SDLK_F12)
        SaveScreenshot();
      else
        ToggleFullscreen();
    }
    return false;
  }
  int key = VirtualKeyOf(ev.key.keysym);
  return key >= 0 && KeyInput(key, down, ev.key.repeat != 0, m);
}

bool SdlHost::TranslatePad(const SDL_Event& ev, Message& m) {
  switch (ev.type) {
    case SDL_CONTROLLERDEVICEADDED:
      if (SDL_GameController* pad = SDL_GameControllerOpen(ev.cdevice.which)) {
        if (std::find(pads_.begin(), pads_.end(), pad) == pads_.end())
          pads_.push_back(pad);
        else
          SDL_GameControllerClose(pad);  // already open: drop the extra reference
      }
      return false;
    case SDL_CONTROLLERDEVICEREMOVED:
      for (auto it = pads_.begin(); it != pads_.end(); ++it) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == ev.cdevice.which) {
          SDL_GameControllerClose(*it);
          pads_.erase(it);
          break;
        }
      }
      stickX_ = stickY_ = 0;
      return false;
    case SDL_CONTROLLERAXISMOTION:
      if (ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) stickX_ = ev.caxis.value;
      if (ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) stickY_ = ev.caxis.value;
      return false;
    default: {  // SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP
      bool got = false;
      for (const PadBinding& b : kPadBindings) {
        if (b.button != ev.cbutton.button) continue;
        for (int key : b.keys)
          if (key >= 0) got |= KeyInput(key, ev.type == SDL_CONTROLLERBUTTONDOWN, false, m);
      }
      return got;
    }
  }
}

bool SdlHost::Translate(const SDL_Event& ev, Message& m) {
  switch (ev.type) {
    case SDL_QUIT:
      m = Message{WM_CLOSE, 0, 0};
      return true;
    case SDL_WINDOWEVENT:
      switch (ev.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          m = Message{WM_CLOSE, 0, 0};
          return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          return Activate(true, m);
        case SDL_WINDOWEVENT_FOCUS_LOST:
          return Activate(false, m);
        case SDL_WINDOWEVENT_MINIMIZED:
          iconic_ = true;
          return false;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          iconic_ = false;
          return false;
        case SDL_WINDOWEVENT_EXPOSED:
          PresentPending(true);
          m = Message{WM_PAINT, 0, 0};
          return true;
        case SDL_WINDOWEVENT_MOVED:  // perhaps onto another display
          UpdateFramePeriod();
          return false;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          UpdateFramePeriod();
          DrawShown();
          return false;
        default:
          return false;
      }
    case SDL_MOUSEMOTION:
      MoveCursorTo(ev.motion.x, ev.motion.y);
      return false;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int key = ev.button.button == SDL_BUTTON_LEFT     ? vk::kLButton
                : ev.button.button == SDL_BUTTON_RIGHT  ? vk::kRButton
                : ev.button.button == SDL_BUTTON_MIDDLE ? vk::kMButton
                                                        : -1;
      if (key < 0) return false;
      MoveCursorTo(ev.button.x, ev.button.y);
      const bool down = ev.type == SDL_MOUSEBUTTONDOWN;
      const bool got = KeyInput(key, down, false, m);
      if (!down || foreground_) return got;
      // A click on the window in the background brings it forward, as a
      // window manager would; with none (a bare X server) nothing else does,
      // and the game, parked while inactive, would never see the click. The
      // activation goes first so that the game runs when the click arrives.
      if (got) queue_.Post(m);
      SDL_RaiseWindow(window_);
      SDL_SetWindowInputFocus(window_);
      return Activate(true, m);
    }
    case SDL_MOUSEWHEEL: {
      int notches = ev.wheel.y;
      if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      if (notches == 0) return false;
      m = Message{WM_MOUSEWHEEL, MakeWParam(0, notches * 120), 0};
      return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return TranslateKey(ev, m);
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      return TranslatePad(ev, m);
    default:
      return false;
  }
}

// The program becomes active or inactive; the game hears of each change once.
bool SdlHost::Activate(bool active, Message& m) {
  if (foreground_.exchange(active) == active) return false;
  m = Message{WM_ACTIVATEAPP, active ? 1u : 0u, 0};
  return true;
}

bool SdlHost::GetMessage(Message& m) {
  for (;;) {
    if (std::optional<Message> got = queue_.Wait(0)) {
      m = *got;
      return m.msg != WM_QUIT;
    }
    PresentPending(redrawPlaced_);
    redrawPlaced_ = false;
    if (std::string title; window_ && notice_.Expired(TimeMs(), title))
      SDL_SetWindowTitle(window_, title.c_str());
    MoveCursorByStick();
    SDL_ShowCursor(cursorCount_.load() >= 0 ? SDL_ENABLE : SDL_DISABLE);
    if (int raises = raiseRequests_.load(); raises != raisesDone_ && window_) {
      raisesDone_ = raises;
      SDL_RestoreWindow(window_);
      SDL_RaiseWindow(window_);
      iconic_ = false;
    }
    SDL_Event ev;
    if (videoReady_) {
      while (SDL_PollEvent(&ev))
        if (ev.type != wakeEvent_ && Translate(ev, m)) return true;
    }
    // New frames, posted messages, raise requests and cursor changes wake this
    // thread at once; the timeout only bounds how long it sleeps otherwise:
    // 50 ms, or 10 ms while a controller is open, whose buttons and stick SDL
    // reads only when it pumps.
    const int waitMs = pads_.empty() ? 50 : 10;
    if (!videoReady_ || pollingDriver_) {
      // Drivers without an event wait would make SDL poll every millisecond:
      // sleep on our own queue instead and look at SDL's events between waits.
      if (std::optional<Message> got = queue_.Wait(waitMs)) {
        m = *got;
        return m.msg != WM_QUIT;
      }
    } else if (SDL_WaitEventTimeout(&ev, waitMs) && ev.type != wakeEvent_ && Translate(ev, m)) {
      return true;
    }
  }
}

int SdlHost::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  bool yesNo = (flags & 0x0F) == MB_YESNO;
  SDL_MessageBoxButtonData yesNoButtons[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"},
                                             {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"}};
  SDL_MessageBoxButtonData okButton[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK, "OK"}};
  SDL_MessageBoxData data{};
  data.flags = (flags & MB_ICONERROR) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  data.window = (flags & MB_TASKMODAL) ? nullptr : nullptr;
  data.title = caption.c_str();
  data.message = text.c_str();
  data.numbuttons = yesNo ? 2 : 1;
  data.buttons = yesNo ? yesNoButtons : okButton;
  int pressed = yesNo ? IDNO : IDOK;
  std::fprintf(stderr, "%s\n---\n", text.c_str());
  if (SDL_ShowMessageBox(&data, &pressed) != 0) return yesNo ? IDNO : IDOK;
  return pressed < 0 ? (yesNo ? IDNO : IDOK) : pressed;
}

IPresenter& SdlHost::Presenter() { return *presenter_; }

namespace {
void AudioCallback(void* user, Uint8* stream, int len) {
  auto* source = static_cast<IAudioSource*>(user);
  std::memset(stream, 0, static_cast<size_t>(len));
  source->Mix(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / 4);
}
}  // namespace

bool SdlHost::OpenAudio(IAudioSource* source) {
  CloseAudio();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{}, have{};
  want.freq = kAudioRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = AudioCallback;
  want.userdata = source;
  audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (audioDevice_ == 0) return false;
  SDL_PauseAudioDevice(audioDevice_, 0);
  return true;
}

void SdlHost::CloseAudio() {
  if (audioDevice_ != 0) {
    SDL_CloseAudioDevice(audioDevice_);
    audioDevice_ = 0;
  }
}

void SdlHost::SetClipboardText(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

void SdlHost::OpenHelpFile(const std::string& path) {
  // The desktop's opener, started directly (no shell parses the path).
  pid_t pid;
  const char* argv[] = {"xdg-open", path.c_str(), nullptr};
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    std::fprintf(stderr, "cannot open the help file %s\n", path.c_str());
}

}  // namespace velka::platform
