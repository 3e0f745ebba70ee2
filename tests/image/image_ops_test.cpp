// Image operations, the image table's save record and the screen capture.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/byte_io.h"
#include "engine/image/image.h"

namespace velka {
namespace {

// Finds the first byte of pixel (x, y) from the row pitch and the bytes per pixel of the image
// kind; there is no bounds check, so callers keep x and y inside the image.
uint8_t* At(CImage& img, int x, int y) {
  return img.pixels + size_t(y) * size_t(img.pitch) + size_t(x) * size_t(BytesPerPixel(img.kind));
}

TEST(ImageBasics, CreateBlankAndClear) {
  CImage img;
  // Kinds outside the known set, such as 3 and -1, make CreateBlank fail.
  EXPECT_FALSE(img.CreateBlank(4, 4, 3));
  EXPECT_FALSE(img.CreateBlank(4, 4, -1));
  ASSERT_TRUE(img.CreateBlank(5, 3, GT_RGB));
  // 5 RGB pixels at three bytes each give a pitch of 15, with no row padding at this width.
  EXPECT_EQ(img.pitch, 15);
  EXPECT_TRUE(img.ownsPixels);
  for (int i = 0; i < 15 * 3; ++i) ASSERT_EQ(img.pixels[i], 0);
  // Clear releases the pixels and returns the image to its empty state: zero width and a null
  // pointer.
  img.Clear();
  EXPECT_EQ(img.width, 0);
  EXPECT_EQ(img.pixels, nullptr);
}

TEST(ImageOps, BlendOntoNeedsArgbOverRgbAndDividesTruncating) {
  CImage src, dst, wrong;
  ASSERT_TRUE(src.CreateBlank(2, 1, GT_ARGB));
  ASSERT_TRUE(dst.CreateBlank(4, 2, GT_RGB));
  ASSERT_TRUE(wrong.CreateBlank(4, 2, GT_ARGB));
  // Blending refuses a destination that is not RGB and returns 1.
  EXPECT_EQ(src.BlendOnto(wrong, {0, 0}, {0, 0, 2, 1}), 1);
  // Source pixel 0: B,G,R = 200,100,0 at alpha 128; pixel 1 fully transparent.
  const uint8_t s[8] = {200, 100, 0, 128, 255, 255, 255, 0};
  std::memcpy(src.pixels, s, 8);
  // The destination pitch is 12, so this fills both rows with 50.
  std::memset(dst.pixels, 50, size_t(dst.pitch * 2));
  // The checks read the rectangle as left, top, right, bottom with the right and bottom edges
  // excluded, so only (1,1) and (2,1) take source pixels 0 and 1.
  EXPECT_EQ(src.BlendOnto(dst, {0, 0}, {1, 1, 3, 2}), 0);
  uint8_t* d = At(dst, 1, 1);
  // Worked case: (50*127 + 200*128) / 255 = 31950 / 255 = 125.29, stored as 125. The source weighs
  // alpha and the destination 255 minus alpha.
  EXPECT_EQ(d[0], (50 * 127 + 200 * 128) / 255);
  EXPECT_EQ(d[1], (50 * 127 + 100 * 128) / 255);
  // 6350 / 255 = 24.9 is stored as 24, so the division truncates instead of rounding.
  EXPECT_EQ(d[2], (50 * 127) / 255);
  EXPECT_EQ(At(dst, 2, 1)[0], 50);  // alpha 0 leaves it
  EXPECT_EQ(At(dst, 0, 1)[0], 50);  // outside the rectangle
  EXPECT_EQ(At(dst, 1, 0)[0], 50);
}

TEST(ImageOps, CopyRectClipsBothSidesAndKeepsCorrespondence) {
  CImage src, dst;
  // One byte per pixel; the source holds 1 to 16, so a zero in the destination means nothing was
  // copied there.
  ASSERT_TRUE(src.CreateBlank(4, 4, GT_ALPHA));
  ASSERT_TRUE(dst.CreateBlank(4, 4, GT_ALPHA));
  for (int i = 0; i < 16; ++i) src.pixels[i] = uint8_t(i + 1);
  CImage other;
  ASSERT_TRUE(other.CreateBlank(4, 4, GT_RGB));
  // Copying between images of different kinds is refused with 1.
  EXPECT_EQ(src.CopyRect(other, {0, 0}, {0, 0, 4, 4}), 1);
  // Destination hangs over the left and top edges: the visible part shows the
  // source pixels that belong there.
  EXPECT_EQ(src.CopyRect(dst, {0, 0}, {-1, -2, 3, 2}), 0);
  EXPECT_EQ(*At(dst, 0, 0), *At(src, 1, 2));
  EXPECT_EQ(*At(dst, 1, 1), *At(src, 2, 3));
  EXPECT_EQ(*At(dst, 3, 0), 0);  // beyond the rectangle
  EXPECT_EQ(*At(dst, 0, 2), 0);
  // Source point past the right edge: only what exists is copied.
  std::memset(dst.pixels, 0, 16);
  // From source x = 3 only one column exists in a 4-wide image, so a single pixel is copied.
  EXPECT_EQ(src.CopyRect(dst, {3, 0}, {0, 0, 4, 1}), 0);
  EXPECT_EQ(*At(dst, 0, 0), *At(src, 3, 0));
  EXPECT_EQ(*At(dst, 1, 0), 0);
  // A negative source point moves the destination along.
  std::memset(dst.pixels, 0, 16);
  // Source x = -2 has no pixels for its first two columns, so destination columns 0 and 1 stay
  // zero and column 2 takes source column 0.
  EXPECT_EQ(src.CopyRect(dst, {-2, 0}, {0, 0, 4, 1}), 0);
  EXPECT_EQ(*At(dst, 0, 0), 0);
  EXPECT_EQ(*At(dst, 2, 0), *At(src, 0, 0));
  EXPECT_EQ(*At(dst, 3, 0), *At(src, 1, 0));
}

TEST(ImageOps, TintWithMaskWeighsByCoverageTimesAlpha) {
  CImage img, mask;
  ASSERT_TRUE(img.CreateBlank(3, 1, GT_RGB));
  ASSERT_TRUE(mask.CreateBlank(3, 1, GT_ALPHA));
  std::memset(img.pixels, 100, 9);
  mask.pixels[0] = 255;
  mask.pixels[1] = 128;
  mask.pixels[2] = 0;
  // The colour holds alpha 0xC0 in its top byte; the checks show pixel byte 0 taking 0x10 and byte
  // 2 taking 0x30.
  img.TintWithMask(0xC0102030, mask, {0, 0, 3, 1}, {0, 0});
  // Byte 0 takes bits 16-23 (0x10), byte 2 bits 0-7 (0x30).
  uint32_t l = 255 * 0xC0;
  // Worked: l = 48960, so (100*16065 + 16*48960) / 65025 = 2389860 / 65025, which truncates to 36.
  EXPECT_EQ(img.pixels[0], (100 * (65025 - l) + 0x10 * l) / 65025);
  EXPECT_EQ(img.pixels[1], (100 * (65025 - l) + 0x20 * l) / 65025);
  EXPECT_EQ(img.pixels[2], (100 * (65025 - l) + 0x30 * l) / 65025);
  l = 128 * 0xC0;
  EXPECT_EQ(img.pixels[3], (100 * (65025 - l) + 0x10 * l) / 65025);
  // A coverage of 0 leaves the pixel exactly as it was.
  EXPECT_EQ(img.pixels[6], 100);
}

TEST(ImageCapture, BoxesOfFiveByFiveForA160By120Thumbnail) {
  // Each frame pixel puts blue in the low byte, green in the next and red in the third, with
  // patterns that differ from box to box.
  std::vector<uint32_t> frame(800 * 600);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x)
      frame[size_t(y * 800 + x)] = uint32_t((x % 256) | (y % 256) << 8 | ((x + y) % 7) << 16);
  CImage img;
  // An 800 x 600 frame into 160 x 120 gives 5 x 5 boxes, and each output channel is the box sum
  // divided by 25, truncated.
  ASSERT_EQ(img.CaptureFrom(frame.data(), 800, 600, 800, 0, 0, 160, 120), 0);
  EXPECT_EQ(img.kind, GT_RGB);
  EXPECT_EQ(img.width, 160);
  for (int oy : {0, 1, 57, 119}) {
    for (int ox : {0, 3, 100, 159}) {
      // Recomputes the expected box averages straight from the frame for a spread of output
      // points, including the last row and column.
      uint32_t b = 0, g = 0, r = 0;
      for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) {
          uint32_t p = frame[size_t((oy * 5 + j) * 800 + ox * 5 + i)];
          b += p & 0xFF;
          g += (p >> 8) & 0xFF;
          r += (p >> 16) & 0xFF;
        }
      uint8_t* d = At(img, ox, oy);
      EXPECT_EQ(d[0], b / 25) << ox << "," << oy;
      EXPECT_EQ(d[1], g / 25) << ox << "," << oy;
      EXPECT_EQ(d[2], r / 25) << ox << "," << oy;
    }
  }
}

