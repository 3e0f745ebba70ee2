/*
 * Turns 0xAARRGGBB frames into GAN bytes. Pixels go out as three-byte runs with variable-length
 * counts (PutPixels, PutCount). A key frame is one such stream over the whole frame. A difference
 * frame is a control stream of alternating changed and unchanged counts, followed by a stream of
 * only the changed pixels. EncodeGan picks the smaller of the two for each frame. BuildGan then
 * lays out the zeroed header with its commands and the entry table, and appends each frame's data
 * behind the header.
 */
#include "engine/image/gan_writer.h"

#include <algorithm>
#include <cstring>

#include "engine/core/byte_io.h"

namespace velka::gan {

// Example: 5 is the single byte 05, 300 is 0x81 0x2C, and 40000 is FF FF followed by the 32-bit
// count. The two-byte form stops below 0x7FFF because that value would also begin with FF FF, the
// mark of the six-byte form.
void PutCount(std::vector<uint8_t>& out, uint32_t count) {
  if (count < 0x80) {
    out.push_back(static_cast<uint8_t>(count));
  } else if (count < 0x7FFF) {
    out.push_back(static_cast<uint8_t>(0x80 | (count >> 8)));
    out.push_back(static_cast<uint8_t>(count));
  } else {
    ByteWriter w(out);
    w.U8(0xFF);
    w.U8(0xFF);
    w.U32(count);
  }
}

// A run of L equal pixels is the pixel once (L = 1), or twice followed by a
// count (L itself from 3 on, 0 for L = 2).
void PutPixels(std::vector<uint8_t>& out, const uint32_t* pixels, size_t n) {
  // Writes the low three bytes, lowest first, so 0x00RRGGBB goes out as B, G, R.
  auto put = [&out](uint32_t px) {
    out.push_back(static_cast<uint8_t>(px));
    out.push_back(static_cast<uint8_t>(px >> 8));
    out.push_back(static_cast<uint8_t>(px >> 16));
  };
  for (size_t i = 0; i < n;) {
    // Alpha is masked off both here and in the run test, so pixels that differ only in alpha join
    // one run.
    const uint32_t px = pixels[i] & 0x00FFFFFF;
    size_t run = 1;
    while (i + run < n && (pixels[i + run] & 0x00FFFFFF) == px && run < 0xFFFFFFFFu) ++run;
    put(px);
    // Example: A A A B gives A A 3 B, and A A B gives A A 0 B. A doubled pixel is therefore always
    // followed by a count.
    if (run >= 2) {
      put(px);
      PutCount(out, run >= 3 ? static_cast<uint32_t>(run) : 0);
    }
    i += run;
  }
}

std::vector<uint8_t> KeyFrameData(const uint32_t* frame) {
  std::vector<uint8_t> out;
  // Reads kFramePixels words from `frame`, so the caller must supply a whole frame.
  PutPixels(out, frame, kFramePixels);
  return out;
}

std::vector<uint8_t> DiffFrameData(const uint32_t* frame, const uint32_t* reference) {
  std::vector<uint8_t> control;
  std::vector<uint32_t> fresh;
  auto same = [&](size_t i) { return (frame[i] & 0x00FFFFFF) == (reference[i] & 0x00FFFFFF); };
  // The counts alternate, starting with changed pixels. A frame whose first pixel is unchanged
  // therefore starts with count 0, and an identical frame gives just 0 and kFramePixels.
  for (size_t i = 0; i < kFramePixels;) {
    size_t start = i;
    while (i < kFramePixels && !same(i)) fresh.push_back(frame[i++]);
    PutCount(control, static_cast<uint32_t>(i - start));
    // A frame that ends in changed pixels stops here, so the control stream may end with either
    // kind of count.
    if (i == kFramePixels) break;
    start = i;
    while (i < kFramePixels && same(i)) ++i;
    PutCount(control, static_cast<uint32_t>(i - start));
  }
  // The head (the pixel stream's offset, then the control stream) is sized
  // once and filled in place: growing a vector from a known small size by an
  // insert makes GCC 12 at -O3 report a false out-of-bounds write.
  std::vector<uint8_t> out(4 + control.size());
  // The first word is the byte offset of the pixel stream from the start of this data: 4 plus the
  // control length.
  StoreLe32(out.data(), static_cast<uint32_t>(out.size()));
  std::copy(control.begin(), control.end(), out.begin() + 4);
  // The changed pixels are run-encoded in the same form as a key frame.
  PutPixels(out, fresh.data(), fresh.size());
  return out;
}

namespace {

// The header with `entryCount` entries in use and the commands; the entries
// are filled in by the caller.
std::vector<uint8_t> Header(size_t entryCount, std::span<const Command> commands) {
  // Zero-filled, so command slots and entries that are never written stay zero.
  std::vector<uint8_t> out(kHeaderSize, 0);
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  StoreLe32(out.data() + 12, static_cast<uint32_t>(entryCount));
  // Commands beyond kCommandCount are dropped.
  for (size_t i = 0; i < commands.size() && i < size_t(kCommandCount); ++i) {
    StoreLe32(out.data() + kCommandOffset + 8 * i, commands[i].op);
    StoreLe32(out.data() + kCommandOffset + 8 * i + 4, static_cast<uint32_t>(commands[i].arg));
  }
  return out;
}

void PutEntry(std::vector<uint8_t>& out, size_t j, int32_t frame, int32_t reference, size_t offset) {
  // Each entry takes 16 bytes. Only the first 12 are written; the rest keep the zeros from Header.
  uint8_t* e = out.data() + kEntryOffset + 16 * j;
  StoreLe32(e, static_cast<uint32_t>(frame));
  StoreLe32(e + 4, static_cast<uint32_t>(reference));
  StoreLe32(e + 8, static_cast<uint32_t>(offset));
}

}  // namespace

std::vector<uint8_t> BuildGan(std::span<const GanFrameData> frames, std::span<const Command> commands) {
  const size_t n = std::min<size_t>(frames.size(), kMaxEntries);
  std::vector<uint8_t> out = Header(n, commands);
  for (size_t j = 0; j < n; ++j) {
    // out.size() is read before the insert, so it is the offset where this frame's data begins.
    // Frames beyond kMaxEntries are left out entirely.
    PutEntry(out, j, frames[j].frame, frames[j].reference, out.size());
    out.insert(out.end(), frames[j].data.begin(), frames[j].data.end());
  }
  return out;
}

std::vector<uint8_t> BuildGan(std::span<const GanFrameData> frames, std::span<const int32_t> entries,
                              std::span<const Command> commands) {
  const size_t n = std::min<size_t>(entries.size(), kMaxEntries);
  std::vector<uint8_t> out = Header(n, commands);
  std::vector<size_t> offsets;
  for (const GanFrameData& f : frames) {
    // Every frame's data is stored, even data that no entry names, and offsets[k] records where it
    // starts.
    offsets.push_back(out.size());
    out.insert(out.end(), f.data.begin(), f.data.end());
  }
  for (size_t j = 0; j < n; ++j) {
    // Entries below 1 stay zero. An entry naming a number absent from `frames` also stays zero,
    // and when numbers repeat, the first matching frame wins.
    if (entries[j] < 1) continue;
    for (size_t k = 0; k < frames.size(); ++k) {
      if (frames[k].frame == entries[j]) {
        PutEntry(out, j, frames[k].frame, frames[k].reference, offsets[k]);
        break;
      }
    }
  }
  return out;
}

std::vector<uint8_t> EncodeGan(std::span<const FramePicture> frames, std::span<const int32_t> entries,
                               std::span<const Command> commands, bool allowDiff) {
  std::vector<GanFrameData> data;
  // Frames beyond kMaxFrame are dropped.
  for (size_t k = 0; k < frames.size() && k < size_t(kMaxFrame); ++k) {
    GanFrameData d{frames[k].number, 0, KeyFrameData(frames[k].pixels)};
    if (allowDiff && k > 0) {
      std::vector<uint8_t> diff = DiffFrameData(frames[k].pixels, frames[k - 1].pixels);
      // The test is strictly smaller, so a tie keeps the key frame. The difference is taken
      // against the previous picture in the list, whatever its number.
      if (diff.size() < d.data.size()) {
        d.reference = frames[k - 1].number;
        d.data = std::move(diff);
      }
    }
    data.push_back(std::move(d));
  }
  return BuildGan(data, entries, commands);
}

std::vector<uint8_t> EncodeGan(std::span<const uint32_t* const> frames, std::span<const Command> commands,
                               bool allowDiff) {
  std::vector<FramePicture> pictures;
  std::vector<int32_t> entries;
  for (size_t k = 0; k < frames.size() && k < size_t(kMaxEntries); ++k) {
    // Frame number and entry are both k + 1, so entry j names frame j + 1.
    pictures.push_back({static_cast<int32_t>(k + 1), frames[k]});
    entries.push_back(static_cast<int32_t>(k + 1));
  }
  return EncodeGan(pictures, entries, commands, allowDiff);
}

}  // namespace velka::gan
