// The real platform's window, single-instance lock and its signal to the
// first instance (SDL dummy drivers).
#include "platform/real/sdl_host.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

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

}  // namespace
}  // namespace velka::platform
