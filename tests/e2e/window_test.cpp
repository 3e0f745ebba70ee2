// The velka2 demo in a real window on an X server (Xvfb), with no window
// manager and with one (openbox): full screen on and off shows the picture
// fitted to the window as it really is, and a click on the title reaches the
// game even when the window has lost the keyboard focus. Needs Xvfb, xdotool
// and openbox (scripts/deps.sh installs them); skips without them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/real/picture_fit.h"
#include "tests/support/headless.h"

// Last: Xlib defines macros (None, Status) that other headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velka::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::FitPicture;
using platform::PictureRect;

constexpr int kScreenW = 1280, kScreenH = 1024;  // the X server's screen

bool OnPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((fs::path(dir) / tool).c_str(), X_OK) == 0) return true;
  return false;
}

// A process started here and ended (SIGTERM) with the object.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& dir = {}) {
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, devnull, 1);
    posix_spawn_file_actions_adddup2(&actions, devnull, 2);
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(devnull);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

// Input as a player gives it, through xdotool on the test's X server
// (DISPLAY is set while the server runs).
void Xdotool(const std::string& args) {
  if (std::system(("xdotool " + args).c_str()) != 0) ADD_FAILURE() << "xdotool " << args << " failed";
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

struct Shot {
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * w + x] & 0xFFFFFF; }
};

bool Near(uint32_t a, uint32_t b) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > 8) return false;
  return true;
}

// The velka2 demo on its own X server, with or without a window manager.
// The screen and the windows are read through Xlib; input goes through
// xdotool, as a player's would.
class WindowedDemo {
 public:
  explicit WindowedDemo(bool windowManager) {
    int fds[2];
    if (pipe(fds) != 0) return;
    // The server picks a free display and writes its number to fds[1].
    server_.emplace(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                 std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24",
                                 "-nolisten", "tcp"},
        Environment());
    close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    char buf[16] = {};
    if (poll(&p, 1, 10000) > 0 && read(fds[0], buf, sizeof buf - 1) > 0)
      display_ = ":" + std::string(buf, std::strcspn(buf, "\n"));
    close(fds[0]);
    if (display_.empty() || !(x_ = XOpenDisplay(display_.c_str()))) return;
    // Windows come and go while they are looked at (SDL makes its window
    // anew on a switch): a request about a window gone fails quietly.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    setenv("DISPLAY", display_.c_str(), 1);
    root_ = DefaultRootWindow(x_);
    if (windowManager) {
      wm_.emplace(std::vector<std::string>{"openbox"}, Environment());
      WaitFor([&] { return Redirected(); }, 10s);  // it manages the screen
    }
    fs::create_directories(dirs_.path() / "run");
    chmod((dirs_.path() / "run").c_str(), 0700);
    std::vector<std::string> env = Environment();
    env.push_back("SDL_VIDEODRIVER=x11");
    env.push_back("SDL_AUDIODRIVER=dummy");
    env.push_back("XDG_RUNTIME_DIR=" + (dirs_.path() / "run").string());  // its own instance lock
    game_.emplace(std::vector<std::string>{ProgramPath("velka2").string(), "--save-dir",
                                           (dirs_.path() / "saves").string()},
                  env, fs::path(VELKA_BINARY_DIR) / "games" / "velka2-demo");
  }
  ~WindowedDemo() {
    game_.reset();
    wm_.reset();
    if (x_) XCloseDisplay(x_);
    server_.reset();
    unsetenv("DISPLAY");
  }
  WindowedDemo(const WindowedDemo&) = delete;
  WindowedDemo& operator=(const WindowedDemo&) = delete;

  bool Started() const { return x_ && game_ && game_->Running(); }

  // The game's window on screen now (SDL may make it anew), or 0.
  Window GameWindow() const { return Find(root_); }
  // A window's client area on the screen; empty without the window.
  PictureRect Geometry(Window w) const {
    PictureRect r;
    Window root, child;
    unsigned width, height, border, depth;
    int x, y;
    if (!w || !XGetGeometry(x_, w, &root, &x, &y, &width, &height, &border, &depth) ||
        !XTranslateCoordinates(x_, w, root_, 0, 0, &x, &y, &child))
      return r;
    return PictureRect{x, y, static_cast<int>(width), static_cast<int>(height)};
  }
  Shot Screen() const {
    Shot s;
    XImage* image = XGetImage(x_, root_, 0, 0, kScreenW, kScreenH, AllPlanes, ZPixmap);
    if (!image) return s;
    s.w = kScreenW;
    s.h = kScreenH;
    s.pixels.resize(size_t{kScreenW} * kScreenH);
    for (int y = 0; y < kScreenH; ++y)
      for (int x = 0; x < kScreenW; ++x)
        s.pixels[static_cast<size_t>(y) * kScreenW + x] = static_cast<uint32_t>(XGetPixel(image, x, y));
    XDestroyImage(image);
    return s;
  }
  // The game's picture where it must be in `window` as it is now, fitted to
  // its real size, at game resolution. Empty when the rest of the window is
  // not black bars.
  static std::vector<uint32_t> Picture(const Shot& s, const PictureRect& window) {
    const PictureRect fit = FitPicture(window.w, window.h);
    // At 1280 x 1024 and 800 x 600 the fit is one to one.
    if (s.w != kScreenW || fit.w != 800 || fit.h != 600 || window.x < 0 || window.y < 0 ||
        window.x + window.w > s.w || window.y + window.h > s.h)
      return {};
    std::vector<uint32_t> out;
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) out.push_back(s.At(window.x + fit.x + x, window.y + fit.y + y));
    for (int y = 0; y < window.h; y += 7)
      for (int x = 0; x < window.w; x += 7) {
        const bool inPicture = x >= fit.x && x < fit.x + fit.w && y >= fit.y && y < fit.y + fit.h;
        if (!inPicture && s.At(window.x + x, window.y + y) != 0) return {};
      }
    return out;
  }
  void Key(const std::string& key) const {
    Window w = 0;
    WaitFor([&] { return (w = GameWindow()) != 0; }, 5s);
    Xdotool("key --window " + std::to_string(w) + " " + key);
  }
  // Another program takes the keyboard focus.
  void FocusElsewhere() const {
    XSetInputFocus(x_, root_, RevertToPointerRoot, CurrentTime);
    XSync(x_, False);
  }

 private:
  std::vector<std::string> Environment() const {
    const char* path = std::getenv("PATH");
    std::vector<std::string> env{"PATH=" + std::string(path ? path : "/usr/bin"),
                                 "HOME=" + dirs_.path().string()};
    if (!display_.empty()) env.push_back("DISPLAY=" + display_);
    return env;
  }
  bool Redirected() const {
    XWindowAttributes a;
    return XGetWindowAttributes(x_, root_, &a) && (a.all_event_masks & SubstructureRedirectMask);
  }
  // A viewable window under `w` whose _NET_WM_PID is the game's.
  Window Find(Window w) const {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(x_, w, &root, &parent, &children, &n)) return 0;
    Window found = 0;
    for (unsigned i = n; i-- > 0 && !found;) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(x_, children[i], &a) || a.map_state != IsViewable) continue;
      found = Pid(children[i]) == game_->pid() ? children[i] : Find(children[i]);
    }
    if (children) XFree(children);
    return found;
  }
  long Pid(Window w) const {
    Atom type;
    int format;
    unsigned long count, rest;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(x_, w, XInternAtom(x_, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &rest, &data) == Success &&
        data && count == 1 && format == 32)
      pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pid;
  }
  TempDir dirs_;
  std::optional<Child> server_, wm_, game_;
  std::string display_;
  Display* x_ = nullptr;
  Window root_ = 0;
};

