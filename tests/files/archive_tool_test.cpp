// velka list and unpack over an archive with damaged members: the damage is
// named, the other members are still listed and extracted.
#include <fstream>
#include <iterator>

#include "tests/files/files_fixture.h"
#include "tests/support/headless.h"

namespace velka {
namespace {

// Reads the whole file in binary mode into a string, so the bytes can be compared directly with
// the expected contents.
std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the velka program built with the tests on the scratch directory with the given arguments;
// the result carries the exit code and the captured standard output and error.
test::RunResult Velka(const test::TempDir& dir, const std::vector<std::string>& args) {
  return test::RunProgram(test::ProgramPath("velka"), dir.path(), args);
}

TEST(ArchiveTool, DamagedMembersAreNamedAndTheOthersListedAndExtracted) {
  test::TempDir dir;
  // The index sits after a 32-byte header and three 20-byte entries, so data starts at offset 92.
  // GOOD.TXT takes bytes 92-95, and CUT.TXT starts at 96 with only 3 of its claimed 100 bytes
  // present.
  const std::vector<uint8_t> bytes = testing::MpxWithDamagedMembers();
  std::ofstream(dir.path() / "DATA", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

  test::RunResult list = Velka(dir, {"list", "DATA"});
  // Exit code 1 reports that damage was found, even though the listing itself completed.
  EXPECT_EQ(list.exitCode, 1);
  EXPECT_NE(list.out.find("GOOD.TXT"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("CUT.TXT"), std::string::npos) << list.out;
  // Standard output shows CUT.TXT's damage with the size the index claims. Standard error names
  // both damaged members in quotes and never the whole one.
  EXPECT_NE(list.out.find("damaged: the index says 100 bytes"), std::string::npos) << list.out;
  EXPECT_NE(list.err.find("\"CUT.TXT\""), std::string::npos) << list.err;
  EXPECT_NE(list.err.find("\"GONE.TXT\""), std::string::npos) << list.err;
  EXPECT_EQ(list.err.find("GOOD.TXT"), std::string::npos) << list.err;

  // Unpack continues past the damaged members. The whole member and the 3 existing bytes of the
  // short one land in out/, GONE.TXT is still created, and the exit code stays 1.
  test::RunResult unpack = Velka(dir, {"unpack", "-o", "out", "DATA"});
  EXPECT_EQ(unpack.exitCode, 1);
  EXPECT_EQ(Slurp(dir.path() / "out" / "GOOD.TXT"), "good");
  EXPECT_EQ(Slurp(dir.path() / "out" / "CUT.TXT"), "cut");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / "GONE.TXT"));
  EXPECT_NE(unpack.err.find("extracted 3 of 100 bytes"), std::string::npos) << unpack.err;

  // A whole member named alone extracts cleanly.
  test::RunResult one = Velka(dir, {"unpack", "-o", "one", "DATA", "GOOD.TXT"});
  // Naming only the whole member keeps the damaged ones out of the run, so the exit code is 0;
  // standard error is printed if it is not.
  EXPECT_EQ(one.exitCode, 0) << one.err;
  EXPECT_EQ(Slurp(dir.path() / "one" / "GOOD.TXT"), "good");
}

}  // namespace
}  // namespace velka
