#pragma once
// Ogg Vorbis encoding of 16-bit PCM, for the toolkit, the demo games and tests.
#include <cstdint>
#include <vector>

namespace velka {

// Encodes interleaved samples of 1 to 8 channels (in Vorbis channel order) at
// `quality` (-0.1 to 1.0). Empty on failure.
std::vector<uint8_t> EncodeOggVorbis(const std::vector<int16_t>& samples, int channels, int rate,
                                     float quality = 0.4f);

}  // namespace velka
