// velka gan: PNG frames and a program file to a GAN animation and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/image/gan_format.h"
#include "engine/image/ggp_writer.h"
#include "tests/animation/gan_support.h"
#include "tests/support/headless.h"

namespace velka {
namespace {

using test::TempDir;

// Reads the whole file as bytes; a file that cannot be opened yields an empty vector.
std::vector<uint8_t> Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// Binary mode writes the string byte for byte, with no newline translation.
void Spill(const std::filesystem::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// Prepends the "gan" subcommand. The relative names used by the tests resolve in dir, where the
// outputs are also read back.
test::RunResult Gan(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "gan");
  return test::RunProgram(test::ProgramPath("velka"), dir.path(), args);
}

// Writes `frame` as an RGB PNG.
void SpillFrame(const std::filesystem::path& p, const test::FramePixels& frame, int32_t w = gan::kWidth) {
  // Writes bits 0-7, 8-15 and 16-23 as the three bytes of each pixel. ReadFrame reverses this
  // order and forces alpha to 0xFF, so frames with full alpha, such as Solid and Bands, survive
  // the round trip exactly.
  std::vector<uint8_t> rgb;
  // A smaller w writes only the first w * kHeight pixels of the frame, which is how a 640-wide
  // image is produced.
  for (size_t i = 0; i < size_t(w) * gan::kHeight; ++i)
    rgb.insert(rgb.end(), {uint8_t(frame[i]), uint8_t(frame[i] >> 8), uint8_t(frame[i] >> 16)});
  std::vector<uint8_t> png;
  // An ASSERT here ends only this helper; the calling test carries on.
  ASSERT_TRUE(ggp::EncodePng(rgb.data(), w, gan::kHeight, GT_RGB, png));
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

// ARGB pictures have 4 bytes a pixel and others 3. Any alpha byte is ignored, and a trailing
// partial pixel is dropped by the loop bound.
test::FramePixels ReadFrame(const std::filesystem::path& p) {
  ggp::PngPicture pic;
  std::string error;
  EXPECT_TRUE(ggp::DecodePng(Slurp(p), pic, error)) << error;
  test::FramePixels f;
  const size_t bpp = pic.kind == GT_ARGB ? 4 : 3;
  for (size_t i = 0; i + bpp <= pic.pixels.size(); i += bpp)
    f.push_back(0xFF000000u | uint32_t(pic.pixels[i + 2]) << 16 | uint32_t(pic.pixels[i + 1]) << 8 |
                pic.pixels[i]);
  return f;
}

TEST(GanTool, EncodeAndDecodeRoundTripFramesAndProgram) {
  TempDir dir;
  // Frame two differs from one in 200 pixels, so it should be stored as a difference, while three
  // uses another band seed and stays a key frame.
  test::FramePixels one = test::Bands(3), two = one, three = test::Bands(11);
  for (size_t i = 5000; i < 5200; ++i) two[i] = 0xFFABCDEF;
  SpillFrame(dir.path() / "a.png", one);
  SpillFrame(dir.path() / "b.png", two);
  SpillFrame(dir.path() / "c.png", three);
  // The comments here, full-line and trailing, must not reach the file; the decoded program below
  // has none of them.
  Spill(dir.path() / "prog.txt",
        "# blink\nshow 1\nwait 24   # a second\nshow 2\nwait 12\nshow 3\nwait 0\njump 1\n");
  auto enc = Gan(dir, {"encode", "prog.txt", "OUT.GAN", "a.png", "b.png", "c.png"});
  ASSERT_EQ(enc.exitCode, 0) << enc.err;
  EXPECT_NE(enc.out.find("3 frames (1 as differences)"), std::string::npos) << enc.out;

  const std::vector<uint8_t> file = Slurp(dir.path() / "OUT.GAN");
  gan::FrameTable frames;
  ASSERT_EQ(gan::DecodeGanFrames(file, frames), 0);
  EXPECT_EQ(gan::EntryAt(file, 1).reference, 1);
  EXPECT_EQ(gan::EntryAt(file, 2).reference, 0);
  // The first program line lands at command 1, so the seven lines fill 1 to 7 and the jump sits at
  // 7.
  EXPECT_EQ(gan::CommandAt(file, 7).op, uint32_t(gan::kJump));

  auto dec = Gan(dir, {"decode", "OUT.GAN", "back"});
  ASSERT_EQ(dec.exitCode, 0) << dec.err;
  EXPECT_EQ(ReadFrame(dir.path() / "back" / "frame001.png"), one);
  EXPECT_EQ(ReadFrame(dir.path() / "back" / "frame002.png"), two);
  EXPECT_EQ(ReadFrame(dir.path() / "back" / "frame003.png"), three);
  const std::vector<uint8_t> program = Slurp(dir.path() / "back" / "program.txt");
  // Decoding lists the frame lines, then the entry lines, a blank line, and the commands with a
  // closing "end".
  EXPECT_EQ(std::string(program.begin(), program.end()),
            "frame 1 frame001.png\nframe 2 frame002.png\nframe 3 frame003.png\n"
            "entry 1 1\nentry 2 2\nentry 3 3\n\n"
            "show 1\nwait 24\nshow 2\nwait 12\nshow 3\nwait 0\njump 1\nend\n");

  // Key frames only when asked.
  ASSERT_EQ(Gan(dir, {"encode", "prog.txt", "KEY.GAN", "a.png", "b.png", "c.png", "--key-only"}).exitCode, 0);
  // Frame two would be a difference, but --key-only keeps entry 1 a key frame.
  EXPECT_EQ(gan::EntryAt(Slurp(dir.path() / "KEY.GAN"), 1).reference, 0);
}

// Each bad input must exit with 1 and put its named message on stderr.
TEST(GanTool, BadInputsAreNamed) {
  TempDir dir;
  SpillFrame(dir.path() / "narrow.png", test::Solid(0x102030), 640);
  SpillFrame(dir.path() / "ok.png", test::Solid(0x102030));
  Spill(dir.path() / "good.txt", "show 1\n");
  Spill(dir.path() / "bad.txt", "show 1\nblink 3\n");
  Spill(dir.path() / "junk.GAN", std::string(20000, 'x'));
  Spill(dir.path() / "two.txt", "show 1\n# then the second\nshow 2\n");
  // The entries are 1 and 3, so the show of 2 hits the gap.
  Spill(dir.path() / "gap.txt", "frame 1 ok.png\nentry 1 1\nentry 3 1\nshow 2\n");
  Spill(dir.path() / "lists.txt", "frame 1 ok.png\nentry 1 1\nshow 1\n");
  Spill(dir.path() / "loose.txt", "frame 1 ok.png\nframe 2 ok.png\nentry 1 1\n");
  Spill(dir.path() / "missing.txt", "entry 1 4\n");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"encode", "bad.txt", "O.GAN", "ok.png"}, "line 2"},
      {{"encode", "good.txt", "O.GAN", "narrow.png"}, "800 x 600"},
      {{"encode", "good.txt", "O.GAN", "missing.png"}, "cannot read"},
      {{"decode", "junk.GAN", "out"}, "not a GAN"},
      // A show of an entry the table does not have would show black.
      {{"encode", "two.txt", "O.GAN", "ok.png"}, "line 3: show 2: there is no frame entry 2"},
      {{"encode", "gap.txt", "O.GAN"}, "line 4: show 2: there is no frame entry 2"},
      {{"encode", "lists.txt", "O.GAN", "ok.png"}, "give no FRAME.png"},
      {{"encode", "loose.txt", "O.GAN"}, "line 2: frame 2 is held by no entry"},
      {{"encode", "missing.txt", "O.GAN"}, "line 1: entry 1 holds frame 4, which no \"frame\" line gives"},
      // An output name that an archive cannot hold (12 bytes with the extension).
      {{"encode", "good.txt", "LONGNAME1.GAN", "ok.png"}, "1 to 12 bytes"},
  };
  for (const Case& c : cases) {
    auto r = Gan(dir, c.args);
    EXPECT_EQ(r.exitCode, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Failed encodes must leave no output file behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "O.GAN"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "LONGNAME1.GAN"));
}

