// Code page 932 conversions: the characters where CP932 differs from plain
// Shift-JIS, trail bytes that look like ASCII, and bytes that are no text.
#include "engine/core/sjis.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velka {
namespace {

TEST(Cp932, ConversionTable) {
  const struct {
    const char* what;
    std::string cp932;
    std::optional<std::string> utf8;  // nullopt: not CP932 text
    bool backwards;                   // the UTF-8 converts back to the same bytes
  } cases[] = {
      {"ASCII, backslash and tilde included", "Az09 .\\~", "Az09 .\\~", true},
      {"0x8160 is the fullwidth tilde", "\x81\x60", "\xEF\xBD\x9E", true},  // U+FF5E
      {"0x5C trail byte", "\x95\x5C", "\xE8\xA1\xA8", true},                // 表
      {"0x5C trail byte before a backslash", "\x95\x5C\\", "\xE8\xA1\xA8\\", true},
      {"hiragana", "\x82\xA0", "\xE3\x81\x82", true},         // あ
      {"half-width katakana", "\xB1", "\xEF\xBD\xB1", true},  // ｱ
      {"empty", "", "", true},
      {"undefined single byte", "A\xFD", std::nullopt, false},
      {"lead byte with a byte that is no trail", "\x81\x20", std::nullopt, false},
      {"lone lead byte at the end", "A\x82", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TryCp932ToUtf8(c.cp932), c.utf8);
    if (c.utf8 && c.backwards) {
      EXPECT_EQ(TryUtf8ToCp932(*c.utf8), c.cp932);
      EXPECT_EQ(Utf8ToCp932(*c.utf8), c.cp932);
      EXPECT_EQ(Cp932ToUtf8(c.cp932), *c.utf8);
    }
  }
}

// The display forms never fail: a byte that is no text becomes U+FFFD (or '?'
// the other way) and the text around it survives.
TEST(Cp932, DisplayFormsReplaceWhatIsNoText) {
  EXPECT_EQ(Cp932ToUtf8("A\xFD"
                        "B"),
            "A\xEF\xBF\xBD"
            "B");
  EXPECT_EQ(Cp932ToUtf8("A\x82"), "A\xEF\xBF\xBD");
  EXPECT_EQ(TryUtf8ToCp932("A\xFF"), std::nullopt);  // not UTF-8
  EXPECT_EQ(Utf8ToCp932("A\xFF"
                        "B"),
            "A?B");
  EXPECT_EQ(TryUtf8ToCp932("\xE2\x82\xAC"), std::nullopt);  // U+20AC has no CP932 form
}

TEST(Cp932, LastCharacterIsWalkedInDoubleByteSteps) {
  EXPECT_FALSE(EndsWithSingleByteChar("\x95\x5C", '\\'));
  EXPECT_TRUE(EndsWithSingleByteChar("\x95\x5C\\", '\\'));
  EXPECT_TRUE(EndsWithSingleByteChar("a\\", '\\'));
  EXPECT_FALSE(EndsWithSingleByteChar("", '\\'));
  // A lone lead byte at the end is a single byte of its own.
  EXPECT_TRUE(EndsWithSingleByteChar("a\x81", '\x81'));
}

}  // namespace
}  // namespace velka
