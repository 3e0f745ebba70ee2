#pragma once
// Writing GAN animations (toolkit, tests, benchmarks and the demo game): the
// pixel stream with its run counts, key and difference frame data, and the
// whole file around a frame list and a command program.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/image/gan_format.h"

namespace velka::gan {

// Appends a variable-length count (1, 2 or 6 bytes).
void PutCount(std::vector<uint8_t>& out, uint32_t count);
// Appends `n` pixels (0xAARRGGBB, alpha dropped) as one pixel stream.
void PutPixels(std::vector<uint8_t>& out, const uint32_t* pixels, size_t n);

// The data of one key frame, and of one difference frame against `reference`.
std::vector<uint8_t> KeyFrameData(const uint32_t* frame);
std::vector<uint8_t> DiffFrameData(const uint32_t* frame, const uint32_t* reference);

struct GanFrameData {
  int32_t frame = 0;      // frame number 1 to 128
  int32_t reference = 0;  // 0 key frame, else the frame it differs from
  std::vector<uint8_t> data;
};

// The file: header with `commands` (command i at index i, the rest zero, so
// ending) and one entry per frame in the given order, then the frame data.
std::vector<uint8_t> BuildGan(std::span<const GanFrameData> frames, std::span<const Command> commands);
// The file for an entry table of its own: entry j holds frame number
// `entries[j]` (below 1: unused). Each frame's data is written once, and the
// entries holding that frame all point to it; every frame number an entry
// names must be in `frames`.
std::vector<uint8_t> BuildGan(std::span<const GanFrameData> frames, std::span<const int32_t> entries,
                              std::span<const Command> commands);

struct FramePicture {
  int32_t number = 0;                // 1 to 128
  const uint32_t* pixels = nullptr;  // kFramePixels words
};

// Encodes the frames for the entry table `entries` (as BuildGan above),
// choosing for every frame after the first whichever of a key frame and a
// difference frame against the frame before it in `frames` is smaller
// (difference frames only when `allowDiff`).
std::vector<uint8_t> EncodeGan(std::span<const FramePicture> frames, std::span<const int32_t> entries,
                               std::span<const Command> commands, bool allowDiff = true);
// Frames 1..n, entry j holding frame j + 1.
std::vector<uint8_t> EncodeGan(std::span<const uint32_t* const> frames, std::span<const Command> commands,
                               bool allowDiff = true);

}  // namespace velka::gan
