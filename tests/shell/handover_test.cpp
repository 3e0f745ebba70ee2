// The parking hand-over between the window thread (this test's thread) and
// the game thread, on the real platform with SDL's dummy drivers.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/engine.h"
#include "engine/shell/services.h"
#include "platform/real/sdl_host.h"
#include "tests/support/headless.h"
#include "tests/support/scenario.h"

namespace velka {
namespace {

using namespace std::chrono_literals;

class HandoverTest : public ::testing::Test {
 protected:
  void StartGame(const char* startSource) {
    game_.AddTextLists();
    game_.AddScript("START.SNR", startSource);
    e_.baseDir = game_.path().string() + "/";
    std::string failed;
    ASSERT_TRUE(OpenArchives(e_, failed)) << failed;
    ASSERT_EQ(CreateDisplayObject(e_), 0u);
    ASSERT_EQ(CreateDisplayDevice(e_, true, true), 0u);
    InitTables(e_);
    ASSERT_EQ(e_.gameThread.Start(), 0);
    e_.gameThread.Pause(false, true);
  }
  void TearDown() override {
    e_.gameThread.Stop();
    e_.gameThread.Join();
  }
  uint64_t Executed() { return ScriptInstructionCount(e_); }

  test::GameFolder game_;
  platform::SdlHost host_;
  Engine e_{Velka2Profile(), host_};
};

constexpr const char* kBusyLoop = "loop:\n  settimer 1\n  waittimer\n  jump loop\n";

TEST_F(HandoverTest, ParkedLoopDoesNotRunUntilResumed) {
  StartGame(kBusyLoop);
  std::this_thread::sleep_for(50ms);
  for (int round = 0; round < 3; ++round) {
    e_.gameThread.Pause(true, true);
    // Pause returns only once the loop is parked, and it stays put.
    EXPECT_TRUE(e_.gameThread.Parked());
    uint64_t before = Executed();
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(Executed(), before);
    EXPECT_TRUE(e_.gameThread.Parked());
    e_.gameThread.Pause(false, true);
    auto deadline = std::chrono::steady_clock::now() + 2s;
    while (Executed() == before && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    EXPECT_GT(Executed(), before) << "the loop did not run again after resuming";
  }
}

TEST_F(HandoverTest, PaintWhileParkedDrawsOnTheWindowThread) {
  StartGame(kBusyLoop);
  e_.gameThread.Pause(true, true);
  ASSERT_TRUE(e_.gameThread.Parked());
  e_.gameThread.RequestRedraw();
  EXPECT_EQ(e_.gameThread.RedrawCount(), 0);  // drawn at once, here
  e_.gameThread.Pause(false, true);
}

TEST_F(HandoverTest, PauseAfterTheScenarioEndedDoesNotWait) {
  StartGame("  end\n");
  auto deadline = std::chrono::steady_clock::now() + 2s;
  while (e_.gameThread.Running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  // The loop is gone; parking must return instead of waiting for ever.
  auto start = std::chrono::steady_clock::now();
  e_.gameThread.Pause(true, true);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST_F(HandoverTest, RunOnLoopWithoutWaitsStillParksAndStops) {
  // Run-on and an endless loop: one Step would never return by itself.
  StartGame("  runon 1\nloop:\n  inc 0\n  jump loop\n");
  std::this_thread::sleep_for(20ms);
  auto start = std::chrono::steady_clock::now();
  e_.gameThread.Pause(true, true);
  EXPECT_TRUE(e_.gameThread.Parked());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  e_.gameThread.Pause(false, true);
  std::this_thread::sleep_for(20ms);
  start = std::chrono::steady_clock::now();
  e_.gameThread.Stop();
  e_.gameThread.Join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST_F(HandoverTest, ResumingARunningLoopLeavesTheSoundChannelsToIt) {
  // The scenario rebuilds the effect channels without pause. Activations that
  // arrive while the loop runs (no deactivation before them) must not refresh
  // the channels' volumes from this thread while the loop replaces them.
  StartGame("loop:\n  se.count 8\n  se.count 3\n  jump loop\n");
  for (int i = 0; i < 300; ++i) {
    e_.gameThread.Pause(false, true);
    std::this_thread::sleep_for(100us);
  }
  uint64_t before = Executed();
  auto deadline = std::chrono::steady_clock::now() + 2s;
  while (Executed() == before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_GT(Executed(), before) << "the loop stopped running";
}

TEST_F(HandoverTest, StopEndsARunningLoopPromptly) {
  StartGame(kBusyLoop);
  auto start = std::chrono::steady_clock::now();
  e_.gameThread.Stop();
  e_.gameThread.Join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_FALSE(e_.gameThread.Running());
}

}  // namespace
}  // namespace velka
