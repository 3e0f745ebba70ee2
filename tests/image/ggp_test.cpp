// GGP decoding: the scrambling, pixels, cell tables, every failure stage and
// the error the loader shows.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/core/byte_io.h"
#include "engine/core/error.h"
#include "engine/core/profile.h"
#include "engine/core/string_table.h"
#include "engine/files/archive.h"
#include "engine/image/ggp_format.h"
#include "engine/image/ggp_writer.h"
#include "engine/image/image.h"

namespace velka {
namespace {

// A w x h picture whose pixel (x, y) has distinct bytes.
std::vector<uint8_t> Pattern(int w, int h, int kind) {
  // Each byte is x * 7 + y * 13 + c * 60 mod 256, so neighbouring pixels and channels differ. The
  // length is w * h * bytes per pixel.
  int bpp = BytesPerPixel(kind);
  std::vector<uint8_t> px(size_t(w * h * bpp));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < bpp; ++c) px[size_t((y * w + x) * bpp + c)] = uint8_t(x * 7 + y * 13 + c * 60);
  return px;
}

// Decodes from memory and returns 0 on success, or else the number of the stage that failed.
// `cells` says whether the cell table is read.
int Decode(CImage& img, std::vector<uint8_t> file, bool cells = true) {
  MemoryByteSource src(file.data(), file.size());
  return img.DecodeGgp(src, cells);
}

TEST(GgpScramble, ThirteenBytesUseOneWordGroupThenKeyBytesZeroToFour) {
  const uint8_t key[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  uint8_t data[13];
  for (int i = 0; i < 13; ++i) data[i] = uint8_t(0xA0 + i);
  uint8_t orig[13];
  std::memcpy(orig, data, 13);
  // Thirteen bytes are one 8-byte group, handled as two little-endian words XORed with the key
  // words. The 5 remaining bytes are then XORed with key bytes 0 to 4.
  ggp::Scramble(data, 13, key);
  // The group: two little-endian words XORed with key words 0x44332211, 0x88776655.
  uint32_t w0 = LoadLe32(orig) ^ 0x44332211u, w1 = LoadLe32(orig + 4) ^ 0x88776655u;
  EXPECT_EQ(LoadLe32(data), w0);
  EXPECT_EQ(LoadLe32(data + 4), w1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(data[8 + i], orig[8 + i] ^ key[i]) << i;
  // XOR is its own inverse, so scrambling a second time restores the input.
  ggp::Scramble(data, 13, key);
  EXPECT_EQ(0, std::memcmp(data, orig, 13));
}

TEST(GgpScramble, HeaderCarriesTheKeyXoredWithTheMagic) {
  auto px = Pattern(4, 4, GT_RGB);
  std::vector<uint8_t> png;
  ASSERT_TRUE(ggp::EncodePng(px.data(), 4, 4, GT_RGB, png));
  // With no cell table, the file is a 36-byte header followed by the scrambled PNG.
  auto file = ggp::BuildGgp(png, 4, 4, nullptr);
  // Bytes 12-19 hold the key XORed with the magic; the header read unmasks it.
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(file[12 + i], ggp::kDefaultKey[i] ^ uint8_t("GGPFAIKE"[i])) << i;
  // ReadHeader takes the first 36 bytes, recovers the key, and gives the PNG's offset (36) and its
  // length.
  ggp::Header header;
  ASSERT_TRUE(ggp::ReadHeader(std::span(file).first<36>(), header));
  EXPECT_EQ(header.key, ggp::kDefaultKey);
  EXPECT_EQ(header.pngOffset, 36u);
  EXPECT_EQ(header.pngLength, png.size());
  const uint8_t* key = header.key.data();
  // The stored PNG is not readable as it is, but is once unscrambled.
  EXPECT_NE(0, std::memcmp(file.data() + 36, png.data(), 8));
  std::vector<uint8_t> back(file.begin() + 36, file.begin() + 36 + std::ptrdiff_t(png.size()));
  ggp::Scramble(back.data(), back.size(), key);
  EXPECT_EQ(back, png);
}

TEST(GgpDecode, PixelsArriveInBlueGreenRedAlphaOrder) {
  // Width 37 is used for both kinds; the pitch must be exactly 37 * bytes per pixel, with no row
  // padding.
  for (int kind : {GT_ARGB, GT_RGB}) {
    auto px = Pattern(37, 5, kind);
    CImage img;
    ASSERT_EQ(0, Decode(img, ggp::MakeGgp(px.data(), 37, 5, kind)));
    EXPECT_EQ(img.kind, kind);
    EXPECT_EQ(img.width, 37);
    EXPECT_EQ(img.height, 5);
    EXPECT_EQ(img.pitch, 37 * BytesPerPixel(kind));
    // The decoded picture owns newly allocated pixels that match the input byte for byte, in blue,
    // green, red (and alpha) order.
    EXPECT_TRUE(img.ownsPixels);
    ASSERT_NE(img.pixels, nullptr);
    EXPECT_EQ(0, std::memcmp(img.pixels, px.data(), px.size())) << kind;
  }
}

TEST(GgpDecode, PngBytesAreStoredRedFirstSoTheSwapIsReal) {
  // One opaque pixel, red 0x10, green 0x20, blue 0x30, in memory B, G, R.
  const uint8_t bgr[3] = {0x30, 0x20, 0x10};
  std::vector<uint8_t> png;
  ASSERT_TRUE(ggp::EncodePng(bgr, 1, 1, GT_RGB, png));
  ggp::PngPicture pic;
  std::string err;
  ASSERT_TRUE(ggp::DecodePng(png, pic, err)) << err;
  // Decoding returns the same B, G, R bytes, so EncodePng and DecodePng swap channels
  // consistently.
  EXPECT_EQ(pic.pixels, std::vector<uint8_t>(bgr, bgr + 3));
  // Read it back with libpng's own RGB layout: the file holds red first.
  png_image pi{};
  pi.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&pi, png.data(), png.size()));
  pi.format = PNG_FORMAT_RGB;
  uint8_t rgb[3] = {};
  ASSERT_TRUE(png_image_finish_read(&pi, nullptr, rgb, 0, nullptr));
  // libpng reads red 0x10 first and blue 0x30 last. The stored stream is therefore RGB, and the
  // channel swap happens in the GGP code.
  EXPECT_EQ(rgb[0], 0x10);
  EXPECT_EQ(rgb[2], 0x30);
}

// These are the three records stored between record 0 and the closing record, five records in all;
// cell n returns entry n - 1.
std::vector<CellRecord> FiveRecordCells() {  // records 1..3 of a 5-record table
  return {{10, 20, 0, 0, 4, 3}, {-5, 7, 4, 0, 4, 3}, {0, 0, 8, 3, 8, 5}};
}

TEST(GgpCells, FiveRecordTableHasCellsOneToThree) {
  auto px = Pattern(16, 8, GT_ARGB);
  auto cells = FiveRecordCells();
  auto file = ggp::MakeGgp(px.data(), 16, 8, GT_ARGB, &cells);
  // Bytes 32-35 hold the table length: 5 records of 12 bytes = 60.
  EXPECT_EQ(LoadLe32(file.data() + 32), 5u * 12);
  CImage img;
  ASSERT_EQ(0, Decode(img, file));
  EXPECT_EQ(img.cellCount, 3);
  CellRecord c;
  ASSERT_TRUE(img.GetCell(0, c));
  // Cell 0 comes back as {0, 0, 0, 0, 16, 8}, which ends in the picture's width and height.
  EXPECT_EQ(c, (CellRecord{0, 0, 0, 0, 16, 8}));
  for (int n = 1; n <= 3; ++n) {
    ASSERT_TRUE(img.GetCell(n, c)) << n;
    EXPECT_EQ(c, cells[size_t(n - 1)]) << n;
  }
  // Index 4 lies past the three cells and -1 lies below cell 0; both fail.
  EXPECT_FALSE(img.GetCell(4, c));
  EXPECT_FALSE(img.GetCell(-1, c));
}

TEST(GgpCells, NoTableMeansNoCellsAtAllAndVelkaSysIgnoresTables) {
  auto px = Pattern(16, 8, GT_RGB);
  CImage img;
  CellRecord c;
  ASSERT_EQ(0, Decode(img, ggp::MakeGgp(px.data(), 16, 8, GT_RGB)));
  // Without a table, not even cell 0 exists.
  EXPECT_FALSE(img.GetCell(0, c));
  EXPECT_FALSE(img.GetCell(1, c));

  auto cells = FiveRecordCells();
  // With cell tables off, the table in the file is skipped: cellCount is 0 and there is no cell 0.
  ASSERT_EQ(0, Decode(img, ggp::MakeGgp(px.data(), 16, 8, GT_RGB, &cells), /*cellTables=*/false));
  EXPECT_EQ(img.cellCount, 0);
  EXPECT_FALSE(img.GetCell(0, c));
}

TEST(GgpCells, TableShorterThanTwoRecordsHasOnlyCellZero) {
  auto px = Pattern(4, 4, GT_RGB);
  std::vector<CellRecord> none;
  auto file = ggp::MakeGgp(px.data(), 4, 4, GT_RGB, &none);  // records 0 and the closing one
  StoreLe32(file.data() + 32, 12);                           // keep only record 0
  CImage img;
  ASSERT_EQ(0, Decode(img, file));
  // cellCount is the record count minus 2. Five records give 3 cells, so a single record gives -1,
  // yet cell 0 is still served.
  EXPECT_EQ(img.cellCount, -1);
  CellRecord c;
  EXPECT_TRUE(img.GetCell(0, c));
  EXPECT_FALSE(img.GetCell(1, c));
}

// A PNG stream of one 8-bit greyscale (or another kind of) pixel.
std::vector<uint8_t> OddPng(int depth, int colourType) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep d, size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), d, d + n);
      },
      nullptr);
  png_set_IHDR(png, info, 2, 2, depth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color pal[2] = {{0, 0, 0}, {255, 255, 255}};
  // A palette image gets a two-colour PLTE chunk, which PNG requires for that colour type.
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, pal, 2);
  png_write_info(png, info);
  uint8_t row[16] = {};
  png_bytep rows[2] = {row, row};
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// One damaged-file case: the stage Decode must return, an optional edit to the built file, and an
// optional replacement PNG.
struct StageCase {
  const char* what;
  int stage;
  std::function<void(std::vector<uint8_t>&)> damage;
  std::vector<uint8_t> png;  // replaces the PNG when not empty
};

