// velka ggp: PNG pictures with cell lists to GGP images and back.
#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <iterator>

#include "engine/core/byte_io.h"
#include "engine/image/ggp_writer.h"
#include "engine/image/image.h"
#include "tests/support/headless.h"

namespace velka {
namespace {

using test::RunProgram;
using test::TempDir;

// Reads the whole file as raw bytes through stream iterators; a file that cannot be opened gives
// an empty vector, so a missing output shows up as a byte mismatch.
std::vector<uint8_t> Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the tool is started.
void Spill(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Every run goes through the "ggp" subcommand, and the program runs inside the temporary
// directory, so the bare file names in the arguments resolve there.
test::RunResult Velka(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "ggp");
  return RunProgram(test::ProgramPath("velka"), dir.path(), args);
}

TEST(GgpTool, EncodeAndDecodeRoundTripPictureAndCells) {
  TempDir dir;
  // 20 x 10 pixels at four bytes each; i * 7 wraps modulo 256, so neighbouring bytes differ and a
  // byte-level mismatch cannot hide.
  std::vector<uint8_t> px(20 * 10 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 7);
  std::vector<uint8_t> png;
  ASSERT_TRUE(ggp::EncodePng(px.data(), 20, 10, GT_ARGB, png));
  Spill(dir.path() / "face.png", png);
  // The cell file mixes a comment line, a blank line and a trailing comment; each data row gives
  // the table index first and then six values.
  std::ofstream(dir.path() / "face.cells") << "# faces\n1 10 20 0 0 10 5\n\n2 -4 0 10 5 10 5  # second\n";

  auto r = Velka(dir, {"encode", "face.png", "FACE.GGP", "--cells", "face.cells"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // The engine's loader reads what the tool wrote.
  auto file = Slurp(dir.path() / "FACE.GGP");
  ggp::GgpParts parts;
  std::string error;
  ASSERT_TRUE(ggp::ParseGgp(file, parts, error)) << error;
  EXPECT_EQ(parts.png, png);
  ASSERT_EQ(parts.table.size(), 4u);
  // The row written with index 2 lands in slot 2 with its negative first value kept.
  EXPECT_EQ(parts.table[2], (CellRecord{-4, 0, 10, 5, 10, 5}));

  r = Velka(dir, {"decode", "FACE.GGP", "back.png"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // Decoding returns the embedded PNG bytes unchanged, not a re-encoded picture.
  EXPECT_EQ(Slurp(dir.path() / "back.png"), png);
  // The cell list is written beside the output picture under the same stem with ".cells".
  auto cells = Slurp(dir.path() / "back.cells");
  std::vector<CellRecord> list;
  ASSERT_TRUE(ggp::ParseCellList(std::string(cells.begin(), cells.end()), list, error)) << error;
  EXPECT_EQ(list, (std::vector<CellRecord>{{10, 20, 0, 0, 10, 5}, {-4, 0, 10, 5, 10, 5}}));

  // Without a cell list there is no table, and decoding writes no list.
  r = Velka(dir, {"encode", "face.png", "PLAIN.GGP"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // With no cell list, the little-endian 32-bit value at byte 8 of the written file must be zero.
  EXPECT_EQ(LoadLe32(Slurp(dir.path() / "PLAIN.GGP").data() + 8), 0u);
  r = Velka(dir, {"decode", "PLAIN.GGP", "plain.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "plain.cells"));
}

// A 2 x 2 PNG of another kind.
std::vector<uint8_t> OtherPng(int depth, int type) {
  std::vector<uint8_t> out;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  // The write callback appends each chunk to the vector reached through the io pointer; the flush
  // callback is left null.
  png_set_write_fn(
      p, &out,
      [](png_structp s, png_bytep d, size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(s));
        v->insert(v->end(), d, d + n);
      },
      nullptr);
  png_set_IHDR(p, info, 2, 2, depth, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // A palette picture needs a PLTE chunk; one entry is enough because every row byte is zero and
  // so points at index 0.
  png_color pal[1] = {{1, 2, 3}};
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(p, info, pal, 1);
  png_write_info(p, info);
  // 16 bytes cover the widest row written here: two 16-bit RGB pixels take 12 bytes.
  uint8_t row[16] = {};
  png_bytep rows[2] = {row, row};
  png_write_image(p, rows);
  png_write_end(p, nullptr);
  png_destroy_write_struct(&p, &info);
  return out;
}

TEST(GgpTool, RefusesWhatIsNotAnEightBitTruecolourPictureAndBadInput) {
  TempDir dir;
  struct Case {
    std::vector<uint8_t> png;
    const char* says;
  } cases[] = {
      {OtherPng(8, PNG_COLOR_TYPE_GRAY), "8-bit greyscale"},
      {OtherPng(16, PNG_COLOR_TYPE_RGB), "16-bit truecolour"},
      {OtherPng(8, PNG_COLOR_TYPE_PALETTE), "8-bit palette"},
      {{'n', 'o', 't'}, "not a PNG file"},
  };
  // For each refused picture the tool must exit 1, name both the picture kind and the input file,
  // and leave no output file behind.
  for (const auto& c : cases) {
    Spill(dir.path() / "in.png", c.png);
    auto r = Velka(dir, {"encode", "in.png", "OUT.GGP"});
    EXPECT_EQ(r.exitCode, 1) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("in.png"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "OUT.GGP"));
  }
  // 2 x 2 RGB pixels at three bytes each make 12 bytes, all set to 9.
  std::vector<uint8_t> px(12, 9), png;
  ASSERT_TRUE(ggp::EncodePng(px.data(), 2, 2, GT_RGB, png));
  Spill(dir.path() / "ok.png", png);
  // The first row is accepted, and the error has to point at the second row.
  std::ofstream(dir.path() / "bad.cells") << "1 0 0 0 0 2 2\n3 0 0 0 0 2 2\n";
  auto r = Velka(dir, {"encode", "ok.png", "OUT.GGP", "--cells", "bad.cells"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("bad.cells: line 2"), std::string::npos) << r.err;

  // An output name longer than an archive member name (12 bytes with the
  // extension) is refused before anything is written; 12 bytes are fine.
  r = Velka(dir, {"encode", "ok.png", "ABCDEFGHI.GGP"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("1 to 12 bytes"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "ABCDEFGHI.GGP"));
  EXPECT_EQ(Velka(dir, {"encode", "ok.png", "ABCDEFGH.GGP"}).exitCode, 0);

  // A damaged GGP names the problem and where it is.
  auto file = ggp::BuildGgp(png, 2, 2, nullptr);
  // Cutting the last three bytes damages the file without emptying it, and the error has to give
  // the file name and a byte offset.
  file.resize(file.size() - 3);
  Spill(dir.path() / "CUT.GGP", file);
  r = Velka(dir, {"decode", "CUT.GGP", "x.png"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("CUT.GGP: offset 24"), std::string::npos) << r.err;
  // A missing output name is a usage error and gets exit status 64, apart from the 1 used for bad
  // input.
  EXPECT_EQ(Velka(dir, {"encode", "ok.png"}).exitCode, 64);
}

}  // namespace
}  // namespace velka
