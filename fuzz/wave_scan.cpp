// Fuzzes the RIFF WAVE scan: any bytes must give a clean yes or no, and on
// yes the data it names must start inside the member (its claimed size may
// run past the end; loading reports that).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/audio/member_reader.h"
#include "engine/audio/wave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velka::MemoryMemberReader reader(std::span<const uint8_t>(data, size));
  velka::WaveFormat format;
  uint32_t dataSize = 0;
  uint32_t dataOffset = 0;
  if (velka::ParseWave(reader, format, dataSize, dataOffset)) {
    if (dataOffset > size) std::abort();
  }
  return 0;
}
