#pragma once
// The GAN animation file: a 10256-byte header (magic "GANM0100", the number of
// frame entries in use, 1024 commands of 8 bytes and 128 frame entries of 16
// bytes) followed by frame data. Frames are 800 x 600 and stored either whole
// (key frames) or as differences against another frame; both use a 3-byte
// pixel stream with run counts. DecodeGanFrames turns a whole file into
// 32-bit frames (0xAARRGGBB, alpha 255), resolving difference frames in
// passes so that a reference may be listed after the frame that uses it.
//
// Every read is bounded by the file: counts, offsets and streams that point
// outside it fail the decoding instead of reading past it, and runs longer
// than the frame are cut at the frame's end.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace velka::gan {

inline constexpr int32_t kWidth = 800;
inline constexpr int32_t kHeight = 600;
inline constexpr size_t kFramePixels = size_t(kWidth) * size_t(kHeight);
inline constexpr size_t kHeaderSize = 10256;
inline constexpr size_t kCommandOffset = 16;
inline constexpr int32_t kCommandCount = 1024;
inline constexpr size_t kEntryOffset = 8208;
inline constexpr int32_t kMaxEntries = 128;
inline constexpr int32_t kMaxFrame = 128;
inline constexpr char kMagic[8] = {'G', 'A', 'N', 'M', '0', '1', '0', '0'};

// Command operations; any other is an end.
enum Op : uint32_t { kShow = 1, kWait = 2, kJump = 5 };

struct Command {
  uint32_t op = 0;
  int32_t arg = 0;
};

struct FrameEntry {
  int32_t frame = 0;      // 1 to 128; below 1 the entry is not used
  int32_t reference = 0;  // 0 key frame, else the frame it differs from
  uint32_t offset = 0;    // of its data, from the start of the file
};

// The command and entry at index i of a header of at least kHeaderSize bytes.
Command CommandAt(std::span<const uint8_t> header, int32_t i);
FrameEntry EntryAt(std::span<const uint8_t> header, int32_t j);
int32_t EntryCountOf(std::span<const uint8_t> header);

// Decoding stages (the load error is 0x00070000 + stage).
enum Stage : int {
  kOk = 0,
  kBadMagic = 4,  // also a file shorter than its header
  kNoKeyMemory = 5,
  kNoDiffMemory = 6,
  kUnresolved = 7,  // a reference that never resolves
  kDamaged = 8,     // counts, frame numbers, offsets or streams outside the file
};

using Frame = std::unique_ptr<uint32_t[]>;  // kFramePixels words
// Index = frame number; index 0 is not used.
using FrameTable = std::array<Frame, kMaxFrame + 1>;

// Decodes every frame entry of `file` into `frames` (which is cleared first).
// On failure `frames` is cleared again and the stage is returned.
int DecodeGanFrames(std::span<const uint8_t> file, FrameTable& frames);

// Decodes one key frame at `offset` into `out` (kFramePixels words); false
// when the stream leaves the file before the frame is whole.
bool DecodeKeyFrame(std::span<const uint8_t> file, uint32_t offset, uint32_t* out);
// Decodes one difference frame at `offset` against `reference` into `out`.
bool DecodeDiffFrame(std::span<const uint8_t> file, uint32_t offset, const uint32_t* reference,
                     uint32_t* out);

}  // namespace velka::gan
