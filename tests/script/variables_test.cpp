// The scenario's variable arrays and the formatter for script-made formats.
#include "engine/script/variables.h"

#include <gtest/gtest.h>

#include "engine/core/safe_format.h"

namespace velka {
namespace {

TEST(IntVars, BoundsAndResize) {
  IntVars v;
  v.Set(0, 5);  // no array yet: ignored
  EXPECT_EQ(v.Get(0), 0);
  v.Resize(3);
  v.Set(2, 9);
  v.Set(3, 1);
  v.Set(-1, 1);
  EXPECT_EQ(v.Get(2), 9);
  EXPECT_EQ(v.Get(3), 0);
  EXPECT_EQ(v.Get(-1), 0);
  v.Add(2, INT32_MAX);  // wraps like the hardware
  EXPECT_EQ(v.Get(2), INT32_MIN + 8);
  v.Resize(5);
  EXPECT_EQ(v.Get(2), INT32_MIN + 8);
  EXPECT_EQ(v.Get(4), 0);
  v.Resize(2);
  v.Resize(3);
  EXPECT_EQ(v.Get(2), 0);  // shrunk away, zero-filled when grown again
}

TEST(FlagBits, LayoutResizeAndRanges) {
  FlagBits f;
  EXPECT_FALSE(f.Set(0));
  f.Resize(12);
  EXPECT_TRUE(f.Set(0));
  EXPECT_TRUE(f.Set(9));
  EXPECT_EQ(f.bytes(), (std::vector<uint8_t>{0x01, 0x02}));
  EXPECT_TRUE(f.Toggle(9));
  EXPECT_FALSE(f.Get(9));
  EXPECT_FALSE(f.Get(12));
  EXPECT_FALSE(f.Toggle(-1));
  // A range stops at the first index outside, leaving the earlier bits set.
  EXPECT_FALSE(f.SetRange(10, 13));
  EXPECT_TRUE(f.Get(10) && f.Get(11));
  EXPECT_TRUE(f.SetRange(5, 3));  // first > last: nothing
  // Shrinking clears the bits beyond, also those in the last kept byte.
  f.Resize(3);
  f.Resize(16);
  EXPECT_EQ(f.bytes(), (std::vector<uint8_t>{0x01, 0x00}));
}

TEST(StringVars, ResizeEmptiesEverything) {
  StringVars s;
  s.Resize(2);
  s.Set(1, "abc");
  s.Set(2, "x");
  EXPECT_EQ(s.Get(1), "abc");
  EXPECT_EQ(s.Get(2), "");
  s.Resize(3);
  EXPECT_EQ(s.Get(1), "");
}

TEST(SafeFormat, OnlyIntegerConversions) {
  struct Case {
    const char* format;
    std::vector<int32_t> args;
    const char* expected;
  } cases[] = {
      {"%02X", {0x37}, "37"},
      {"%d|%5d|%-3d|%+d", {1, 2, 3, 4}, "1|    2|3  |+4"},
      {"%u %x %o %c", {-1, 255, 8, 'A'}, "4294967295 ff 10 A"},
      {"%ld %hhd %lld", {1, 2, 3}, "1 2 3"},
      {"100%%", {}, "100%"},
      {"%s %p %n %f %*d", {1, 2, 3, 4, 5}, "%s %p %n %f %*d"},
      {"%d %d", {7}, "7 0"},    // missing arguments are 0
      {"%999d", {1}, "%999d"},  // width beyond the bound
      {"%.3d", {5}, "005"},
      {"ab%", {}, "ab%"},
      {"x%cy", {0}, "x"},  // a NUL ends the text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(SafeFormat(c.format, c.args), c.expected);
  }
  EXPECT_EQ(SafeFormat("%256d", std::vector<int32_t>{1}).size(), 256u);
}

}  // namespace
}  // namespace velka