TEST(GgpDecode, EveryStageReachableFromAFileFailsCleanly) {
  auto px = Pattern(8, 8, GT_ARGB);
  std::vector<uint8_t> goodPng;
  ASSERT_TRUE(ggp::EncodePng(px.data(), 8, 8, GT_ARGB, goodPng));
  const StageCase cases[] = {
      {"header of 35 bytes", 2, [](auto& f) { f.resize(35); }, {}},
      {"empty file", 2, [](auto& f) { f.clear(); }, {}},
      {"bad magic", 3, [](auto& f) { f[7] = 'X'; }, {}},
      {"PNG length beyond any block", 4, [](auto& f) { StoreLe32(f.data() + 24, 0xFFFFFFF0u); }, {}},
      {"PNG reaching past the end",
       5,
       [](auto& f) { StoreLe32(f.data() + 24, uint32_t(f.size() - 36 + 1)); },
       {}},
      {"PNG offset past the end", 5, [](auto& f) { StoreLe32(f.data() + 20, 1u << 20); }, {}},
      {"PNG block of 5 bytes", 6, [](auto& f) { StoreLe32(f.data() + 24, 5); }, {}},
      {"PNG block of 0 bytes", 6, [](auto& f) { StoreLe32(f.data() + 24, 0); }, {}},
      {"wrong key", 6, [](auto& f) { f[12] ^= 1; }, {}},
      {"palette PNG", 9, nullptr, OddPng(8, PNG_COLOR_TYPE_PALETTE)},
      {"greyscale PNG", 11, nullptr, OddPng(8, PNG_COLOR_TYPE_GRAY)},
      {"16-bit truecolour PNG", 11, nullptr, OddPng(16, PNG_COLOR_TYPE_RGB)},
      {"cell table too large", 10, [](auto& f) { StoreLe32(f.data() + 32, 0x7FFFFFF8u); }, {}},
      {"PNG cut inside its image data",
       12,
       [&](auto& f) {
         // Keep the header chunk, drop the end of the stream, and rescramble.
         StoreLe32(f.data() + 24, uint32_t(goodPng.size() - 20));
       },
       {}},
      {"corrupt image data",
       12,
       [&](auto& f) {
         size_t at = 36 + goodPng.size() - 20;  // inside the IDAT chunk
         f[at] ^= 0x5A;
       },
       {}},
  };
  for (const auto& c : cases) {
    std::vector<CellRecord> cells = FiveRecordCells();
    const auto& png = c.png.empty() ? goodPng : c.png;
    // Every case starts from a valid file with the five-record table, so only the named damage
    // differs between cases.
    auto file = ggp::BuildGgp(png, 8, 8, &cells);
    if (c.damage) c.damage(file);
    CImage img;
    // The picture starts as a blank 3x3. The checks below then show that a failed decode clears
    // earlier contents: width 0, no pixels, no cells.
    img.CreateBlank(3, 3, GT_RGB);
    EXPECT_EQ(Decode(img, file), c.stage) << c.what;
    EXPECT_EQ(img.width, 0) << c.what;
    EXPECT_EQ(img.pixels, nullptr) << c.what;
    EXPECT_EQ(img.cellCount, 0) << c.what;
  }
}

