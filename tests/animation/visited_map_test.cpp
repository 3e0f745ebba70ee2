// CVisitedMap: its sizes, checked in 64 bits against the cap, and its save
// record, whose length must match its dimensions.
#include "engine/map/visited_map.h"

#include <gtest/gtest.h>

#include <climits>

#include "engine/core/byte_io.h"

namespace velka {
namespace {

std::vector<uint8_t> Record(int32_t w, int32_t h, int32_t d, uint32_t length, size_t bodyBytes) {
  std::vector<uint8_t> out;
  ByteWriter wr(out);
  wr.I32(w);
  wr.I32(h);
  wr.I32(d);
  wr.U32(length);
  out.resize(out.size() + bodyBytes, 0xA5);
  return out;
}

TEST(VisitedMap, SizesOutOfRangeKeepNoData) {
  CVisitedMap m;
  const int32_t sizes[][3] = {
      {8, 8, 0}, {0, 8, 1}, {8, -1, 1}, {INT_MAX, INT_MAX, INT_MAX}, {65536, 65536, 8}};
  for (const auto& s : sizes) {
    EXPECT_FALSE(m.Create(s[0], s[1], s[2])) << s[0] << " " << s[1] << " " << s[2];
    EXPECT_FALSE(m.HasData());
    EXPECT_FALSE(m.SetBit(0, 0, 0));
    EXPECT_FALSE(m.SetRect(0, 0, 0, 0, -1));
  }
  ASSERT_TRUE(m.Create(9, 2, 1));
  EXPECT_EQ(m.data().size(), 4u);  // two bytes a row
  EXPECT_FALSE(m.ClipRect(9, 0, 1, 1));
  EXPECT_FALSE(m.ClipRect(-3, 0, 3, 1));
  EXPECT_EQ(m.ClipRect(-3, 1, INT_MAX, INT_MAX), (Rect{0, 1, 9, 2}));
}

TEST(VisitedMap, SaveRecordRoundTripsAndRefusesDamage) {
  CVisitedMap m;
  std::vector<uint8_t> empty;
  ByteWriter we(empty);
  m.Serialize(we);
  EXPECT_EQ(empty, std::vector<uint8_t>(16, 0));

  ASSERT_TRUE(m.Create(12, 3, 2));
  m.SetBit(11, 2, 1);
  m.SetBit(0, 0, 0);
  std::vector<uint8_t> rec;
  ByteWriter w(rec);
  m.Serialize(w);
  ASSERT_EQ(rec.size(), m.SerializedSize());
  ASSERT_EQ(rec.size(), 16u + 12u);
  EXPECT_EQ(rec[16], 0x80);
  EXPECT_EQ(rec[16 + (2 + 3) * 2 + 1], 0x10);  // x 11: bit 7 - 3 of byte 1

  CVisitedMap back;
  ByteReader r(rec);
  ASSERT_TRUE(back.Restore(r));
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(back.data(), m.data());
  EXPECT_EQ(back.width(), 12);
  EXPECT_TRUE(back.TestBit(11, 2, 1));

  const std::vector<uint8_t> bad[] = {
      Record(12, 3, 2, 11, 11),  // length below RB x H x D
      Record(12, 3, 2, 13, 13),  // and above it
      Record(12, 3, 2, 12, 11),  // body cut short
      Record(0, 3, 2, 0, 0),     // sizes with no data
      Record(-8, 3, 2, 6, 6),
      Record(INT_MAX, INT_MAX, 2, 0, 0),        // overflows 32 bits
      Record(65536, 65536, 8, 0x40000000u, 0),  // beyond the cap
      std::vector<uint8_t>(rec.begin(), rec.begin() + 15),
  };
  for (const std::vector<uint8_t>& b : bad) {
    ByteReader br(b);
    EXPECT_FALSE(back.Restore(br));
    EXPECT_EQ(back.data(), m.data());
    EXPECT_EQ(back.depth(), 2);
  }
  ByteReader er(empty);
  ASSERT_TRUE(back.Restore(er));
  EXPECT_FALSE(back.HasData());
}

}  // namespace
}  // namespace velka
