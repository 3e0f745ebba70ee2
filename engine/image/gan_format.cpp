#include "engine/image/gan_format.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/byte_io.h"

namespace velka::gan {
namespace {

// A bounded reader of counts and pixels over [pos, end) of the file.
class Cursor {
 public:
  Cursor(std::span<const uint8_t> file, size_t pos) : file_(file), pos_(std::min(pos, file.size())) {}

  bool ok() const { return ok_; }

  // A variable-length count: one byte below 0x80, else two bytes of 15 bits,
  // else (those 15 bits all set) a 32-bit count.
  uint32_t Count() {
    const uint8_t* p = Take(1);
    if (p == nullptr) return 0;
    if (p[0] < 0x80) return p[0];
    const uint8_t* q = Take(1);
    if (q == nullptr) return 0;
    uint32_t v = uint32_t(p[0] & 0x7F) * 256 + q[0];
    if (v != 0x7FFF) return v;
    const uint8_t* w = Take(4);
    return w == nullptr ? 0 : LoadLe32(w);
  }

  // One pixel of 3 bytes (blue, green, red) as an opaque 0xAARRGGBB word.
  uint32_t Pixel() {
    const uint8_t* p = Take(3);
    if (p == nullptr) return 0;
    return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }

 private:
  const uint8_t* Take(size_t n) {
    if (!ok_ || n > file_.size() - pos_) {
      ok_ = false;
      return nullptr;
    }
    const uint8_t* p = file_.data() + pos_;
    pos_ += n;
    return p;
  }

  std::span<const uint8_t> file_;
  size_t pos_;
  bool ok_ = true;
};

// The pixel stream with its run state: a pixel equal to the one before it is
// followed by a count, and a count of 3 or more repeats it count - 2 more
// times. The state carries over between the "new" stretches of a difference
// frame.
class PixelStream {
 public:
  PixelStream(std::span<const uint8_t> file, size_t pos) : in_(file, pos) {}

  // Writes `n` pixels to `out`; false when the stream ends first.
  bool Take(uint32_t* out, size_t n) {
    while (n > 0) {
      if (repeat_ > 0) {
        size_t k = size_t(std::min<uint64_t>(repeat_, n));
        std::fill_n(out, k, prev_);
        out += k;
        n -= k;
        repeat_ -= k;
        continue;
      }
      uint32_t px = in_.Pixel();
      if (havePrev_ && px == prev_) {
        uint32_t c = in_.Count();
        if (c >= 3) repeat_ = c - 2;
      }
      if (!in_.ok()) return false;
      havePrev_ = true;
      prev_ = px;
      *out++ = px;
      --n;
    }
    return true;
  }

 private:
  Cursor in_;
  bool havePrev_ = false;
  uint32_t prev_ = 0;
  uint64_t repeat_ = 0;  // copies of prev_ still to come (beyond the frame: never taken)
};

Frame NewFrame() { return Frame(new (std::nothrow) uint32_t[kFramePixels]()); }

}  // namespace

Command CommandAt(std::span<const uint8_t> header, int32_t i) {
  const uint8_t* p = header.data() + kCommandOffset + 8 * size_t(i);
  return {LoadLe32(p), static_cast<int32_t>(LoadLe32(p + 4))};
}

FrameEntry EntryAt(std::span<const uint8_t> header, int32_t j) {
  const uint8_t* p = header.data() + kEntryOffset + 16 * size_t(j);
  return {static_cast<int32_t>(LoadLe32(p)), static_cast<int32_t>(LoadLe32(p + 4)), LoadLe32(p + 8)};
}

int32_t EntryCountOf(std::span<const uint8_t> header) {
  return static_cast<int32_t>(LoadLe32(header.data() + 12));
}

bool DecodeKeyFrame(std::span<const uint8_t> file, uint32_t offset, uint32_t* out) {
  if (offset >= file.size()) return false;
  PixelStream px(file, offset);
  return px.Take(out, kFramePixels);
}

bool DecodeDiffFrame(std::span<const uint8_t> file, uint32_t offset, const uint32_t* reference,
                     uint32_t* out) {
  if (offset >= file.size() || file.size() - offset < 4) return false;
  const uint64_t streamAt = uint64_t{offset} + LoadLe32(file.data() + offset);
  if (streamAt >= file.size()) return false;
  PixelStream px(file, size_t(streamAt));
  Cursor control(file, size_t(offset) + 4);
  size_t done = 0;
  while (done < kFramePixels) {
    size_t fresh = std::min<size_t>(control.Count(), kFramePixels - done);
    if (!control.ok() || !px.Take(out + done, fresh)) return false;
    done += fresh;
    if (done == kFramePixels) break;
    size_t same = std::min<size_t>(control.Count(), kFramePixels - done);
    if (!control.ok()) return false;
    std::memcpy(out + done, reference + done, same * sizeof(uint32_t));
    done += same;
  }
  return true;
}

int DecodeGanFrames(std::span<const uint8_t> file, FrameTable& frames) {
  for (Frame& f : frames) f.reset();
  if (file.size() < kHeaderSize || std::memcmp(file.data(), kMagic, sizeof kMagic) != 0) return kBadMagic;
  const int32_t n = EntryCountOf(file);
  if (n < 0 || n > kMaxEntries) return kDamaged;

  auto fail = [&frames](int stage) {
    for (Frame& f : frames) f.reset();
    return stage;
  };
  for (int32_t j = 0; j < n; ++j) {
    FrameEntry e = EntryAt(file, j);
    if (e.frame > kMaxFrame || (e.frame >= 1 && (e.reference < 0 || e.reference > kMaxFrame)))
      return fail(kDamaged);
  }
  // Key frames first.
  for (int32_t j = 0; j < n; ++j) {
    FrameEntry e = EntryAt(file, j);
    if (e.frame < 1 || e.reference != 0 || frames[size_t(e.frame)]) continue;
    Frame f = NewFrame();
    if (!f) return fail(kNoKeyMemory);
    if (!DecodeKeyFrame(file, e.offset, f.get())) return fail(kDamaged);
    frames[size_t(e.frame)] = std::move(f);
  }
  // Difference frames in passes, each resolving what its references allow.
  for (int32_t pass = 0;; ++pass) {
    bool missing = false;
    for (int32_t j = 0; j < n; ++j) {
      FrameEntry e = EntryAt(file, j);
      if (e.frame < 1 || frames[size_t(e.frame)]) continue;
      const Frame& ref = frames[size_t(e.reference)];
      if (e.reference < 1 || !ref) {
        missing = true;
        continue;
      }
      Frame f = NewFrame();
      if (!f) return fail(kNoDiffMemory);
      if (!DecodeDiffFrame(file, e.offset, ref.get(), f.get())) return fail(kDamaged);
      frames[size_t(e.frame)] = std::move(f);
    }
    if (!missing) return kOk;
    if (pass + 1 >= n) return fail(kUnresolved);
  }
}

}  // namespace velka::gan
