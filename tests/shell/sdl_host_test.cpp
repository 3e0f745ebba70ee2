// The real platform's window, single-instance lock and its signal to the
// first instance, and the player's comforts: full screen, scaling, screenshots
// and the game controller (SDL dummy drivers, events injected into SDL's queue).
#include "platform/real/sdl_host.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "platform/png_file.h"
#include "tests/support/headless.h"

namespace velka::platform {
namespace {

TEST(SdlHost, WindowHasTheGameSizeAndTitle) {
  SdlHost host;
  ASSERT_TRUE(host.CreateMainWindow("Velka2 テスト", false));
  int w = 0, h = 0;
  std::string title;
  ASSERT_TRUE(host.WindowDetails(w, h, title));
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(title, "Velka2 テスト");
  EXPECT_TRUE(host.HasWindow());
  host.DestroyMainWindow();
  EXPECT_FALSE(host.HasWindow());
}

TEST(SdlHost, SecondInstanceOfATitleIsRefusedUntilTheFirstEnds) {
  SdlHost host;
  const std::string title =
      "velka-lock-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed());
  auto first = host.AcquireInstanceLock(title);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(host.AcquireInstanceLock(title), nullptr);
  EXPECT_NE(host.AcquireInstanceLock(title + "-other"), nullptr);  // per title
  first.reset();
  EXPECT_NE(host.AcquireInstanceLock(title), nullptr);
}

// Points XDG_RUNTIME_DIR and TMPDIR at folders of the test's own for its
// lifetime.
class RuntimeDirs {
 public:
  RuntimeDirs() : runtime_(dirs_.path() / "runtime"), tmp_(dirs_.path() / "tmp") {
    std::filesystem::create_directories(runtime_);
    std::filesystem::create_directories(tmp_);
    chmod(runtime_.c_str(), 0700);
    Save("XDG_RUNTIME_DIR", runtime_);
    Save("TMPDIR", tmp_);
  }
  ~RuntimeDirs() {
    for (auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  const std::filesystem::path& runtime() const { return runtime_; }
  const std::filesystem::path& tmp() const { return tmp_; }

 private:
  void Save(const std::string& name, const std::filesystem::path& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
  }
  test::TempDir dirs_;
  std::filesystem::path runtime_, tmp_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

bool WaitForRaises(const SdlHost& host, int n) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (host.RaiseRequests() < n && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return host.RaiseRequests() == n;
}

TEST(SdlHost, SecondInstanceAsksTheFirstToComeForwardThroughItsSocket) {
  RuntimeDirs dirs;
  SdlHost host;
  auto first = host.AcquireInstanceLock("Velka2");
  ASSERT_NE(first, nullptr);
  // The lock and its socket are in the runtime folder; no process id is kept.
  ASSERT_TRUE(std::filesystem::exists(dirs.runtime() / "velka-Velka2.sock"));
  EXPECT_EQ(std::filesystem::file_size(dirs.runtime() / "velka-Velka2.lock"), 0u);
  EXPECT_EQ(host.AcquireInstanceLock("Velka2"), nullptr);
  EXPECT_TRUE(WaitForRaises(host, 1));
  EXPECT_EQ(host.AcquireInstanceLock("Velka2"), nullptr);
  EXPECT_TRUE(WaitForRaises(host, 2));
  first.reset();
  EXPECT_FALSE(std::filesystem::exists(dirs.runtime() / "velka-Velka2.sock"));
}

TEST(SdlHost, LockAndSocketLeftByADeadInstanceAreTakenOver) {
  RuntimeDirs dirs;
  // A socket nobody listens on any more, and the lock file beside it.
  std::string sock = (dirs.runtime() / "velka-Velka2.sock").string();
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, sock.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
  std::ofstream(dirs.runtime() / "velka-Velka2.lock") << "12345\n";
  SdlHost host;
  auto first = host.AcquireInstanceLock("Velka2");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(host.AcquireInstanceLock("Velka2"), nullptr);
  EXPECT_TRUE(WaitForRaises(host, 1));
}

TEST(SdlHost, RuntimeFolderMustBeTheUsersOwnAndClosedToOthers) {
  RuntimeDirs dirs;
  EXPECT_EQ(PrivateRuntimeDir(), dirs.runtime().string());
  // A runtime folder others can write to is not used: a private one is made.
  chmod(dirs.runtime().c_str(), 0777);
  std::filesystem::path own = dirs.tmp() / ("velka-" + std::to_string(getuid()));
  EXPECT_EQ(PrivateRuntimeDir(), own.string());
  struct stat st;
  ASSERT_EQ(stat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // That folder opened to others is refused as well; the game then runs
  // without the single-instance rule rather than trust it.
  chmod(own.c_str(), 0777);
  EXPECT_EQ(PrivateRuntimeDir(), "");
  SdlHost host;
  auto lock = host.AcquireInstanceLock("Velka2");
  EXPECT_NE(lock, nullptr);
  EXPECT_NE(host.AcquireInstanceLock("Velka2"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(own / "velka-Velka2.lock"));
  // A link planted in its place is refused too.
  std::filesystem::remove(own);
  std::filesystem::create_directory_symlink(dirs.runtime(), own);
  EXPECT_EQ(PrivateRuntimeDir(), "");
}

TEST(SdlHost, MessagesSentFromAnotherThreadAreHandledOnTheWindowThread) {
  SdlHost host;
  std::thread::id handledOn;
  host.SetWindowProc([&](const Message& m) -> intptr_t {
    handledOn = std::this_thread::get_id();
    return m.msg == UM_SHOWERROR ? 42 : 0;
  });
  std::atomic<intptr_t> result{0};
  std::thread sender([&] { result = host.SendMessage(Message{UM_SHOWERROR, 0, 0}); });
  // The window thread handles sent messages while it waits for other work.
  while (result == 0) host.DispatchSentMessages();
  sender.join();
  EXPECT_EQ(result, 42);
  EXPECT_EQ(handledOn, std::this_thread::get_id());
}

SDL_Event KeyEvent(uint32_t type, SDL_Keycode sym, uint16_t mod = 0) {
  SDL_Event ev{};
  ev.type = type;
  ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  ev.key.keysym.sym = sym;
  ev.key.keysym.mod = mod;
  return ev;
}

std::vector<SDL_Event> Press(SDL_Keycode sym, uint16_t mod = 0) {
  return {KeyEvent(SDL_KEYDOWN, sym, mod), KeyEvent(SDL_KEYUP, sym, mod)};
}

SDL_Event MouseButton(uint32_t type, int x, int y) {
  SDL_Event ev{};
  ev.type = type;
  ev.button.button = SDL_BUTTON_LEFT;
  ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  ev.button.x = x;
  ev.button.y = y;
  return ev;
}

SDL_Event PadButton(uint32_t type, SDL_GameControllerButton button) {
  SDL_Event ev{};
  ev.type = type;
  ev.cbutton.button = static_cast<uint8_t>(button);
  ev.cbutton.state = type == SDL_CONTROLLERBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  return ev;
}

SDL_Event PadAxis(SDL_GameControllerAxis axis, int16_t value) {
  SDL_Event ev{};
  ev.type = SDL_CONTROLLERAXISMOTION;
  ev.caxis.axis = static_cast<uint8_t>(axis);
  ev.caxis.value = value;
  return ev;
}

// Pushes `events` into SDL's queue and a quit event after `quitAfterMs`, and
// runs the host's message loop until the quit arrives (as WM_CLOSE). Returns
// the messages the game received before it.
std::vector<Message> Pump(SdlHost& host, const std::vector<SDL_Event>& events, int quitAfterMs = 0) {
  for (SDL_Event ev : events) SDL_PushEvent(&ev);
  std::thread quitter([quitAfterMs] {
    std::this_thread::sleep_for(std::chrono::milliseconds(quitAfterMs));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  });
  std::vector<Message> got;
  Message m;
  while (host.GetMessage(m) && m.msg != WM_CLOSE) got.push_back(m);
  quitter.join();
  return got;
}

bool Down(SdlHost& host, int key) { return (host.GetAsyncKeyState(key) & 0x8000) != 0; }

TEST(SdlHost, AltEnterAndF11ToggleFullScreenWithoutReachingTheGame) {
  SdlHost host;
  ASSERT_TRUE(host.CreateMainWindow("Velka2", false));
  host.ShowWindow(SW_SHOW);
  EXPECT_FALSE(host.IsFullscreen());
  EXPECT_TRUE(SDL_GetWindowFlags(host.Window()) & SDL_WINDOW_RESIZABLE);
  Pump(host, Press(SDLK_F11));
  EXPECT_TRUE(host.IsFullscreen());
  EXPECT_EQ(SDL_GetWindowFlags(host.Window()) & SDL_WINDOW_FULLSCREEN_DESKTOP, SDL_WINDOW_FULLSCREEN_DESKTOP);
  Pump(host, Press(SDLK_RETURN, KMOD_LALT));
  EXPECT_FALSE(host.IsFullscreen());
  EXPECT_EQ(host.GetAsyncKeyState(vk::kReturn), 0);  // the game never saw that Return
  Pump(host, Press(SDLK_RETURN, KMOD_RALT));
  EXPECT_TRUE(host.IsFullscreen());
  // Return without Alt is the game's key.
  Pump(host, Press(SDLK_RETURN));
  EXPECT_TRUE(host.IsFullscreen());
  EXPECT_EQ(host.GetAsyncKeyState(vk::kReturn), 0x0001);
}

TEST(SdlHost, MouseArrivesInGamePixelsAfterTheWindowIsResized) {
  SdlHost host;
  ASSERT_TRUE(host.CreateMainWindow("Velka2", false));
  host.ShowWindow(SW_SHOW);
  struct Case {
    int w, h, x, y, gx, gy;
  } cases[] = {
      // once, centred: the picture at (100, 50); points on the bars clamp to it
      {1000, 700, 500, 350, 400, 300},
      {1000, 700, 100, 50, 0, 0},
      {1000, 700, 5, 5, 0, 0},
      {1000, 700, 999, 699, 799, 599},
      // twice: the picture at (50, 50)
      {1700, 1300, 52, 52, 1, 1},
      {1700, 1300, 851, 651, 400, 300},
      // smaller than the picture: 400 × 300 at (0, 50)
      {400, 400, 200, 200, 400, 300},
      {400, 400, 399, 10, 798, 0},
  };
  for (const Case& c : cases) {
    SDL_SetWindowSize(host.Window(), c.w, c.h);
    int w = 0, h = 0;
    SDL_GetWindowSize(host.Window(), &w, &h);
    ASSERT_EQ(w, c.w);
    ASSERT_EQ(h, c.h);
    std::vector<Message> got =
        Pump(host, {MouseButton(SDL_MOUSEBUTTONDOWN, c.x, c.y), MouseButton(SDL_MOUSEBUTTONUP, c.x, c.y)});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].msg, WM_LBUTTONDOWN);
    EXPECT_EQ(got[0].lParam, MakeLParam(c.gx, c.gy)) << c.w << "x" << c.h << " at " << c.x << "," << c.y;
    EXPECT_EQ(host.CursorPos().x, c.gx);
    EXPECT_EQ(host.CursorPos().y, c.gy);
  }
}

TEST(SdlHost, F12WritesTheGamePictureAsAPngThatNeverOverwritesAnother) {
  test::TempDir dir;
  SdlHost host;
  ASSERT_TRUE(host.CreateMainWindow("Velka2", false));
  host.ShowWindow(SW_SHOW);
  SDL_SetWindowSize(host.Window(), 1700, 1300);  // the window's scale is not the shot's
  const auto folder = dir.path() / "saves" / "screenshots";
  host.SetScreenshotFolder(folder.string());
  std::vector<uint32_t> frame(800 * 600);
  for (size_t i = 0; i < frame.size(); ++i)
    frame[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  host.Presenter().Present(frame.data(), 800, 600);  // on the window thread: shown at once
  std::vector<SDL_Event> twice = Press(SDLK_F12);
  twice.push_back(KeyEvent(SDL_KEYDOWN, SDLK_F12));
  twice.push_back(KeyEvent(SDL_KEYUP, SDLK_F12));
  EXPECT_TRUE(Pump(host, twice).empty());
  EXPECT_EQ(host.GetAsyncKeyState(vk::kF1 + 11), 0);  // the game never saw F12

  std::vector<std::filesystem::path> shots;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) shots.push_back(entry.path());
  ASSERT_EQ(shots.size(), 2u);  // taken within the same second, the second gets its own name
  for (const auto& shot : shots) {
    EXPECT_EQ(shot.extension(), ".png");
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPng(shot.string(), pixels, w, h)) << shot;
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_TRUE(pixels == frame) << shot;
  }
  // The window's title names a shot (outside the picture) until the message
  // loop puts the game's title back.
  int w = 0, h = 0;
  std::string title;
  ASSERT_TRUE(host.WindowDetails(w, h, title));
  EXPECT_TRUE(std::any_of(shots.begin(), shots.end(), [&](const std::filesystem::path& shot) {
    return title == "Screenshot saved: " + shot.filename().string();
  })) << title;
}

TEST(SdlHost, NoScreenshotIsWrittenBeforeTheFirstFrameOrWhereNoFolderCanBeMade) {
  test::TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  SdlHost host;
  ASSERT_TRUE(host.CreateMainWindow("Velka2", false));
  host.SetScreenshotFolder((dir.path() / "shots").string());
  Pump(host, Press(SDLK_F12));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "shots"));
  int w = 0, h = 0;
  std::string title;
  ASSERT_TRUE(host.WindowDetails(w, h, title));
  EXPECT_EQ(title, "Velka2");  // nothing taken, nothing said
  std::vector<uint32_t> frame(800 * 600, 0xFF102030);
  host.Presenter().Present(frame.data(), 800, 600);
  host.SetScreenshotFolder((dir.path() / "file" / "shots").string());  // under a file
  Pump(host, Press(SDLK_F12));  // reported on standard error, nothing breaks
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "file"));
  ASSERT_TRUE(host.WindowDetails(w, h, title));
  EXPECT_EQ(title, "Screenshot not saved");
}

