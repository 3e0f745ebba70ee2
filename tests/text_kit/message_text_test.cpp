// Message byte code as translators write it: placeholders compared, text
// encoded back into runs, and the PO reader's complaints.
#include <gtest/gtest.h>

#include "tools/velka/text_message.h"
#include "tools/velka/text_po.h"

namespace velka::text {
namespace {

TEST(MessageText, PlaceholdersKeepTheirOrderAndTagsTheirSet) {
  struct Case {
    const char* source;
    const char* translation;
    const char* verdict;  // "" when accepted, else the start of the complaint
  };
  const Case cases[] = {
      {"a{nl}b{wait}c", "A{nl}B{wait}C", ""},
      {"a{nl}b{wait}c", "A{wait}B{nl}C", "placeholders reordered"},
      {"a{nl}b{wait}c", "A{nl}BC", "placeholders dropped"},
      {"a$nb", "A$nB$nC", "placeholders added"},
      {"a{face:1}b", "A{face:2}B", "placeholders changed"},
      {"$C1 gave $C2 the $I1", "$I1 went from $C1 to $C2", ""},
      {"$C1 and $C2", "$C1 and $C1", "tags changed"},
      {"$%d@5 coins", "coins: $%d@5", ""},
      {"a", "50$ each", "a \"$\" that starts no tag"},
      {"a", "{wait", "a \"{\" without its \"}\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.translation);
    std::string verdict = ComparePlaceholders(c.source, c.translation, true);
    EXPECT_EQ(verdict.rfind(c.verdict, 0), 0u) << verdict;
    EXPECT_EQ(verdict.empty(), *c.verdict == '\0');
  }
  // Where the program knows no tags, "$" is text like any other.
  EXPECT_EQ(ComparePlaceholders("a", "50$ each", false), "");
}

TEST(MessageText, TranslationsEncodeIntoRunsThatEndAfterTags) {
  std::string error;
  // A tag reaches over half-width text to its run's end, so the run ends
  // after it; before a double-byte character or a "$" it need not.
  std::optional<std::string> bytes = EncodeMiddle("Hi $C1, see{wait}$n{{x}", true, error);
  ASSERT_TRUE(bytes) << error;
  EXPECT_EQ(*bytes, std::string("\xFF\x06\x00Hi $C1\xFF\x05\x00, see\x02\xFF\x05\x00$n{x}", 26));
  bytes = EncodeMiddle("$C1\xE3\x81\x82{face:3}{voice:A01}{num:7}{code:07}", true, error);
  ASSERT_TRUE(bytes) << error;
  EXPECT_EQ(*bytes, std::string("\xFF\x05\x00$C1\x82\xA0\x04\x03\x13"
                                "A01\0\0\0\0\0\0\0\0\0\x0A\x07\0\0\0\x07",
                                29));
  // And back to the same text.
  std::span<const uint8_t> codes(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  EXPECT_EQ(RenderMiddle(codes), "$C1\xE3\x81\x82{face:3}{voice:A01}{num:7}{code:07}");
  for (const char* bad : {"{code:02}", "{face:256}", "{voice:ABCDEFGHIJKLM}", "{pause}"}) {
    EXPECT_FALSE(EncodeMiddle(bad, true, error)) << bad;
    EXPECT_NE(error.find("unknown placeholder"), std::string::npos) << error;
  }
  // The first character without a form is named: Shift-JIS has no accented Latin letters.
  EXPECT_FALSE(
      EncodeMiddle("\xE2\x80\xA6"
                   "caf\xC3\xA9 \xF0\x9F\x99\x82",
                   true, error));
  EXPECT_EQ(error, "the character \"\xC3\xA9\" has no Shift-JIS form");
}

TEST(MessageText, ThePoReaderNamesTheLineOfEachFault) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"msgid \"a\"\nmsgstr \"b\n", "2: the string has no closing quote"},
      {"msgid \"a\"\nmsgstr \"b\" x\n", "2: text after the closing quote"},
      {"msgid \"a\"\n\nmsgstr \"b\"\n", "2: the entry starting at line 1 has no msgstr"},
      {"msgstr \"b\"\n", "1: msgstr without msgid"},
      {"msgid \"a\"\nmsgid_plural \"as\"\n", "2: plural forms are not used"},
      {"msgid \"a\\q\"\n", "1: unknown escape \\q"},
      {"msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n",
       "3: the file is not in UTF-8"},
      {"msgid \"a\"\nmsgstr \"b\"\nbogus\n", "3: unknown keyword \"bogus\""},
  };
  for (const Case& c : cases) {
    std::vector<PoEntry> entries;
    std::string error;
    EXPECT_FALSE(ParsePo(c.text, entries, error)) << c.text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
  // Continued strings, escapes, flags, comments; the header and obsolete
  // entries are left out; each entry knows its first line.
  std::vector<PoEntry> entries;
  std::string error;
  ASSERT_TRUE(
      ParsePo("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
              "#. note\n#, fuzzy\nmsgctxt \"A@1\"\nmsgid \"\"\n\"x\\n\"\n\"y\"\nmsgstr \"\\\"z\\\"\"\n\n"
              "#~ msgid \"old\"\n#~ msgstr \"alt\"\n\n"
              "msgctxt \"B\"\nmsgid \"q\"\nmsgstr \"r\"\n",
              entries, error))
      << error;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].line, 4);
  EXPECT_TRUE(entries[0].fuzzy);
  EXPECT_EQ(entries[0].comments, std::vector<std::string>{"note"});
  EXPECT_EQ(entries[0].id, "x\ny");
  EXPECT_EQ(entries[0].str, "\"z\"");
  EXPECT_EQ(entries[1].line, 15);
  EXPECT_EQ(entries[1].context, "B");
  // What WritePot writes reads back.
  std::vector<PoEntry> again;
  ASSERT_TRUE(ParsePo(WritePot("p", entries), again, error)) << error;
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0].id, "x\ny");
  EXPECT_EQ(again[0].context, "A@1");
  EXPECT_EQ(again[0].str, "");
}

}  // namespace
}  // namespace velka::text