size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += !Near(a[i], b[i]);
  return n;
}

void PlayInAWindow(bool windowManager) {
  for (const char* tool : {"Xvfb", "xdotool"})
    if (!OnPath(tool))
      GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs the window test's tools)";
  if (windowManager && !OnPath("openbox"))
    GTEST_SKIP() << "openbox is not installed (scripts/deps.sh installs it)";
  WindowedDemo demo(windowManager);
  ASSERT_TRUE(demo.Started()) << "Xvfb or velka2 did not start";
  ASSERT_TRUE(WaitFor([&] { return demo.GameWindow() != 0; }, 10s)) << "no window appeared";

  // The title in the window, as the reference picture.
  std::vector<uint32_t> title;
  PictureRect window;
  ASSERT_TRUE(WaitFor(
      [&] {
        window = demo.Geometry(demo.GameWindow());
        std::vector<uint32_t> now = demo.Picture(demo.Screen(), window);
        const bool settled =
            !now.empty() && now == title && Differing(now, std::vector<uint32_t>(now.size())) > 50000;
        title = std::move(now);
        return settled;
      },
      10s))
      << "the title never showed in the " << window.w << " x " << window.h << " window";
  const PictureRect windowed = window;
  EXPECT_EQ(windowed.w, 800);
  EXPECT_EQ(windowed.h, 600);

  // Full screen covers the screen, the picture fitted in its middle; and back.
  // A switch may make the window anew: the same window must pass twice.
  for (bool full : {true, false}) {
    demo.Key("F11");
    size_t off = 0;
    Window passed = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
          const Window w = demo.GameWindow();
          window = demo.Geometry(w);
          off = Differing(demo.Picture(demo.Screen(), window), title);
          const bool fits = off == 0 && (full ? window.w == kScreenW && window.h == kScreenH
                                              : window.w == windowed.w && window.h == windowed.h);
          const bool twice = fits && w == passed;
          passed = fits ? w : 0;
          return twice;
        },
        10s))
        << (full ? "full screen" : "back in a window") << ": window " << window.w << " x " << window.h
        << " at " << window.x << "," << window.y << ", " << off << " pixels off the title";
  }

  // The player points at "new game"; then another program takes the keyboard
  // focus (the game parks), and the click on the button brings the window
  // forward and starts the game whether or not a window manager is there.
  platform::Point button = platform::GameToWindow(FitPicture(window.w, window.h), 590, 322);
  Xdotool("mousemove " + std::to_string(window.x + button.x) + " " + std::to_string(window.y + button.y));
  std::this_thread::sleep_for(300ms);
  demo.FocusElsewhere();
  std::this_thread::sleep_for(300ms);
  // Still the title (its button lit under the pointer) before the click.
  ASSERT_LT(Differing(demo.Picture(demo.Screen(), demo.Geometry(demo.GameWindow())), title), 50000u);
  Xdotool("click 1");
  size_t changed = 0;
  EXPECT_TRUE(WaitFor(
      [&] {
        const std::vector<uint32_t> now = demo.Picture(demo.Screen(), demo.Geometry(demo.GameWindow()));
        changed = now.empty() ? 0 : Differing(now, title);
        return changed > 200000;
      },
      5s))
      << "the click did not start the game: " << changed << " pixels changed";
}

TEST(Window, FullScreenAndClicksWithoutAWindowManager) { PlayInAWindow(false); }

TEST(Window, FullScreenAndClicksUnderAWindowManager) { PlayInAWindow(true); }

}  // namespace
}  // namespace velka::test