// A frame of distinct pixels for each `seed`.
std::vector<uint32_t> TestFrame(uint32_t seed) {
  std::vector<uint32_t> frame(800 * 600);
  for (size_t i = 0; i < frame.size(); ++i)
    frame[i] = 0xFF000000u | static_cast<uint32_t>((i + seed * 7919u) * 2654435761u >> 8);
  return frame;
}

// The colour (0xRRGGBB) of the window's pixel at x, y.
uint32_t WindowPixel(SDL_Window* window, int x, int y) {
  SDL_Surface* s = SDL_GetWindowSurface(window);
  if (!s || x >= s->w || y >= s->h) return 0xDEADBEEF;
  uint32_t pixel = static_cast<const uint32_t*>(s->pixels)[static_cast<size_t>(y) * (s->pitch / 4) + x];
  uint8_t r, g, b;
  SDL_GetRGB(pixel, s->format, &r, &g, &b);
  return uint32_t{r} << 16 | uint32_t{g} << 8 | b;
}

TEST(SdlHost, FramesAreShownOneToOneOrFittedAndAgainWhenExposed) {
  SdlHost host;
  ASSERT_TRUE(host.CreateMainWindow("Velka2", false));
  host.ShowWindow(SW_SHOW);
  const std::vector<uint32_t> frame = TestFrame(1);
  const auto at = [&](int x, int y) { return frame[static_cast<size_t>(y) * 800 + x] & 0xFFFFFF; };
  host.Presenter().Present(frame.data(), 800, 600);
  const int points[][2] = {{0, 0}, {799, 0}, {0, 599}, {799, 599}, {401, 299}};
  for (const auto& p : points) EXPECT_EQ(WindowPixel(host.Window(), p[0], p[1]), at(p[0], p[1]));
  // Twice the size: every game pixel covers two by two window pixels, at once.
  SDL_SetWindowSize(host.Window(), 1600, 1200);
  Pump(host, {});
  const auto scaledAsFrame = [&] {
    for (const auto& p : points) {
      EXPECT_EQ(WindowPixel(host.Window(), 2 * p[0], 2 * p[1]), at(p[0], p[1]));
      EXPECT_EQ(WindowPixel(host.Window(), 2 * p[0] + 1, 2 * p[1] + 1), at(p[0], p[1]));
    }
  };
  scaledAsFrame();
  // Something painted over the window: an expose shows the last frame again.
  SDL_Surface* s = SDL_GetWindowSurface(host.Window());
  ASSERT_NE(s, nullptr);
  SDL_FillRect(s, nullptr, 0);
  SDL_Event exposed{};
  exposed.type = SDL_WINDOWEVENT;
  exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
  exposed.window.windowID = SDL_GetWindowID(host.Window());
  std::vector<Message> got = Pump(host, {exposed});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].msg, WM_PAINT);
  scaledAsFrame();
  // Back to the picture's size, then a new frame.
  SDL_SetWindowSize(host.Window(), 800, 600);
  const std::vector<uint32_t> next = TestFrame(2);
  host.Presenter().Present(next.data(), 800, 600);
  for (const auto& p : points)
    EXPECT_EQ(WindowPixel(host.Window(), p[0], p[1]),
              next[static_cast<size_t>(p[1]) * 800 + p[0]] & 0xFFFFFF);
}

