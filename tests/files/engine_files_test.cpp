// The archives and lists as the shell starts them: OpenArchives,
// LoadTextLists, CloseArchives and error 30004 from a member that a reporting
// caller cannot open.
#include "engine/engine.h"
#include "engine/shell/services.h"
#include "platform/virtual/virtual_host.h"
#include "tests/files/files_fixture.h"

namespace velka {
namespace {

// Keeps every ReportError text together with its code. ReportErrorId records only the code, so
// texts and codes line up only when no id reports arrive.
class RecordingReporter : public IErrorReporter {
 public:
  void ReportError(std::string_view text, uint32_t code) override {
    texts.emplace_back(text);
    codes.push_back(code);
  }
  void ReportErrorId(int id, uint32_t code) override { codes.push_back(code); }
  void ReportNotImplemented() override {}
  std::vector<std::string> texts;
  std::vector<uint32_t> codes;
};

class EngineFilesTest : public testing::ScratchDir {
 protected:
  platform::VirtualHost host;
  // The engine runs on the virtual host with the scratch folder as its base directory, so archives
  // are opened from there.
  std::unique_ptr<Engine> MakeEngine(const Profile& profile) {
    auto e = std::make_unique<Engine>(profile, host);
    e->baseDir = Dir();
    return e;
  }
};

TEST_F(EngineFilesTest, ArchivesOpenInOrderAndTheFirstFailureNamesIt) {
  // SNR is a valid plain archive while GRP is neither plain nor enciphered, so opening stops at
  // GRP.
  WriteFile("SNR", testing::MakeMpx({{"START.SNR", "s"}}));
  WriteText("GRP", "neither a plain nor an enciphered archive");
  WriteText("BGM", "also broken, but never reached");
  auto e = MakeEngine(Velka2Profile());
  std::string failed;
  EXPECT_FALSE(OpenArchives(*e, failed));
  // failed names the first archive that would not open. Archives opened before it, such as SNR,
  // stay usable.
  EXPECT_EQ(failed, "GRP");
  EXPECT_EQ(e->strings.Format(text_id::kArchiveInit, failed),
            e->strings.Format(text_id::kArchiveInit, "GRP"));
  EXPECT_TRUE(e->archives[kArchiveSnr].OpenMember("START.SNR"));
  CloseArchives(*e);
}

TEST_F(EngineFilesTest, MemberOpenFailureShowsError30004WithTheName) {
  // Here the SE archive is a folder holding BEEP.WAV, and the lowercase request below still finds
  // it.
  WriteText("SE/BEEP.WAV", "RIFF");
  auto e = MakeEngine(Velka2Profile());
  RecordingReporter reporter;
  e->reporter.Attach(&reporter);
  std::string failed;
  ASSERT_TRUE(OpenArchives(*e, failed));
  EXPECT_TRUE(e->archives[kArchiveSe].OpenMember("beep.wav", false));
  EXPECT_FALSE(e->archives[kArchiveSe].OpenMember("BOOM.WAV", false));
  // Passing true makes a failed open quiet, while false reports it once with the kOpenFailed text
  // naming the member. Only BOOM.WAV is therefore recorded.
  EXPECT_FALSE(e->archives[kArchiveSe].OpenMember("QUIET.WAV", true));
  ASSERT_EQ(reporter.texts.size(), 1u);
  EXPECT_EQ(reporter.texts[0], e->strings.Format(text_id::kOpenFailed, "BOOM.WAV"));
  EXPECT_EQ(reporter.codes[0], 0x00030000u);
}

TEST_F(EngineFilesTest, TextListsLoadAtStartAndAMissingOneIsNamed) {
  WriteText("DATA/NAMELIST.TXT", "Alice\nBob\n");
  auto e = MakeEngine(Velka2Profile());
  std::string failed;
  ASSERT_TRUE(OpenArchives(*e, failed));
  std::string file;
  EXPECT_EQ(LoadTextLists(*e, file), 1);  // the shell shows text 106 with code 0x00080001
  // Return value 1 names the missing list in `file`. NAMELIST.TXT did load, so Get(2) gives its
  // second line, as indices are 1-based.
  EXPECT_EQ(file, "ITEMLIST.TXT");
  EXPECT_STREQ(e->nameList.Get(2), "Bob");

  WriteText("DATA/ITEMLIST.TXT", "[Long Sword]\n");
  file.clear();
  // Once ITEMLIST.TXT exists, both lists load and the return value is 0; the brackets are stripped
  // from the entry.
  EXPECT_EQ(LoadTextLists(*e, file), 0);
  EXPECT_STREQ(e->itemList.Get(1), "Long Sword");
}

// The VelkaSys profile loads no lists: the result is 0 and no file name is set, even though no
// list files exist.
TEST_F(EngineFilesTest, VelkaSysHasNoLists) {
  auto e = MakeEngine(VelkaSysProfile());
  std::string failed, file;
  ASSERT_TRUE(OpenArchives(*e, failed));
  EXPECT_EQ(LoadTextLists(*e, file), 0);
  EXPECT_TRUE(file.empty());
}

}  // namespace
}  // namespace velka