TEST(ImageCapture, BoxesNeverLeaveTheScreenAndOffsetsApply) {
  // 3 x 7: boxes of 267 x 86 pixels; the last column starts at 800 - 267.
  std::vector<uint32_t> frame(900 * 700, 0);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) frame[size_t((y + 50) * 900 + x + 40)] = x >= 533 ? 0x000000FFu : 0;
  CImage img;
  ASSERT_EQ(img.CaptureFrom(frame.data(), 900, 700, 900, 40, 50, 3, 7), 0);
  // All 267 x 86 sampled pixels are blue, so the average is exactly 255. A box that ran past the
  // screen would pick up zeros from the surrounding buffer and fall below 255.
  EXPECT_EQ(At(img, 2, 6)[0], 255);  // exactly the last 267 columns: all blue
  // Column 1 ends at screen column 532, just before the blue starts, so its average is 0.
  EXPECT_EQ(At(img, 1, 0)[0], 0);    // columns 266 .. 532
  CImage bad;
  // A zero output width returns 1, and a null frame for CaptureScreen returns 2.
  EXPECT_EQ(bad.CaptureFrom(frame.data(), 900, 700, 900, 0, 0, 0, 10), 1);
  EXPECT_EQ(bad.CaptureScreen(nullptr, 10, 10), 2);
}