TEST(SdlHost, GameThreadFramesAreHandedOverAtMostOncePerDisplayFrame) {
  test::TempDir dir;
  SdlHost host;
  ASSERT_TRUE(host.CreateMainWindow("Velka2", false));
  host.ShowWindow(SW_SHOW);
  host.SetScreenshotFolder(dir.path().string());
  constexpr int kFrames = 13;
  std::atomic<bool> done{false};
  const auto start = std::chrono::steady_clock::now();
  std::thread game([&] {
    for (uint32_t i = 0; i < kFrames; ++i) {
      std::vector<uint32_t> frame = TestFrame(i);
      host.Presenter().Present(frame.data(), 800, 600);
    }
    done = true;
    host.PostMessage(Message{WM_COMMAND, 0, 0});
  });
  Message m;
  while (!done) host.GetMessage(m);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  game.join();
  // The dummy display has no known refresh rate: 60 frames a second.
  EXPECT_GE(elapsed, std::chrono::microseconds(16667) * (kFrames - 1) - std::chrono::milliseconds(2));
  // The newest frame is the one on screen, and the one a screenshot takes.
  const std::vector<uint32_t> last = TestFrame(kFrames - 1);
  for (int y : {0, 333, 599})
    for (int x : {0, 517, 799})
      EXPECT_EQ(WindowPixel(host.Window(), x, y), last[static_cast<size_t>(y) * 800 + x] & 0xFFFFFF);
  Pump(host, Press(SDLK_F12));
  std::vector<std::filesystem::path> shots;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) shots.push_back(entry.path());
  ASSERT_EQ(shots.size(), 1u);
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(ReadPng(shots[0].string(), pixels, w, h));
  EXPECT_TRUE(pixels == last);
}