TEST(GgpDecode, AttachedBufferSurvivesALoad) {
  std::vector<uint8_t> buffer(4 * 4 * 3, 0x42);
  CImage img;
  // Attach uses the caller's buffer, and ownsPixels stays false.
  ASSERT_TRUE(img.Attach(buffer.data(), 4, 4, GT_RGB));
  EXPECT_FALSE(img.ownsPixels);
  auto px = Pattern(4, 4, GT_RGB);
  ASSERT_EQ(0, Decode(img, ggp::MakeGgp(px.data(), 4, 4, GT_RGB)));
  // The load allocates its own pixels instead of writing into the attached buffer, which keeps its
  // 0x42 bytes.
  EXPECT_NE(img.pixels, buffer.data());
  EXPECT_EQ(buffer, std::vector<uint8_t>(4 * 4 * 3, 0x42));
}

// --- LoadGgp through the "GRP" archive ---

struct Reported {
  std::string text;
  uint32_t code;
};

// Records each call in order. Id reports keep the id as text, and not-implemented reports are
// recorded with code 0.
class RecordingReporter final : public IErrorReporter {
 public:
  void ReportError(std::string_view text, uint32_t code) override {
    calls.push_back({std::string(text), code});
  }
  void ReportErrorId(int id, uint32_t code) override { calls.push_back({std::to_string(id), code}); }
  void ReportNotImplemented() override { calls.push_back({"not implemented", 0}); }
  std::vector<Reported> calls;
};

