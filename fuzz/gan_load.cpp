// Fuzzes GAN loading. The first byte picks what the rest is:
//   0: a whole GAN file, loaded by the player, whose program then runs for a
//      few updates (shows, waits and jumps with whatever arguments it holds);
//   1: a key frame's pixel stream behind a valid header;
//   2: a difference frame's data behind a valid header, against a key frame.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/image/animation.h"
#include "engine/image/gan_writer.h"

namespace {

using namespace velka;

void Touch(const gan::FrameTable& frames) {
  volatile uint32_t sum = 0;
  for (const gan::Frame& f : frames)
    if (f) sum = sum + f[0] + f[gan::kFramePixels - 1];
}

void DecodeBehindHeader(std::span<const uint8_t> data, bool difference) {
  std::vector<uint8_t> key;
  gan::PutPixels(key, std::vector<uint32_t>(gan::kFramePixels, 0xFF123456).data(), gan::kFramePixels);
  std::vector<gan::GanFrameData> entries;
  if (difference) entries.push_back({1, 0, key});
  entries.push_back({2, difference ? 1 : 0, std::vector<uint8_t>(data.begin(), data.end())});
  gan::FrameTable frames;
  if (gan::DecodeGanFrames(gan::BuildGan(entries, {}), frames) == 0) Touch(frames);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::span<const uint8_t> rest(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      int32_t drawn = 0;
      CAnimation anim{
          AnimationSource{nullptr, nullptr, nullptr, [&drawn](int32_t, const CImage*) { ++drawn; }}};
      if (anim.LoadFromBytes(rest, "FUZZ.GAN") != 0) break;
      anim.Play(0);
      for (uint32_t t : {0u, 16u, 100u, 1000u, 100000u}) anim.Update(t);
      anim.Control(2);
      anim.Update(100);
      break;
    }
    case 1:
      DecodeBehindHeader(rest, false);
      break;
    case 2:
      DecodeBehindHeader(rest, true);
      break;
  }
  return 0;
}
