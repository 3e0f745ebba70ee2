// velka gan: PNG frames and a program file to a GAN animation and back.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/image/gan_format.h"
#include "engine/image/ggp_writer.h"
#include "tests/animation/gan_support.h"
#include "tests/support/headless.h"

namespace velka {
namespace {

using test::TempDir;

std::vector<uint8_t> Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void Spill(const std::filesystem::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

test::RunResult Gan(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "gan");
  return test::RunProgram(test::ProgramPath("velka"), dir.path(), args);
}

// Writes `frame` as an RGB PNG.
void SpillFrame(const std::filesystem::path& p, const test::FramePixels& frame, int32_t w = gan::kWidth) {
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i < size_t(w) * gan::kHeight; ++i)
    rgb.insert(rgb.end(), {uint8_t(frame[i]), uint8_t(frame[i] >> 8), uint8_t(frame[i] >> 16)});
  std::vector<uint8_t> png;
  ASSERT_TRUE(ggp::EncodePng(rgb.data(), w, gan::kHeight, GT_RGB, png));
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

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
  test::FramePixels one = test::Bands(3), two = one, three = test::Bands(11);
  for (size_t i = 5000; i < 5200; ++i) two[i] = 0xFFABCDEF;
  SpillFrame(dir.path() / "a.png", one);
  SpillFrame(dir.path() / "b.png", two);
  SpillFrame(dir.path() / "c.png", three);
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
  EXPECT_EQ(gan::CommandAt(file, 7).op, uint32_t(gan::kJump));

  auto dec = Gan(dir, {"decode", "OUT.GAN", "back"});
  ASSERT_EQ(dec.exitCode, 0) << dec.err;
  EXPECT_EQ(ReadFrame(dir.path() / "back" / "frame001.png"), one);
  EXPECT_EQ(ReadFrame(dir.path() / "back" / "frame002.png"), two);
  EXPECT_EQ(ReadFrame(dir.path() / "back" / "frame003.png"), three);
  const std::vector<uint8_t> program = Slurp(dir.path() / "back" / "program.txt");
  EXPECT_EQ(std::string(program.begin(), program.end()),
            "show 1\nwait 24\nshow 2\nwait 12\nshow 3\nwait 0\njump 1\nend\n");

  // Key frames only when asked.
  ASSERT_EQ(Gan(dir, {"encode", "prog.txt", "KEY.GAN", "a.png", "b.png", "--key-only"}).exitCode, 0);
  EXPECT_EQ(gan::EntryAt(Slurp(dir.path() / "KEY.GAN"), 1).reference, 0);
}

TEST(GanTool, BadInputsAreNamed) {
  TempDir dir;
  SpillFrame(dir.path() / "narrow.png", test::Solid(0x102030), 640);
  SpillFrame(dir.path() / "ok.png", test::Solid(0x102030));
  Spill(dir.path() / "good.txt", "show 1\n");
  Spill(dir.path() / "bad.txt", "show 1\nblink 3\n");
  Spill(dir.path() / "junk.GAN", std::string(20000, 'x'));
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"encode", "bad.txt", "O.GAN", "ok.png"}, "line 2"},
      {{"encode", "good.txt", "O.GAN", "narrow.png"}, "800 x 600"},
      {{"encode", "good.txt", "O.GAN", "missing.png"}, "cannot read"},
      {{"decode", "junk.GAN", "out"}, "not a GAN"},
  };
  for (const Case& c : cases) {
    auto r = Gan(dir, c.args);
    EXPECT_EQ(r.exitCode, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace velka
