// The real platform's window and single-instance lock (SDL dummy drivers).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/real/sdl_host.h"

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
  const std::string title = "velka-lock-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed());
  auto first = host.AcquireInstanceLock(title);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(host.AcquireInstanceLock(title), nullptr);
  EXPECT_NE(host.AcquireInstanceLock(title + "-other"), nullptr);  // per title
  first.reset();
  EXPECT_NE(host.AcquireInstanceLock(title), nullptr);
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