// Serialises the whole table into a byte vector. leaveOut names one slot to write as an empty
// entry, and -1 leaves none out.
std::vector<uint8_t> RecordOf(const CImageTable& table, int32_t leaveOut = -1) {
  std::vector<uint8_t> rec;
  ByteWriter w(rec);
  table.Serialize(w, leaveOut);
  return rec;
}

TEST(ImageTable, SaveRecordsOfBlankLoadedAndEmptyImages) {
  CImageTable table;
  table.SetCount(4);
  table.CreateBlank(0, 64, 48, GT_RGB);
  // Index 9 lies beyond the four slots and is ignored without growing the table.
  table.CreateBlank(9, 64, 48, GT_RGB);  // outside: nothing
  ASSERT_TRUE(table.Get(1)->CreateBlank(8, 8, GT_ARGB));
  // The 12-byte name fills its whole entry.
  table.Get(1)->name = "PICTURE1.GGP";  // as if loaded; a 12-character name has no terminator
  ASSERT_TRUE(table.Get(3)->CreateBlank(2, 2, GT_ALPHA));
  // A 4-byte count plus 12 bytes for each slot, whatever the slot holds.
  EXPECT_EQ(table.SerializedSize(), 4u + 4 * 12);
  // Slot 3 holds an alpha image, but leaving it out writes it as an all-zero entry.
  std::vector<uint8_t> rec = RecordOf(table, 3);
  ASSERT_EQ(rec.size(), table.SerializedSize());
  // A blank entry is six little-endian 16-bit values: zero, width, height, kind, zero, zero. A
  // named entry is its 12-byte name, and an empty slot is all zeros.
  const uint8_t expect[] = {4,   0,   0,   0,   0,   0,   64,  0,   48,  0,   1, 0, 0, 0, 0, 0, 'P', 'I',
                            'C', 'T', 'U', 'R', 'E', '1', '.', 'G', 'G', 'P', 0, 0, 0, 0, 0, 0, 0,   0,
                            0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0, 0, 0, 0, 0, 0};
  EXPECT_EQ(rec, std::vector<uint8_t>(expect, expect + sizeof expect));

  // Restoring: blank images come back zero-filled; the named one fails to
  // load (no archive) and stays empty.
  std::memset(table.Get(0)->pixels, 7, 10);
  CImageTable back;
  ByteReader r(rec);
  ASSERT_TRUE(back.Restore(r));
  // Restore has to consume the record exactly, with nothing left over.
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(back.Count(), 4);
  EXPECT_EQ(back.Get(0)->width, 64);
  EXPECT_EQ(back.Get(0)->height, 48);
  EXPECT_EQ(back.Get(0)->kind, GT_RGB);
  EXPECT_EQ(back.Get(0)->pixels[0], 0);
  // The named slot fails to load and is left empty, yet Restore as a whole still succeeds.
  EXPECT_EQ(back.Get(1)->width, 0);
  EXPECT_EQ(back.Get(3)->width, 0);
}