class LoadGgpTest : public ::testing::Test {
 protected:
  // Each test gets its own folder, named with the process id and test name. GRP is an empty folder
  // opened as the archive, and members are written into it afterwards with Put.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("velka_ggp_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_ / "GRP");
    ASSERT_TRUE(archive_.Open(dir_.string() + "/", "GRP"));
    // source_ hands LoadGgp the archive, the reporter and the string table.
    source_ = ImageSource{&archive_, true, &reporter_, &strings_};
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir_ / "GRP" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  std::filesystem::path dir_;
  const uint8_t key_[4] = {1, 2, 3, 0};
  CBlockCache cache_{std::span<const uint8_t>(key_, 4)};
  CArchive archive_{cache_};
  RecordingReporter reporter_;
  StringTable strings_{Velka2Profile()};
  ImageSource source_;
};

TEST_F(LoadGgpTest, LoadsAMemberAndNamesTheImage) {
  auto px = Pattern(6, 2, GT_ARGB);
  Put("BG01.GGP", ggp::MakeGgp(px.data(), 6, 2, GT_ARGB));
  CImage img;
  // LoadGgp opens the member, decodes it and records its name. On success nothing is reported and
  // the member is closed again.
  ASSERT_TRUE(img.LoadGgp("BG01.GGP", source_));
  EXPECT_EQ(img.name, "BG01.GGP");
  EXPECT_EQ(0, std::memcmp(img.pixels, px.data(), px.size()));
  EXPECT_TRUE(reporter_.calls.empty());
  EXPECT_FALSE(archive_.HasOpenMember());
}