TEST(SdlHost, ControllerButtonsActAsTheirKeysWhileHeld) {
  SdlHost host;
  ASSERT_TRUE(host.CreateMainWindow("Velka2", false));
  struct Case {
    SDL_GameControllerButton button;
    std::vector<int> keys;
  } cases[] = {
      {SDL_CONTROLLER_BUTTON_A, {vk::kReturn}},
      {SDL_CONTROLLER_BUTTON_B, {vk::kEscape, vk::kRButton}},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, {vk::kUp}},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, {vk::kDown}},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, {vk::kLeft}},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, {vk::kRight}},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, {vk::kControl}},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, {vk::kShift}},
  };
  const int watched[] = {vk::kReturn, vk::kEscape, vk::kRButton, vk::kUp,    vk::kDown,
                         vk::kLeft,   vk::kRight,  vk::kControl, vk::kShift, vk::kLButton};
  for (const Case& c : cases) {
    for (int key : watched) host.GetAsyncKeyState(key);  // forget earlier presses
    EXPECT_TRUE(Pump(host, {PadButton(SDL_CONTROLLERBUTTONDOWN, c.button)}).empty());
    for (int key : watched) {
      bool bound = std::find(c.keys.begin(), c.keys.end(), key) != c.keys.end();
      EXPECT_EQ(host.GetAsyncKeyState(key), bound ? 0x8001 : 0) << "button " << c.button << " key " << key;
    }
    Pump(host, {PadButton(SDL_CONTROLLERBUTTONUP, c.button)});
    for (int key : c.keys) EXPECT_FALSE(Down(host, key));
  }
  // Buttons without a key do nothing.
  EXPECT_TRUE(Pump(host, {PadButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_GUIDE)}).empty());
}

