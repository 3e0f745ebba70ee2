// The window title's short notice (F12's "Screenshot saved: NAME") on a
// clock of the test's own.
#include "platform/real/title_notice.h"

#include <gtest/gtest.h>

namespace velka::platform {
namespace {

// Expired() at `now`: the title to put back, or "" while the notice stays.
std::string Check(TitleNotice& n, uint32_t now) {
  std::string title;
  return n.Expired(now, title) ? title : "";
}

TEST(TitleNotice, TitleComesBackAfterTwoSecondsOnce) {
  TitleNotice n;
  EXPECT_EQ(Check(n, 5000), "");  // nothing up
  n.Show("Velka2", 1000);
  EXPECT_TRUE(n.Up());
  EXPECT_EQ(Check(n, 2999), "");
  EXPECT_EQ(Check(n, 3000), "Velka2");
  EXPECT_FALSE(n.Up());
  EXPECT_EQ(Check(n, 9000), "");
}

TEST(TitleNotice, ASecondNoticeRestartsTheTimeAndKeepsTheGamesTitle) {
  TitleNotice n;
  n.Show("Velka2", 1000);
  n.Show("Screenshot saved: a.png", 2500);  // the title shown then is the first notice
  EXPECT_EQ(Check(n, 3000), "");
  EXPECT_EQ(Check(n, 4499), "");
  EXPECT_EQ(Check(n, 4500), "Velka2");
}

TEST(TitleNotice, ClockWrappingAroundDuringANotice) {
  TitleNotice n;
  n.Show("Velka2", 0xFFFFFC00u);  // 1024 ms before the clock wraps
  EXPECT_EQ(Check(n, 0x000003CFu), "");
  EXPECT_EQ(Check(n, 0x000003D0u), "Velka2");
}

}  // namespace
}  // namespace velka::platform
