// CInput's snapshot rules, fed through the virtual platform.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "platform/virtual/virtual_host.h"

namespace velka {
namespace {

// input_ is the engine's own CInput, so keys and cursor set on host_ reach it only through Sample.
class InputTest : public ::testing::Test {
 protected:
  platform::VirtualHost host_;
  Engine e_{Velka2Profile(), host_};
  CInput& input_ = e_.input;
};

TEST_F(InputTest, ClicksOutsideTheGameAreaDoNotCount) {
  struct Case {
    int x, y;
    bool counts;
  } cases[] = {{0, 0, true}, {799, 599, true}, {800, 10, false}, {10, 600, false}, {-1, 5, false}};
  for (const Case& c : cases) {
    host_.SetCursor({c.x, c.y});
    host_.Keys().KeyDown(platform::vk::kLButton);
    host_.Keys().KeyDown(platform::vk::kRButton);
    host_.Keys().KeyDown(platform::vk::kReturn);
    // Sample takes the snapshot that Pressed and Down then read.
    input_.Sample();
    EXPECT_EQ(input_.Pressed(platform::vk::kLButton), c.counts) << c.x << "," << c.y;
    EXPECT_EQ(input_.Down(platform::vk::kRButton), c.counts) << c.x << "," << c.y;
    // Return counts in every case, including those where the clicks are dropped.
    EXPECT_TRUE(input_.Down(platform::vk::kReturn));  // keys count wherever the cursor is
    // All three are released so that the next case starts with nothing held.
    host_.Keys().KeyUp(platform::vk::kLButton);
    host_.Keys().KeyUp(platform::vk::kRButton);
    host_.Keys().KeyUp(platform::vk::kReturn);
  }
}

TEST_F(InputTest, WheelNotchesAreTakenOnceByTheNextSample) {
  // Two notches add up to 2 for the next sample.
  input_.AddWheel(1);
  input_.AddWheel(1);
  input_.Sample();
  EXPECT_EQ(input_.Wheel(), 2);
  // The notches were taken by the first sample, so none are left.
  input_.Sample();
  EXPECT_EQ(input_.Wheel(), 0);
}

TEST_F(InputTest, SnapshotFreezesInTheBackground) {
  host_.SetCursor({100, 100});
  host_.Keys().KeyDown(platform::vk::kShift);
  input_.Sample();
  ASSERT_TRUE(input_.Down(platform::vk::kShift));
  // Out of the foreground, Sample keeps the earlier snapshot; wheel notches added meanwhile are
  // kept back.
  host_.SetForeground(false);
  host_.Keys().KeyUp(platform::vk::kShift);
  host_.SetCursor({300, 300});
  input_.AddWheel(3);
  input_.Sample();
  // Nothing changed: the key still reads held, cursor and wheel are the old ones.
  EXPECT_TRUE(input_.Down(platform::vk::kShift));
  EXPECT_EQ(input_.Cursor().x, 100);
  EXPECT_EQ(input_.Wheel(), 0);
  // Back in front, the next sample sees the release, the new cursor and the 3 notches held back.
  host_.SetForeground(true);
  input_.Sample();
  EXPECT_FALSE(input_.Down(platform::vk::kShift));
  EXPECT_EQ(input_.Cursor().x, 300);
  EXPECT_EQ(input_.Wheel(), 3);
}

}  // namespace
}  // namespace velka