TEST_F(LoadGgpTest, FailuresShowError30005WithTheStage) {
  auto px = Pattern(6, 2, GT_ARGB);
  auto bad = ggp::MakeGgp(px.data(), 6, 2, GT_ARGB);
  // A changed first byte fails the magic check, which is stage 3 in the decode table above, and
  // the first report's code ends in 3. The missing member fails to open and reports its own code.
  bad[0] = 'X';
  Put("BAD.GGP", bad);
  CImage img;
  img.CreateBlank(2, 2, GT_RGB);
  EXPECT_FALSE(img.LoadGgp("BAD.GGP", source_));
  EXPECT_FALSE(img.LoadGgp("MISSING.GGP", source_));
  ASSERT_EQ(reporter_.calls.size(), 2u);
  EXPECT_EQ(reporter_.calls[0].code, 0x00040003u);
  EXPECT_EQ(reporter_.calls[0].text, strings_.Format(30005, "BAD.GGP"));
  EXPECT_NE(reporter_.calls[0].text.find("BAD.GGP"), std::string::npos);
  EXPECT_EQ(reporter_.calls[1].code, 0x00040001u);
  // After the failures the picture is cleared and unnamed, and no member is left open.
  EXPECT_EQ(img.width, 0);
  EXPECT_TRUE(img.name.empty());
  EXPECT_FALSE(archive_.HasOpenMember());
}

TEST_F(LoadGgpTest, TableRecordReloadsNamedImages) {
  auto px = Pattern(6, 2, GT_ARGB);
  Put("BG01.GGP", ggp::MakeGgp(px.data(), 6, 2, GT_ARGB));
  CImageTable table(source_);
  // Slot 0 is loaded from BG01.GGP, slot 2 is a blank 4x4 RGB picture, and slot 1 is left empty.
  table.SetCount(3);
  ASSERT_TRUE(table.Get(0)->LoadGgp("BG01.GGP", source_));
  table.CreateBlank(2, 4, 4, GT_RGB);
  std::vector<uint8_t> rec;
  ByteWriter w(rec);
  table.Serialize(w);

  CImageTable back(source_);
  ByteReader r(rec);
  // Restore reloads slot 0 by name from the archive and recreates the blank slot from the record.
  // A second Serialize then reproduces the record byte for byte.
  ASSERT_TRUE(back.Restore(r));
  EXPECT_EQ(back.Get(0)->name, "BG01.GGP");
  EXPECT_EQ(0, std::memcmp(back.Get(0)->pixels, px.data(), px.size()));
  EXPECT_EQ(back.Get(2)->kind, GT_RGB);
  std::vector<uint8_t> again;
  ByteWriter w2(again);
  back.Serialize(w2);
  EXPECT_EQ(again, rec);
  EXPECT_TRUE(reporter_.calls.empty());

  // A member that is gone shows the loader's error; the record is still good.
  std::filesystem::remove(dir_ / "GRP" / "BG01.GGP");
  ByteReader r2(rec);
  ASSERT_TRUE(back.Restore(r2));
  // With the member gone, slot 0 comes back empty and one load error is reported. The blank slot
  // is still restored, and Restore still succeeds.
  EXPECT_EQ(back.Get(0)->width, 0);
  EXPECT_EQ(back.Get(2)->width, 4);
  ASSERT_EQ(reporter_.calls.size(), 1u);
  EXPECT_EQ(reporter_.calls[0].code, 0x00040001u);
}

}  // namespace
}  // namespace velka
