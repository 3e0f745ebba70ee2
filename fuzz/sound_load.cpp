// Fuzzes loading a sound. The first byte picks how the rest is read:
//   0: an Ogg Vorbis stream through the decoder's read callbacks over memory:
//      opened, its length asked, decoded, rewound and decoded again;
//   1: the same stream as member "A.OGG" of a plain SE archive, followed by a
//      member of noise, loaded whole as a sound effect (the buffer is sized
//      from the length the stream claims);
//   2: the bytes as member "A.WAV", loaded the same way through the wave scan.
// Any bytes must give a clean refusal or a loaded sound, with the member
// closed afterwards; the reads of both paths stop at the member's end.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/audio/member_reader.h"
#include "engine/audio/ogg_decoder.h"
#include "engine/audio/sound.h"
#include "engine/audio/sound_device.h"
#include "engine/files/archive.h"
#include "engine/files/block_cache.h"
#include "engine/files/mpx_writer.h"
#include "platform/virtual/virtual_host.h"

using namespace velka;

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

void Decode(std::span<const uint8_t> bytes) {
  OggDecoder d(std::make_unique<MemoryMemberReader>(bytes));
  if (!d.Open()) return;
  uint16_t channels = 0;
  uint32_t rate = 0;
  if (d.Info(channels, rate)) Check(channels > 0 && rate > 0);
  (void)d.PcmTotal();
  std::vector<uint8_t> buf(8192);
  for (int pass = 0; pass < 2; ++pass) {
    // A bounded number of reads: a stream may claim hours, the input is small.
    for (int i = 0; i < 64; ++i) {
      const long n = d.Read(buf.data(), int(buf.size()));
      Check(n <= long(buf.size()));
      if (n == 0) break;
    }
    if (!d.RawSeekStart()) break;
  }
}

void LoadMember(std::span<const uint8_t> bytes, const std::string& name) {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/velka-fuzz-sound-XXXXXX";
    return std::string(::mkdtemp(tmpl)) + "/";
  }();
  static platform::VirtualHost host;
  static CSoundDevice device(host);
  static const bool ready = device.Initialize() == 0;
  static CBlockCache cache{std::span<const uint8_t>()};
  static ArchiveArray archives = MakeArchives(cache);
  Check(ready);

  MpxWriter writer;
  std::string error;
  std::vector<uint8_t> noise(4096);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 131 + 7);
  if (!writer.AddBytes(name, std::vector<uint8_t>(bytes.begin(), bytes.end()), error) ||
      !writer.AddBytes("B.DAT", std::move(noise), error))
    return;
  const std::vector<uint8_t> file = writer.Build(nullptr);
  FILE* f = std::fopen((dir + "SE").c_str(), "wb");
  if (!f) return;
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);

  CArchive& se = archives[kArchiveSe];
  se.Release();
  cache.Clear();
  if (!se.Open(dir, "SE")) return;
  CSound sound(device, archives);
  sound.Load(name, kArchiveSe);
  // Whatever the outcome, the member is closed again.
  Check(!se.HasOpenMember());
  sound.Unload();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      Decode(rest);
      break;
    case 1:
      LoadMember(rest, "A.OGG");
      break;
    default:
      LoadMember(rest, "A.WAV");
      break;
  }
  return 0;
}
