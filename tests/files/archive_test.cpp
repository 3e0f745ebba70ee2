// Archives: folder mode, classification of the base and part files, index
// checks, part merging, member reads and seeks.
#include "engine/files/archive.h"

#include <cstring>

#include "engine/core/profile.h"
#include "tests/files/files_fixture.h"

namespace velka {
namespace {

using testing::Bytes;
using testing::MakeMpx;
using testing::MpxWithDamagedMembers;
using testing::RawEntry;
using testing::RawMpx;

// Each test gets a fresh scratch folder, and an archive reading through a block cache built from
// the velka2 cipher key.
class ArchiveTest : public testing::ScratchDir {
 protected:
  // cache is declared before archive, so it is already built when archive is constructed from it.
  CBlockCache cache{Velka2Profile().cipherKey};
  CArchive archive{cache};
  // Names passed to the failure reporter, in the order they were reported.
  std::vector<std::string> reported;

  void SetUp() override {
    ScratchDir::SetUp();
    // The reporter sees only failed opens whose second argument is false; quiet opens are not
    // reported.
    archive.SetFailureReporter([this](std::string_view n) { reported.emplace_back(n); });
  }

  // Opens the member quietly and returns "<missing>" when that fails. The buffer is cut to the
  // count Read returns, so a short read shows up as a shorter string.
  std::string ReadMember(const std::string& name) {
    if (!archive.OpenMember(name, true)) return "<missing>";
    std::string out(archive.GetSize(), '\0');
    out.resize(archive.Read(out.data(), uint32_t(out.size())));
    return out;
  }
};

// There is no GRP file, only a "grp" folder, and the name passed to OpenMember is matched against
// it ignoring case.
TEST_F(ArchiveTest, FolderModeFindsLooseFilesIgnoringCase) {
  WriteText("grp/Face01.ggp", "face");
  ASSERT_TRUE(archive.Open(Dir(), "GRP"));
  EXPECT_TRUE(archive.IsFolderMode());
  EXPECT_EQ(ReadMember("FACE01.GGP"), "face");
  EXPECT_EQ(archive.GetSize(), 4u);

  // A failed open leaves no member open. Only the open with false reports its name, so exactly one
  // name is recorded.
  EXPECT_FALSE(archive.OpenMember("NONE.GGP", false));
  EXPECT_FALSE(archive.HasOpenMember());
  EXPECT_FALSE(archive.OpenMember("QUIET.GGP", true));
  EXPECT_EQ(reported, std::vector<std::string>{"NONE.GGP"});
}

// Loose files in subfolders: '\\' (as game folders from Windows write it) and
// '/' separate components, each found ignoring case; a name that could leave
// the folder is refused.
TEST_F(ArchiveTest, FolderModeReadsSubfoldersAndRefusesNamesLeavingTheFolder) {
  // secret.txt sits beside GRP, as the target that each refused name tries to reach.
  WriteText("secret.txt", "secret");
  WriteText("GRP/Sub/Deep/X.txt", "x");
  // "表" is 0x95 0x5C in Shift-JIS: its trail byte separates nothing.
  WriteText("GRP/\xE8\xA1\xA8/\xE8\xA1\xA8.txt", "hyo");
  ASSERT_TRUE(archive.Open(Dir(), "GRP"));
  // Parent or "." steps, doubled or trailing separators, rooted, drive and absolute names, and the
  // bare "." and ".." are all refused. "sub\\x.txt" is missing only because no such file exists.
  const struct {
    std::string name;
    std::string read;  // "<missing>" when refused or not found
  } cases[] = {
      {"sub\\deep\\x.txt", "x"},
      {"SUB/DEEP/X.TXT", "x"},
      {"Sub\\Deep/x.TXT", "x"},
      {"\x95\x5C\\\x95\x5C.txt", "hyo"},
      {"sub\\x.txt", "<missing>"},
      {"../secret.txt", "<missing>"},
      {"..\\secret.txt", "<missing>"},
      {"sub\\..\\..\\secret.txt", "<missing>"},
      {"sub\\.\\deep\\x.txt", "<missing>"},
      {"sub\\\\deep\\x.txt", "<missing>"},
      {"sub\\deep\\", "<missing>"},
      {"\\secret.txt", "<missing>"},
      {"C:\\secret.txt", "<missing>"},
      {Dir() + "secret.txt", "<missing>"},
      {"..", "<missing>"},
      {".", "<missing>"},
      {"", "<missing>"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadMember(c.name), c.read) << c.name;
  // A refused name is reported like a member that is not found.
  EXPECT_FALSE(archive.OpenMember("..\\secret.txt", false));  // reported like a missing member
  EXPECT_EQ(reported, std::vector<std::string>{"..\\secret.txt"});
}

// The Shift-JIS name is retried in UTF-8 and so matches the file written with a UTF-8 name.
TEST_F(ArchiveTest, FolderModeTriesShiftJisNamesAsUtf8) {
  // "表" is 0x95 0x5C in Shift-JIS: its trail byte is not a separator.
  WriteText("DATA/\xE8\xA1\xA8.txt", "hyo");
  ASSERT_TRUE(archive.Open(Dir(), "DATA"));
  EXPECT_EQ(ReadMember("\x95\x5C.txt"), "hyo");
}

// With neither a file nor a folder named SE, Open still succeeds in folder mode, and every member
// lookup fails.
TEST_F(ArchiveTest, NeitherFileNorFolderOpensButHasNoMembers) {
  ASSERT_TRUE(archive.Open(Dir(), "SE"));
  EXPECT_TRUE(archive.IsFolderMode());
  EXPECT_FALSE(archive.OpenMember("BEEP.WAV", true));
}

// Without the base file its parts are not read: the archive falls back to folder mode, and
// EXTRA.TXT stays unfound.
TEST_F(ArchiveTest, PartFilesWithoutBaseAreIgnored) {
  WriteFile("DATA1", MakeMpx({{"EXTRA.TXT", "x"}}));
  ASSERT_TRUE(archive.Open(Dir(), "DATA"));
  EXPECT_TRUE(archive.IsFolderMode());
  EXPECT_FALSE(archive.OpenMember("EXTRA.TXT", true));
}

// A base file matching neither the plain nor the enciphered form fails Open, and so does a
// three-byte file shorter than the magic.
TEST_F(ArchiveTest, BaseThatIsNoArchiveFailsToOpen) {
  WriteText("SNR", "this is not an archive at all, neither plain nor enciphered");
  EXPECT_FALSE(archive.Open(Dir(), "SNR"));
  WriteText("SNR", "SM2");  // too short for the magic
  EXPECT_FALSE(archive.Open(Dir(), "SNR"));
}

// Base and part names are both matched ignoring case: "snr" is taken as the base and "Snr0" as its
// part.
TEST_F(ArchiveTest, ArchiveNameIsFoundIgnoringCase) {
  WriteFile("snr", MakeMpx({{"START.SNR", "go"}}));
  WriteFile("Snr0", MakeMpx({{"MORE.SNR", "more"}}));
  ASSERT_TRUE(archive.Open(Dir(), "SNR"));
  EXPECT_FALSE(archive.IsFolderMode());
  EXPECT_EQ(ReadMember("START.SNR"), "go");
  EXPECT_EQ(ReadMember("MORE.SNR"), "more");
}

// A count of zero still makes a real archive, not folder mode, just one with no members.
TEST_F(ArchiveTest, EmptyIndexIsAnArchiveWithoutMembers) {
  WriteFile("BGM", RawMpx(0, {}));
  ASSERT_TRUE(archive.Open(Dir(), "BGM"));
  EXPECT_FALSE(archive.IsFolderMode());
  EXPECT_TRUE(archive.Entries().empty());
  EXPECT_FALSE(archive.OpenMember("BGM", true));
}

TEST_F(ArchiveTest, PartsReplaceAndAddMembers) {
  WriteFile("DATA", MakeMpx({{"NAMELIST.TXT", "names"}, {"ITEMLIST.TXT", "old items"}}));
  // Only the part with digit 1 exists; a later part overrides an earlier one.
  WriteFile("DATA1", MakeMpx({{"itemlist.txt", "new items"}, {"EXTRA.TXT", "extra"}}));
  WriteFile("DATA5", MakeMpx({{"EXTRA.TXT", "extra 5"}}));
  WriteText("DATA7", "not an archive: skipped");
  ASSERT_TRUE(archive.Open(Dir(), "DATA"));
  // FileKind numbers the base 0 and the part with digit d as d + 1: 1 is the missing DATA0, 2 is
  // DATA1, and 8 is DATA7, which is not an archive and so counts as absent.
  EXPECT_EQ(archive.FileKind(1), kMpxAbsent);
  EXPECT_EQ(archive.FileKind(2), kMpxPlain);
  EXPECT_EQ(archive.FileKind(8), kMpxAbsent);

  // A later part replaces a member even when the name is in another case, and parts apply in digit
  // order, so DATA5 wins over DATA1 for EXTRA.TXT.
  EXPECT_EQ(ReadMember("ITEMLIST.TXT"), "new items");
  EXPECT_EQ(ReadMember("NAMELIST.TXT"), "names");
  EXPECT_EQ(ReadMember("extra.txt"), "extra 5");

  // There are three entries, not five. A replaced member keeps its slot and its stored name, and
  // part takes the FileKind number of the file it now reads from: 2 for DATA1, 6 for DATA5.
  const auto& entries = archive.Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(std::string(entries[1].name, 12), std::string("ITEMLIST.TXT", 12));  // stored name kept
  EXPECT_EQ(entries[1].part, 2);
  EXPECT_EQ(entries[2].part, 6);
}

TEST_F(ArchiveTest, IndexThatCannotBeReadFailsTheArchive) {
  struct Case {
    const char* what;
    std::vector<uint8_t> part;
  };
  const std::vector<uint8_t> entry = RawEntry("A.TXT", 52, 0);
  // Each bad count fails the whole archive, whether it stands in a part or in the base file.
  const Case cases[] = {
      {"index shorter than its count", RawMpx(3, entry)},
      {"count beyond the file", RawMpx(0x7FFFFFFF, entry)},
      {"negative count", RawMpx(-1, entry)},
  };
  for (const Case& c : cases) {
    WriteFile("DATA", MakeMpx({{"NAMELIST.TXT", "names"}}));
    WriteFile("DATA0", c.part);
    EXPECT_FALSE(archive.Open(Dir(), "DATA")) << "part: " << c.what;
    // The part is removed, then the same bytes are written as the base; the next round rewrites a
    // good base first.
    std::filesystem::remove(Dir() + "DATA0");
    WriteFile("DATA", c.part);
    EXPECT_FALSE(archive.Open(Dir(), "DATA")) << "base: " << c.what;
  }
}

// A member reaching past the end of its file, in the base file or in a part,
// does not stop the archive: it keeps the bytes that are there, and the
// others read as usual.
TEST_F(ArchiveTest, MemberReachingPastItsFileIsCutToWhatTheFileHolds) {
  for (bool inPart : {false, true}) {
    SCOPED_TRACE(inPart ? "part file" : "base file");
    // DATA0 is removed at the start of each round, so a round holds only the files it writes
    // itself.
    std::filesystem::remove(Dir() + "DATA0");
    if (inPart) {
      WriteFile("DATA", MakeMpx({{"NAMES.TXT", "names"}}));
      WriteFile("DATA0", MpxWithDamagedMembers());
    } else {
      WriteFile("DATA", MpxWithDamagedMembers());
    }
    ASSERT_TRUE(archive.Open(Dir(), "DATA")) << archive.OpenError();
    EXPECT_EQ(ReadMember("GOOD.TXT"), "good");
    EXPECT_EQ(ReadMember("CUT.TXT"), "cut");
    EXPECT_EQ(archive.GetSize(), 3u);
    char buf[16];
    // CUT.TXT's three bytes end the file, so a further read gets nothing.
    EXPECT_EQ(archive.Read(buf, sizeof buf), 0u);  // at the end of the file
    // A member whose bytes are all gone still opens, with size 0.
    ASSERT_TRUE(archive.OpenMember("GONE.TXT"));
    EXPECT_EQ(archive.GetSize(), 0u);
    EXPECT_EQ(archive.Read(buf, sizeof buf), 0u);
    if (inPart) {
      EXPECT_EQ(ReadMember("NAMES.TXT"), "names");
    }

    // The damage record's part uses the FileKind numbering: 0 for the base, 1 for DATA0.
    const int part = inPart ? 1 : 0;
    ASSERT_EQ(archive.Damage().size(), 2u);
    const MpxDamage& cut = archive.Damage()[0];
    EXPECT_EQ(cut.part, part);
    EXPECT_EQ(cut.name, "CUT.TXT");
    EXPECT_EQ(cut.indexedSize, 100u);
    EXPECT_EQ(cut.heldSize, 3u);
    EXPECT_NE(cut.message.find("\"CUT.TXT\""), std::string::npos) << cut.message;
    EXPECT_EQ(archive.Damage()[1].heldSize, 0u);
    // DamageOf maps an entry index to its record, or to null. Names come from the 12-byte field,
    // cut at the first zero byte.
    for (size_t i = 0; i < archive.Entries().size(); ++i) {
      const std::string name(archive.Entries()[i].name, strnlen(archive.Entries()[i].name, 12));
      EXPECT_EQ(archive.DamageOf(i) != nullptr, name == "CUT.TXT" || name == "GONE.TXT") << name;
    }
  }
  // A part holding a whole copy replaces the damaged member.
  WriteFile("DATA", MpxWithDamagedMembers());
  WriteFile("DATA0", MakeMpx({{"CUT.TXT", "whole"}}));
  ASSERT_TRUE(archive.Open(Dir(), "DATA"));
  EXPECT_EQ(ReadMember("CUT.TXT"), "whole");
  // Entry 1, CUT.TXT, replaced by the whole copy, loses its record, while entry 2 keeps its own;
  // Release then clears every record.
  EXPECT_EQ(archive.DamageOf(1), nullptr);
  EXPECT_NE(archive.DamageOf(2), nullptr);
  archive.Release();
  EXPECT_TRUE(archive.Damage().empty());
  EXPECT_EQ(archive.DamageOf(2), nullptr);
}

// Names are compared over at most 12 bytes. A longer query matches on its first twelve, a shorter
// one does not. Only ASCII letters fold case: bytes 0xC0 and 0xA0 differ like a case pair, yet the
// last lookup is missing.
TEST_F(ArchiveTest, NamesMatchIgnoringAsciiCaseOverTwelveBytes) {
  WriteFile("SNR", MakeMpx({{"TWELVECHARS1", "twelve"}, {"\x82\xA0.SNR", "kana"}}));
  ASSERT_TRUE(archive.Open(Dir(), "SNR"));
  EXPECT_EQ(ReadMember("twelvechars1"), "twelve");
  EXPECT_EQ(ReadMember("TWELVECHARS1 and more"), "twelve");
  EXPECT_EQ(ReadMember("TWELVECHARS"), "<missing>");
  EXPECT_EQ(ReadMember("\x82\xA0.snr"), "kana");
  EXPECT_EQ(ReadMember("\x82\xC0.snr"), "<missing>");
}

// The origin is 0 for the start, 1 for the current position and 2 for the end, and the result is
// the new position within the member. Traced: 10, then 6; one read leaves 7; minus 3 gives 4; 2
// from the start gives 2. With no member open, Seek, GetSize and Read all return 0.
TEST_F(ArchiveTest, SeekIsRelativeToTheMember) {
  WriteFile("DATA", MakeMpx({{"A.TXT", "aaaa"}, {"B.TXT", "0123456789"}}));
  ASSERT_TRUE(archive.Open(Dir(), "DATA"));
  ASSERT_TRUE(archive.OpenMember("B.TXT"));
  EXPECT_EQ(archive.Seek(5, 2), 10u);  // a positive offset from the end counts as 0
  EXPECT_EQ(archive.Seek(-4, 2), 6u);
  char c;
  ASSERT_EQ(archive.Read(&c, 1), 1u);
  EXPECT_EQ(c, '6');
  EXPECT_EQ(archive.Seek(0, 1), 7u);
  EXPECT_EQ(archive.Seek(-3, 1), 4u);
  EXPECT_EQ(archive.Seek(2, 0), 2u);
  ASSERT_EQ(archive.Read(&c, 1), 1u);
  EXPECT_EQ(c, '2');
  archive.CloseMember();
  EXPECT_EQ(archive.Seek(1, 0), 0u);
  EXPECT_EQ(archive.GetSize(), 0u);
  EXPECT_EQ(archive.Read(&c, 1), 0u);
}

// A loose file seeks the same way: 10 - 3 = 7, then 7 + 2 = 9.
TEST_F(ArchiveTest, FolderModeSeeksTheLooseFile) {
  WriteText("VOICE/V1.OGG", "0123456789");
  ASSERT_TRUE(archive.Open(Dir(), "VOICE"));
  ASSERT_TRUE(archive.OpenMember("V1.OGG"));
  EXPECT_EQ(archive.Seek(-3, 2), 7u);
  EXPECT_EQ(archive.Seek(2, 1), 9u);
}

// Read is bounded by the file, not by the member: asking for 16 bytes of A gets its 4 bytes, then
// B's 2, then stops at the end of the file.
TEST_F(ArchiveTest, ReadsContinuePastTheMemberUntilTheFileEnds) {
  WriteFile("DATA", MakeMpx({{"A.TXT", "aaaa"}, {"B.TXT", "bb"}}));
  ASSERT_TRUE(archive.Open(Dir(), "DATA"));
  ASSERT_TRUE(archive.OpenMember("A.TXT"));
  char buf[16] = {};
  EXPECT_EQ(archive.Read(buf, 16), 6u);  // A's bytes, then B's, then the end of the file
  EXPECT_EQ(std::string(buf, 6), "aaaabb");
  EXPECT_EQ(archive.Read(buf, 16), 0u);
}

// Opening B drops A's read position, so B is read from its own first byte.
TEST_F(ArchiveTest, SecondMemberClosesTheFirst) {
  WriteFile("DATA", MakeMpx({{"A.TXT", "aaaa"}, {"B.TXT", "bbbb"}}));
  ASSERT_TRUE(archive.Open(Dir(), "DATA"));
  ASSERT_TRUE(archive.OpenMember("A.TXT"));
  char c;
  archive.Read(&c, 1);
  ASSERT_TRUE(archive.OpenMember("B.TXT"));
  EXPECT_EQ(archive.GetSize(), 4u);
  char buf[4];
  ASSERT_EQ(archive.Read(buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "bbbb");
  // A failed open leaves no member open.
  EXPECT_FALSE(archive.OpenMember("C.TXT"));
  EXPECT_EQ(archive.Read(buf, 4), 0u);
}

// Plain and enciphered files mix in one archive. The base and GRP4 are enciphered and GRP3 is
// plain, giving kinds 0, 4 and 5. A seek 10 back from the end of the 5000-byte member lands at
// 4990 and reads its last ten letters.
TEST_F(ArchiveTest, EncipheredBaseAndPartsMix) {
  KeySchedules keys(Velka2Profile().cipherKey);
  std::string big(5000, 'x');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 26);
  WriteFile("GRP", MakeMpx({{"BIG.GGP", big}, {"OLD.GGP", "old"}}, &keys));
  WriteFile("GRP3", MakeMpx({{"OLD.GGP", "new"}}));
  WriteFile("GRP4", MakeMpx({{"ADD.GGP", "added"}}, &keys));
  ASSERT_TRUE(archive.Open(Dir(), "GRP"));
  EXPECT_EQ(archive.FileKind(0), kMpxEnciphered);
  EXPECT_EQ(archive.FileKind(4), kMpxPlain);
  EXPECT_EQ(archive.FileKind(5), kMpxEnciphered);
  EXPECT_EQ(ReadMember("BIG.GGP"), big);
  EXPECT_EQ(ReadMember("OLD.GGP"), "new");
  EXPECT_EQ(ReadMember("ADD.GGP"), "added");
  ASSERT_TRUE(archive.OpenMember("BIG.GGP"));
  EXPECT_EQ(archive.Seek(-10, 2), 4990u);
  char buf[10];
  ASSERT_EQ(archive.Read(buf, 10), 10u);
  EXPECT_EQ(std::string(buf, 10), big.substr(4990));
}

// An archive enciphered with the velkasys key is not recognized by a velka2 cache.
TEST_F(ArchiveTest, ArchiveWithAnotherKeyIsNoArchive) {
  KeySchedules other(VelkaSysProfile().cipherKey);
  WriteFile("GRP", MakeMpx({{"A.GGP", "a"}}, &other));
  EXPECT_FALSE(archive.Open(Dir(), "GRP"));
}

// Release closes the member and drops the index, so no member opens until Open is called again.
TEST_F(ArchiveTest, ReleaseForgetsTheIndex) {
  WriteFile("DATA", MakeMpx({{"A.TXT", "a"}}));
  ASSERT_TRUE(archive.Open(Dir(), "DATA"));
  ASSERT_TRUE(archive.OpenMember("A.TXT"));
  archive.Release();
  EXPECT_FALSE(archive.HasOpenMember());
  EXPECT_FALSE(archive.OpenMember("A.TXT"));
}

}  // namespace
}  // namespace velka