// Entries that are sparse, out of frame order or share a frame survive a
// decode and an encode of the decoded folder: same entries, frames and
// program. A show of an entry beyond the table (black) keeps working through
// unused entries added up to it.
TEST(GanTool, DecodedFolderEncodesBackToTheSameAnimation) {
  TempDir dir;
  const test::FramePixels a = test::Bands(4);
  test::FramePixels b = a;
  for (size_t i = 9000; i < 9400; ++i) b[i] = 0xFF00FF00;
  // Entry 1 holds frame 3, entry 2 is unused, entry 3 holds frame 1 (a
  // difference against frame 3) and entry 4 holds frame 3 again.
  const std::vector<gan::GanFrameData> entries = {{3, 0, gan::KeyFrameData(a.data())},
                                                  {0, 0, {}},
                                                  {1, 3, gan::DiffFrameData(b.data(), a.data())},
                                                  {3, 0, gan::KeyFrameData(a.data())}};
  // Command 0 is left empty, as the tool lays them out. The show of 6 names an entry beyond the
  // four built, which shows black.
  const std::vector<gan::Command> program = {
      {0, 0},          {gan::kShow, 3}, {gan::kWait, 2}, {gan::kShow, 2}, {gan::kWait, 2}, {gan::kShow, 4},
      {gan::kWait, 2}, {gan::kShow, 1}, {gan::kWait, 2}, {gan::kShow, 6}, {gan::kJump, 1}};
  const std::vector<uint8_t> original = gan::BuildGan(entries, program);
  std::ofstream(dir.path() / "ORIG.GAN", std::ios::binary)
      .write(reinterpret_cast<const char*>(original.data()), std::streamsize(original.size()));

  auto dec = Gan(dir, {"decode", "ORIG.GAN", "back"});
  ASSERT_EQ(dec.exitCode, 0) << dec.err;
  auto enc = Gan(dir, {"encode", "back/program.txt", "AGAIN.GAN"});
  ASSERT_EQ(enc.exitCode, 0) << enc.err;
  // Only frames 3 and 1 are distinct; entry 4 reuses frame 3.
  EXPECT_NE(enc.out.find("2 frames"), std::string::npos) << enc.out;

  const std::vector<uint8_t> again = Slurp(dir.path() / "AGAIN.GAN");
  gan::FrameTable before, after;
  ASSERT_EQ(gan::DecodeGanFrames(original, before), 0);
  ASSERT_EQ(gan::DecodeGanFrames(again, after), 0);
  ASSERT_EQ(gan::EntryCountOf(again), 6);
  // Entries 5 and 6 are added, unused, so that the show of 6 still refers to a table entry.
  for (int32_t j = 0; j < 6; ++j)
    EXPECT_EQ(gan::EntryAt(again, j).frame, j < 4 ? entries[size_t(j)].frame : 0) << j;
  // Every command slot is compared, including the unused ones past the jump.
  for (int32_t i = 0; i < gan::kCommandCount; ++i) {
    EXPECT_EQ(gan::CommandAt(again, i).op, gan::CommandAt(original, i).op) << i;
    EXPECT_EQ(gan::CommandAt(again, i).arg, gan::CommandAt(original, i).arg) << i;
  }
  // Frames are numbered from 1. Both which frames exist and their pixels must match.
  for (size_t f = 1; f <= size_t(gan::kMaxFrame); ++f) {
    ASSERT_EQ(bool(after[f]), bool(before[f])) << f;
    if (before[f]) {
      EXPECT_TRUE(std::equal(before[f].get(), before[f].get() + gan::kFramePixels, after[f].get())) << f;
    }
  }
  // Frame 3 is a; frame 1 is b, rebuilt from its difference against frame 3.
  EXPECT_TRUE(std::equal(a.begin(), a.end(), after[3].get()));
  EXPECT_TRUE(std::equal(b.begin(), b.end(), after[1].get()));
}

}  // namespace
}  // namespace velka
