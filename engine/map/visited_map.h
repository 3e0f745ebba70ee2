#pragma once
// CVisitedMap: the visited-map bits (Velka2), a volume of W x H bits per
// layer and D layers (one per dungeon floor). Row bytes RB = (W - 1) / 8 + 1;
// bit (x, y, d) is bit 7 - (x mod 8) of byte (y + d * H) * RB + x / 8. The
// dungeon clears bits as the party walks, the scenario sets and clears bits
// and rectangles and draws the automap from them, and the save file keeps
// them.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/image/geometry.h"

namespace velka {

class ByteReader;
class ByteWriter;

class CVisitedMap {
 public:
  // The largest volume kept; sizes are computed in 64 bits against it.
  static constexpr uint64_t kMaxBytes = 16u << 20;

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t depth() const { return depth_; }
  int32_t rowBytes() const { return rowBytes_; }
  bool HasData() const { return !data_.empty(); }
  const std::vector<uint8_t>& data() const { return data_; }

  // Frees the old data and keeps the new sizes; allocates zeroed data when
  // W, H and D are positive and the volume fits kMaxBytes, else keeps none
  // and returns false.
  bool Create(int32_t w, int32_t h, int32_t d);
  bool SetBit(int32_t x, int32_t y, int32_t d) { return ChangeBit(x, y, d, true); }
  bool ClearBit(int32_t x, int32_t y, int32_t d) { return ChangeBit(x, y, d, false); }
  // The bit; the caller has checked the range.
  bool TestBit(int32_t x, int32_t y, int32_t d) const;
  // True when (x, y, d) lies inside the volume.
  bool Contains(int32_t x, int32_t y, int32_t d) const;
  // (x, y)-(x + w, y + h) clipped to W x H, or none when nothing is left.
  std::optional<Rect> ClipRect(int32_t x, int32_t y, int32_t w, int32_t h) const;
  // Sets or clears the rectangle in layer d (all 0: the whole layer), or in
  // every layer with d = -1 (true only when every layer succeeded).
  bool SetRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t d) {
    return ChangeRect(x, y, w, h, d, true);
  }
  bool ClearRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t d) {
    return ChangeRect(x, y, w, h, d, false);
  }

  // --- save record: W, H, D, L, then L bytes (all four 0 without data) ---
  uint32_t SerializedSize() const { return 16 + static_cast<uint32_t>(data_.size()); }
  void Serialize(ByteWriter& w) const;
  // False, changing nothing, for a short record, sizes out of range or a
  // length that does not match them.
  bool Restore(ByteReader& r);

 private:
  // RB * H * D in 64 bits, or 0 when a size is not positive or the volume is too large.
  static uint64_t VolumeBytes(int32_t w, int32_t h, int32_t d);
  bool ChangeBit(int32_t x, int32_t y, int32_t d, bool on);
  bool ChangeRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t d, bool on);
  size_t ByteIndex(int32_t x, int32_t y, int32_t d) const {
    return (size_t(y) + size_t(d) * size_t(height_)) * size_t(rowBytes_) + size_t(x) / 8;
  }

  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t depth_ = 0;
  int32_t rowBytes_ = 0;
  std::vector<uint8_t> data_;
};

}  // namespace velka