TEST(ImageTable, BlankImagesRoundTripInEveryKind) {
  CImageTable table;
  table.SetCount(5);
  table.CreateBlank(0, 3, 2, GT_ARGB);
  table.CreateBlank(2, 640, 480, GT_RGB);
  table.CreateBlank(3, 65535, 1, GT_ALPHA);
  // Zero height keeps width 7 and the kind, which sets it apart from an empty slot.
  table.CreateBlank(4, 7, 0, GT_RGB);  // no rows, but not empty
  const std::vector<uint8_t> rec = RecordOf(table);
  CImageTable back;
  // The existing single slot must be replaced by the record's five.
  back.SetCount(1);
  ByteReader r(rec);
  ASSERT_TRUE(back.Restore(r));
  EXPECT_TRUE(r.AtEnd());
  // Serialising the restored table gives back the same bytes, so no field is lost.
  EXPECT_EQ(RecordOf(back), rec);
  ASSERT_EQ(back.Count(), 5);
  EXPECT_EQ(back.Get(3)->width, 65535);
  EXPECT_EQ(back.Get(3)->kind, GT_ALPHA);
  EXPECT_EQ(back.Get(4)->width, 7);
  EXPECT_EQ(back.Get(1)->pixels, nullptr);
}

struct DamagedTable {
  const char* what;
  std::vector<uint8_t> record;
};

TEST(ImageTable, DamagedRecordsFailAndChangeNothing) {
  CImageTable table;
  table.SetCount(3);
  table.CreateBlank(0, 4, 4, GT_RGB);
  table.CreateBlank(2, 2, 1, GT_ARGB);
  std::memset(table.Get(0)->pixels, 9, 48);
  // The address is kept so the checks can confirm that a failed Restore leaves slot 0's object in
  // place.
  const CImage* first = table.Get(0);
  const std::vector<uint8_t> before = RecordOf(table);

  // Builds a record with a count of 1 and one blank entry of six 16-bit values.
  auto blank = [](uint16_t w, uint16_t h, uint16_t kind) {
    std::vector<uint8_t> rec{1, 0, 0, 0};
    ByteWriter out(rec);
    for (uint16_t v : {uint16_t(0), w, h, kind, uint16_t(0), uint16_t(0)}) out.U16(v);
    return rec;
  };
  std::vector<DamagedTable> cases = {
      {"count beyond the record", {0xFF, 0xFF, 0xFF, 0x7F, 0, 0}},
      {"negative count", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"count one more than the records", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"blank of kind 3", blank(4, 4, 3)},
      {"blank of kind 0xFFFF", blank(4, 4, 0xFFFF)},
      {"blank beyond the pixel limit", blank(65535, 65535, GT_ARGB)},
  };
  // Two blanks that each fit but together do not.
  auto twoLarge = blank(32768, 8192, GT_ARGB);
  twoLarge[0] = 2;
  auto second = blank(32768, 8192, GT_ARGB);
  // Appends the second blank's entry, skipping its 4-byte count.
  twoLarge.insert(twoLarge.end(), second.begin() + 4, second.end());
  cases.push_back({"blanks beyond the pixel limit together", twoLarge});
  // A good record cut at every length.
  CImageTable good;
  good.SetCount(2);
  good.CreateBlank(1, 5, 5, GT_ARGB);
  const std::vector<uint8_t> whole = RecordOf(good);
  // Every prefix from 0 bytes up to one byte short of the full record must fail.
  for (size_t n = 0; n < whole.size(); ++n) {
    cases.push_back({"cut short", std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(n))});
  }

  for (const auto& c : cases) {
    ByteReader r(c.record);
    // After each damaged record, Restore returns false, the reader reports an error, and the table
    // keeps its record, its objects and its pixel bytes.
    EXPECT_FALSE(table.Restore(r)) << c.what << " (" << c.record.size() << " bytes)";
    EXPECT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(RecordOf(table), before) << c.what;
    EXPECT_EQ(table.Get(0), first) << c.what;
    EXPECT_EQ(table.Get(0)->pixels[47], 9) << c.what;
  }
  // An empty table is a good record.
  const uint8_t none[] = {0, 0, 0, 0};
  ByteReader r(none, sizeof none);
  EXPECT_TRUE(table.Restore(r));
  EXPECT_EQ(table.Count(), 0);
}

}  // namespace
}  // namespace velka
