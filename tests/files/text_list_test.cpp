// Name and item lists: the line syntax, the entry cap and the load results.
#include "engine/files/text_list.h"

#include "engine/core/profile.h"
#include "engine/files/archive.h"
#include "tests/files/files_fixture.h"

namespace velka {
namespace {

// Parses the text, expects kOk, and returns entries 1 through Count() in order, since list indices
// are 1-based.
std::vector<std::string> Entries(const std::string& text) {
  CTextList list;
  EXPECT_EQ(list.Parse(text), CTextList::kOk);
  std::vector<std::string> out;
  for (int i = 1; i <= list.Count(); ++i) out.emplace_back(list.Get(i));
  return out;
}

using V = std::vector<std::string>;

TEST(TextList, Syntax) {
  struct Case {
    const char* what;
    std::string text;
    V entries;
  };
  // Each non-blank line gives at most one entry. The entry is the line's first word, or a phrase
  // in double quotes, single quotes or brackets, and the rest of the line is ignored.
  const Case cases[] = {
      {"first word only", "Alice  and Bob\n", {"Alice"}},
      {"quoted phrase, then a remark", "\"Big Sword\" the hero's blade\n", {"Big Sword"}},
      {"single quotes", "'Old Map' remark\n", {"Old Map"}},
      {"bracketed phrase", "[Red Potion]\n", {"Red Potion"}},
      {"empty quotes give an empty entry", "\"\"\nB\n", {"", "B"}},
      {"blank lines make no entries", "A\n\n  \n\t\nB\n", {"A", "B"}},
      {"CR LF, LF and CR end lines", "A\r\nB\nC\rD", {"A", "B", "C", "D"}},
      {"a missing closing quote ends at the line end", "\"Open phrase\nNext\n", {"Open phrase", "Next"}},
      {"a tab ends even a quoted entry", "\"One\tTwo\" x\nB\n", {"One", "B"}},
      {"leading whitespace", "   \t Name rest\n", {"Name"}},
      {"no final line break", "Last", {"Last"}},
      // 0x955D ("表" has 0x955C; 0x815D is a dash with trail byte 0x5D).
      {"trail byte 0x5D inside brackets", "[\x81\x5D\x81\x5D]\n", {"\x81\x5D\x81\x5D"}},
      {"trail byte 0x5C stays inside", "\x95\x5Cx \x95\x5C\n", {"\x95\x5Cx"}},
      {"full-width space does not end a word",
       "A\x81\x40"
       "B C\n",
       {"A\x81\x40"
        "B"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Entries(c.text), c.entries) << c.what;
}

TEST(TextList, EmptyFileAndOutOfRangeLookups) {
  CTextList list;
  EXPECT_EQ(list.Parse(""), CTextList::kOk);
  EXPECT_EQ(list.Count(), 0);
  // Indices outside 1..Count(), including 0 and negative ones, return an empty string instead of
  // failing.
  EXPECT_STREQ(list.Get(1), "");
  // Parsing again replaces the previous entries.
  ASSERT_EQ(list.Parse("A\nB\n"), CTextList::kOk);
  EXPECT_STREQ(list.Get(0), "");
  EXPECT_STREQ(list.Get(-1), "");
  EXPECT_STREQ(list.Get(2), "B");
  EXPECT_STREQ(list.Get(3), "");
}

TEST(TextList, KeepsAtMost1024Entries) {
  std::string text;
  // 1030 lines, 6 more than the cap.
  for (int i = 1; i <= 1030; ++i) text += "N" + std::to_string(i) + "\n";
  CTextList list;
  // The extra lines still parse as kOk; entries past 1024 are simply dropped.
  ASSERT_EQ(list.Parse(text), CTextList::kOk);
  EXPECT_EQ(list.Count(), 1024);
  EXPECT_STREQ(list.Get(1024), "N1024");
  EXPECT_STREQ(list.Get(1025), "");
}

class TextListLoadTest : public testing::ScratchDir {
 protected:
  // The DATA archive is opened through a cache keyed with the profile key, as the engine does.
  CBlockCache cache{Velka2Profile().cipherKey};
  CArchive data{cache};
};

TEST_F(TextListLoadTest, LoadsFromTheArchiveAndReportsAMissingMember) {
  WriteFile("DATA", testing::MakeMpx({{"NAMELIST.TXT", "Alice\r\n\"Bob B\"\r\n"}}));
  ASSERT_TRUE(data.Open(Dir(), "DATA"));
  int reported = 0;
  // The reporter counts failures the archive reports. Load opens members quietly, so the count
  // stays 0.
  data.SetFailureReporter([&](std::string_view) { ++reported; });
  CTextList names, items;
  ASSERT_EQ(names.Load(data, "NAMELIST.TXT"), CTextList::kOk);
  EXPECT_STREQ(names.Get(2), "Bob B");
  // Load closes the member once it has read it.
  EXPECT_FALSE(data.HasOpenMember());
  EXPECT_EQ(items.Load(data, "ITEMLIST.TXT"), CTextList::kOpenFailed);
  EXPECT_EQ(reported, 0);  // opened quietly: the caller reports
  // A failed load frees what the list held before.
  EXPECT_EQ(names.Load(data, "MISSING.TXT"), CTextList::kOpenFailed);
  EXPECT_EQ(names.Count(), 0);
}

TEST_F(TextListLoadTest, EmptyMemberLoads) {
  // Here DATA is a folder. The lowercase request still finds ITEMLIST.TXT, and an empty file loads
  // as zero entries.
  WriteText("DATA/ITEMLIST.TXT", "");
  ASSERT_TRUE(data.Open(Dir(), "DATA"));
  CTextList items;
  EXPECT_EQ(items.Load(data, "itemlist.txt"), CTextList::kOk);
  EXPECT_EQ(items.Count(), 0);
}

}  // namespace
}  // namespace velka
