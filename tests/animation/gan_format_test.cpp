// The GAN format: the pixel stream's runs and counts, difference frames, the
// passes that resolve references, and files that point outside themselves.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/byte_io.h"
#include "tests/animation/gan_support.h"

namespace velka {
namespace {

using gan::FrameTable;
using test::FramePixels;
using test::Solid;

constexpr uint32_t kA = 0xFF102030, kB = 0xFF405060, kR = 0xFF708090;

void PutPixel(std::vector<uint8_t>& out, uint32_t px) {
  out.insert(out.end(), {uint8_t(px), uint8_t(px >> 8), uint8_t(px >> 16)});
}

// The rest of a frame as one run of `px`: the pixel twice and the count.
void PutRun(std::vector<uint8_t>& out, uint32_t px, uint32_t n) {
  PutPixel(out, px);
  PutPixel(out, px);
  gan::PutCount(out, n);
}

std::vector<uint8_t> OneKeyFrame(const std::vector<uint8_t>& data) {
  std::vector<gan::GanFrameData> frames = {{1, 0, data}};
  return gan::BuildGan(frames, {});
}

TEST(GanStream, RunCountsInEveryLengthForm) {
  struct Case {
    std::vector<uint8_t> count;
    size_t run;
  };
  const Case cases[] = {
      {{5}, 5},  // A, A, 5: five pixels
      {{2}, 2},  // a count below 3 adds nothing
      {{0}, 2},
      {{0x81, 0x00}, 256},  // two bytes, 15 bits
      {{0x80, 0x7F}, 127},
      {{0xFF, 0xFF, 0x10, 0x27, 0, 0}, 10000},  // the 32-bit form
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data;
    PutPixel(data, kA);
    PutPixel(data, kA);
    data.insert(data.end(), c.count.begin(), c.count.end());
    PutRun(data, kB, uint32_t(gan::kFramePixels - c.run));
    FrameTable frames;
    ASSERT_EQ(gan::DecodeGanFrames(OneKeyFrame(data), frames), 0) << c.run;
    const uint32_t* f = frames[1].get();
    EXPECT_EQ(f[c.run - 1], kA) << c.run;
    EXPECT_EQ(f[c.run], kB) << c.run;
    EXPECT_EQ(f[gan::kFramePixels - 1], kB) << c.run;
  }
}

TEST(GanStream, RunsLongerThanTheFrameStopAtItsEnd) {
  std::vector<uint8_t> data;
  PutRun(data, kA, 0xFFFFFFFFu);
  FrameTable frames;
  ASSERT_EQ(gan::DecodeGanFrames(OneKeyFrame(data), frames), 0);
  EXPECT_EQ(frames[1][gan::kFramePixels - 1], kA);
}

TEST(GanStream, DifferenceFrameCarriesTheRunOverASameStretch) {
  // Reference all R. New 3 (A, A and a run of 4 begun), same 2, then new for
  // the rest: the fourth A of the run, then B.
  std::vector<uint8_t> control, pixels;
  gan::PutCount(control, 3);
  gan::PutCount(control, 2);
  gan::PutCount(control, uint32_t(gan::kFramePixels - 5));
  PutRun(pixels, kA, 4);
  PutRun(pixels, kB, uint32_t(gan::kFramePixels - 6));
  std::vector<uint8_t> diff;
  ByteWriter w(diff);
  w.U32(uint32_t(4 + control.size()));
  w.Bytes(control);
  w.Bytes(pixels);
  std::vector<uint8_t> key;
  PutRun(key, kR, uint32_t(gan::kFramePixels));
  std::vector<gan::GanFrameData> entries = {{1, 0, key}, {2, 1, diff}};
  FrameTable frames;
  ASSERT_EQ(gan::DecodeGanFrames(gan::BuildGan(entries, {}), frames), 0);
  const uint32_t expected[] = {kA, kA, kA, kR, kR, kA, kB};
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(frames[2][i], expected[i]) << i;
  EXPECT_EQ(frames[2][gan::kFramePixels - 1], kB);
}

TEST(GanFrames, ReferencesListedLaterResolveInLaterPasses) {
  FramePixels one = test::Bands(1), two = test::Bands(2), three = test::Bands(3);
  two[5] = kA;
  three[7] = kB;
  // Frame 3 against 2 (listed before it), 2 against 1, 1 a key frame last.
  std::vector<gan::GanFrameData> entries = {{3, 2, gan::DiffFrameData(three.data(), two.data())},
                                            {2, 1, gan::DiffFrameData(two.data(), one.data())},
                                            {1, 0, gan::KeyFrameData(one.data())}};
  FrameTable frames;
  ASSERT_EQ(gan::DecodeGanFrames(gan::BuildGan(entries, {}), frames), 0);
  EXPECT_EQ(std::memcmp(frames[1].get(), one.data(), gan::kFramePixels * 4), 0);
  EXPECT_EQ(std::memcmp(frames[2].get(), two.data(), gan::kFramePixels * 4), 0);
  EXPECT_EQ(std::memcmp(frames[3].get(), three.data(), gan::kFramePixels * 4), 0);
}

TEST(GanFrames, EncoderChoosesTheSmallerFormAndRoundTrips) {
  FramePixels one = test::Bands(4), two = one, three = test::Bands(9);
  for (size_t i = 1000; i < 1010; ++i) two[i] = kA;
  const uint32_t* ptrs[] = {one.data(), two.data(), three.data()};
  std::vector<uint8_t> file = gan::EncodeGan(ptrs, {});
  EXPECT_EQ(gan::EntryAt(file, 0).reference, 0);
  EXPECT_EQ(gan::EntryAt(file, 1).reference, 1);  // a few pixels changed: a difference
  FrameTable frames;
  ASSERT_EQ(gan::DecodeGanFrames(file, frames), 0);
  for (int n = 1; n <= 3; ++n)
    EXPECT_EQ(std::memcmp(frames[size_t(n)].get(), ptrs[n - 1], gan::kFramePixels * 4), 0) << n;
}

// Sets a 32-bit field of a built file.
std::vector<uint8_t> Patched(std::vector<uint8_t> file, size_t at, uint32_t v) {
  StoreLe32(file.data() + at, v);
  return file;
}

TEST(GanFrames, DamagedFilesFailWithTheirStageAndKeepNoFrames) {
  FramePixels one = test::Bands(1), two = one;
  two[100] = kA;
  const uint32_t* ptrs[] = {one.data(), two.data()};
  const std::vector<uint8_t> good = gan::EncodeGan(ptrs, {});  // frame 2 is a difference
  ASSERT_EQ(gan::EntryAt(good, 1).reference, 1);
  const size_t e0 = gan::kEntryOffset, e1 = gan::kEntryOffset + 16;
  const uint32_t end = uint32_t(good.size());
  std::vector<uint8_t> shortFile(good.begin(), good.begin() + gan::kHeaderSize - 1);
  std::vector<uint8_t> cutStream(good.begin(), good.begin() + gan::EntryAt(good, 0).offset + 4);
  // 129 entries where the 129th, read past the table, would be an unused entry.
  std::vector<uint8_t> over = good;
  over.insert(over.begin() + gan::kHeaderSize, 16, 0);
  for (int32_t j = 0; j < 2; ++j)
    StoreLe32(over.data() + gan::kEntryOffset + 16 * j + 8, gan::EntryAt(good, j).offset + 16);
  StoreLe32(over.data() + 12, 129);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int stage;
  };
  const Case cases[] = {
      {"shorter than the header", shortFile, gan::kBadMagic},
      {"magic", Patched(good, 4, 0x58585858), gan::kBadMagic},
      {"129 entries", over, gan::kDamaged},
      {"negative entry count", Patched(good, 12, 0x80000000u), gan::kDamaged},
      {"frame number 129", Patched(good, e1, 129), gan::kDamaged},
      {"reference 129", Patched(good, e1 + 4, 129), gan::kDamaged},
      {"key offset at the end", Patched(good, e0 + 8, end), gan::kDamaged},
      {"key offset far outside", Patched(good, e0 + 8, 0xFFFFFFF0u), gan::kDamaged},
      {"key stream cut short", cutStream, gan::kDamaged},
      {"difference stream offset outside", Patched(good, gan::EntryAt(good, 1).offset, 0x7FFFFFFF),
       gan::kDamaged},
      {"reference to itself", Patched(good, e1 + 4, 2), gan::kUnresolved},
      {"reference never loaded", Patched(good, e1 + 4, 9), gan::kUnresolved},
  };
  for (const Case& c : cases) {
    FrameTable frames;
    EXPECT_EQ(gan::DecodeGanFrames(c.file, frames), c.stage) << c.what;
    for (const gan::Frame& f : frames) EXPECT_EQ(f, nullptr) << c.what;
  }
  FrameTable frames;
  EXPECT_EQ(gan::DecodeGanFrames(good, frames), 0);
  EXPECT_EQ(gan::DecodeGanFrames(Patched(over, 12, 128), frames), 0);  // a full table is fine
  // No entries at all is a valid, empty animation.
  EXPECT_EQ(gan::DecodeGanFrames(Patched(good, 12, 0), frames), 0);
}

}  // namespace
}  // namespace velka
