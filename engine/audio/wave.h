#pragma once
// RIFF WAVE headers: the 18-byte PCM format record and the scan that finds the
// format and the sample data in a member.
#include <cstdint>

namespace velka {

class IMemberReader;

// Laid out like the wave format record of a "fmt " chunk: format tag,
// channels, samples per second, average bytes per second, block align, bits
// per sample, extra size; all little-endian.
#pragma pack(push, 1)
struct WaveFormat {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t extraSize = 0;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormat) == 18);

// Scans a RIFF WAVE member from its start: "RIFF", size, "WAVE", then chunks
// until both a "fmt " chunk of at least 14 bytes and a "data" chunk have been
// seen, in either order; other chunks are skipped (sizes rounded up to even).
// Only the first 18 bytes of a longer "fmt " chunk are kept. `dataSize` is the
// size the "data" chunk claims, which may run past the member's end (loading
// then reports short data); the format's fields are not judged here (a block
// align of 0 is refused when the buffer is made). Fails on a short read or a
// chunk that must be skipped past the member's end. On success `dataOffset`
// is the position of the first sample byte.
bool ParseWave(IMemberReader& reader, WaveFormat& format, uint32_t& dataSize, uint32_t& dataOffset);

}  // namespace velka
