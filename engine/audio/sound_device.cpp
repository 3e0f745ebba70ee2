#include "engine/audio/sound_device.h"

#include <new>

#include "engine/audio/wave.h"

namespace velka {

int CSoundDevice::Initialize() {
  Release();
  mixer_.reset(new (std::nothrow) platform::Mixer());
  if (!mixer_) return 1;
  // The output runs for the whole life of the device, like a primary buffer
  // that is always playing.
  if (!host_.OpenAudio(mixer_.get())) {
    mixer_.reset();
    return 3;
  }
  outputOpen_ = true;
  return 0;
}

void CSoundDevice::Release() {
  if (outputOpen_) {
    host_.CloseAudio();
    outputOpen_ = false;
  }
  mixer_.reset();
}

std::unique_ptr<platform::MixBuffer> CSoundDevice::CreateBuffer(const WaveFormat& f, uint32_t bytes) {
  if (!mixer_) return nullptr;
  platform::BufferFormat bf;
  bf.formatTag = f.formatTag;
  bf.channels = f.channels;
  bf.rate = f.samplesPerSec;
  bf.blockAlign = f.blockAlign;
  bf.bitsPerSample = f.bitsPerSample;
  return mixer_->CreateBuffer(bf, bytes);
}

}  // namespace velka