TEST(SdlHost, AControllerPluggedInWhileRunningIsOpenedAndPlays) {
  SdlHost host;
  ASSERT_TRUE(host.CreateMainWindow("Velka2", false));
  // The dummy driver's window never has the keyboard focus, without which SDL
  // holds back controller input.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // A virtual device with the standard controller layout, attached after start.
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  int index = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(index, 0) << SDL_GetError();
  ASSERT_TRUE(SDL_IsGameController(index));
  SDL_Joystick* device = SDL_JoystickOpen(index);
  ASSERT_NE(device, nullptr);
  // Button changes become events when SDL next pumps: give each a moment.
  Pump(host, {}, 50);  // the host opens it as a game controller
  SDL_JoystickSetVirtualButton(device, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
  Pump(host, {}, 50);
  EXPECT_TRUE(Down(host, vk::kReturn));
  SDL_JoystickSetVirtualButton(device, SDL_CONTROLLER_BUTTON_A, SDL_RELEASED);
  Pump(host, {}, 50);
  EXPECT_FALSE(Down(host, vk::kReturn));
  SDL_JoystickClose(device);
  SDL_JoystickDetachVirtual(index);
  Pump(host, {}, 50);  // unplugged: closed again, nothing breaks
}

TEST(SdlHost, LeftStickMovesTheCursorPastItsDeadZone) {
  SdlHost host;
  ASSERT_TRUE(host.CreateMainWindow("Velka2", false));
  host.ShowWindow(SW_SHOW);
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 400;
  motion.motion.y = 300;
  Pump(host, {motion});
  ASSERT_EQ(host.CursorPos().x, 400);
  // Inside the dead zone the cursor stays.
  Pump(host, {PadAxis(SDL_CONTROLLER_AXIS_LEFTX, 5000), PadAxis(SDL_CONTROLLER_AXIS_LEFTY, -5000)}, 150);
  EXPECT_EQ(host.CursorPos().x, 400);
  EXPECT_EQ(host.CursorPos().y, 300);
  // Full right: moves right by the time it is held (700 pixels a second), not
  // by the number of passes, and neither up nor down.
  auto start = std::chrono::steady_clock::now();
  Pump(host, {PadAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767), PadAxis(SDL_CONTROLLER_AXIS_LEFTY, 0)}, 200);
  double heldMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  Point moved = host.CursorPos();
  EXPECT_GT(moved.x, 400 + 20);
  EXPECT_LE(moved.x, 400 + 0.7 * heldMs + 1);
  EXPECT_EQ(moved.y, 300);
  // Released: the cursor stays where the stick left it.
  Pump(host, {PadAxis(SDL_CONTROLLER_AXIS_LEFTX, 0)});
  moved = host.CursorPos();
  Pump(host, {}, 100);
  EXPECT_EQ(host.CursorPos().x, moved.x);
  EXPECT_EQ(host.CursorPos().y, 300);
  // Held up for long: clamped at the top edge; a click lands there.
  Pump(host, {PadAxis(SDL_CONTROLLER_AXIS_LEFTY, -32768)}, 1000);
  EXPECT_EQ(host.CursorPos().y, 0);
  Pump(host, {PadAxis(SDL_CONTROLLER_AXIS_LEFTY, 0)});
}

}  // namespace
}  // namespace velka::platform
