/*
 * Implements the bit volume. VolumeBytes sizes it in 64 bits against kMaxBytes, Create allocates
 * zeroed bytes, and Contains guards every single-bit access. ChangeRect clips a rectangle and
 * changes its bits one at a time through ChangeBit. Serialize and Restore write and check the W,
 * H, D, L record. Restore checks the whole record before it calls Create, so a rejected record
 * leaves the current data in place.
 */
#include "engine/map/visited_map.h"

#include <algorithm>

#include "engine/core/byte_io.h"

namespace velka {

// Example: W = 9, H = 2, D = 3 gives RB = 8 / 8 + 1 = 2, so 2 * 2 * 3 = 12 bytes. A positive
// volume is never 0 bytes, so 0 can stand for both a non-positive size and a volume over
// kMaxBytes.
uint64_t CVisitedMap::VolumeBytes(int32_t w, int32_t h, int32_t d) {
  if (w <= 0 || h <= 0 || d <= 0) return 0;
  const uint64_t bytes = (uint64_t(w - 1) / 8 + 1) * uint64_t(h) * uint64_t(d);
  return bytes <= kMaxBytes ? bytes : 0;
}

bool CVisitedMap::Create(int32_t w, int32_t h, int32_t d) {
  // Old data goes first, so a failed Create leaves HasData() false while width_, height_ and
  // depth_ still hold the requested sizes.
  data_ = {};
  width_ = w;
  height_ = h;
  depth_ = d;
  // Computed in 64 bits so w - 1 cannot overflow. For w <= 0 the value is unused because no data
  // is kept.
  rowBytes_ = static_cast<int32_t>((int64_t{w} - 1) / 8 + 1);
  const uint64_t bytes = VolumeBytes(w, h, d);
  if (bytes == 0) return false;
  data_.assign(size_t(bytes), 0);
  return true;
}

bool CVisitedMap::Contains(int32_t x, int32_t y, int32_t d) const {
  return HasData() && x >= 0 && x < width_ && y >= 0 && y < height_ && d >= 0 && d < depth_;
}

bool CVisitedMap::TestBit(int32_t x, int32_t y, int32_t d) const {
  if (!Contains(x, y, d)) return false;
  // The most significant bit holds the smallest x. For example, x = 10 reads bit 7 - 2 = 5 of byte
  // 10 / 8 = 1 of its row.
  return (data_[ByteIndex(x, y, d)] >> (7 - x % 8)) & 1;
}

bool CVisitedMap::ChangeBit(int32_t x, int32_t y, int32_t d, bool on) {
  if (!Contains(x, y, d)) return false;
  uint8_t& b = data_[ByteIndex(x, y, d)];
  const uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
  b = on ? uint8_t(b | mask) : uint8_t(b & ~mask);
  return true;
}

std::optional<Rect> CVisitedMap::ClipRect(int32_t x, int32_t y, int32_t w, int32_t h) const {
  // right and bottom are exclusive and computed in 64 bits, so x + w cannot overflow. Example: x =
  // -3, w = 5 on a map 4 wide gives left 0 and right 2.
  const int64_t right = int64_t{x} + w, bottom = int64_t{y} + h;
  if (right <= 0 || x >= width_ || bottom <= 0 || y >= height_) return std::nullopt;
  Rect r{std::max(x, 0), std::max(y, 0), static_cast<int32_t>(std::min<int64_t>(right, width_)),
         static_cast<int32_t>(std::min<int64_t>(bottom, height_))};
  // Catches a negative width or height, whose right or bottom edge lies before the clipped left or
  // top.
  if (r.IsEmpty()) return std::nullopt;
  return r;
}

bool CVisitedMap::ChangeRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t d, bool on) {
  if (!HasData()) return false;
  // d = -1 recurses once per layer. The call comes before && all, so every layer is still changed
  // after one of them fails.
  if (d == -1) {
    bool all = true;
    for (int32_t layer = 0; layer < depth_; ++layer) all = ChangeRect(x, y, w, h, layer, on) && all;
    return all;
  }
  if (d < 0 || d >= depth_) return false;
  // All four zero selects the whole layer. Any other zero width or height clips to nothing and
  // returns false.
  const std::optional<Rect> clip =
      (x == 0 && y == 0 && w == 0 && h == 0) ? ClipRect(0, 0, width_, height_) : ClipRect(x, y, w, h);
  if (!clip) return false;
  for (int32_t row = clip->top; row < clip->bottom; ++row)
    for (int32_t col = clip->left; col < clip->right; ++col) ChangeBit(col, row, d, on);
  return true;
}

void CVisitedMap::Serialize(ByteWriter& w) const {
  // Four zero words mark an empty map, and Restore accepts exactly this pattern as one.
  if (!HasData()) {
    for (int i = 0; i < 4; ++i) w.U32(0);
    return;
  }
  w.I32(width_);
  w.I32(height_);
  w.I32(depth_);
  w.U32(static_cast<uint32_t>(data_.size()));
  w.Bytes(data_);
}

bool CVisitedMap::Restore(ByteReader& r) {
  const int32_t w = r.I32(), h = r.I32(), d = r.I32();
  const uint32_t length = r.U32();
  if (!r.ok()) return false;
  if (w == 0 && h == 0 && d == 0 && length == 0) {
    Create(0, 0, 0);
    return true;
  }
  const uint64_t bytes = VolumeBytes(w, h, d);
  // L must equal the volume recomputed from W, H and D, so the copy below fills data_ exactly.
  if (bytes == 0 || bytes != length) return false;
  std::span<const uint8_t> body = r.Bytes(length);
  if (!r.ok()) return false;
  // Create cannot fail here because VolumeBytes already accepted the sizes. It runs only after the
  // body was read, so a short record leaves the old data.
  Create(w, h, d);
  std::copy(body.begin(), body.end(), data_.begin());
  return true;
}

}  // namespace velka
