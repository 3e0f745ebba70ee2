/*
 * Owns the software mixer and keeps the host's audio output open on it from Initialize until
 * Release, and makes every sound buffer through that mixer. Whenever the activation or background
 * flag changes, and again whenever a mixer is made, the two are combined into the mixer's master
 * gate.
 */
#include "engine/audio/sound_device.h"

#include <new>

#include "engine/audio/wave.h"

namespace velka {

int CSoundDevice::Initialize() {
  // Release comes first, so a repeated Initialize closes the old output before its mixer is
  // replaced.
  Release();
  mixer_.reset(new (std::nothrow) platform::Mixer());
  if (!mixer_) return 1;
  // The gate is applied before the output opens, so a device made while inactive starts silent.
  ApplyGate();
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
  // The output is closed before the mixer it pulls is freed.
  if (outputOpen_) {
    host_.CloseAudio();
    outputOpen_ = false;
  }
  mixer_.reset();
}

namespace {

platform::BufferFormat ToBufferFormat(const WaveFormat& f, platform::ChannelOrder order) {
  platform::BufferFormat bf;
  bf.formatTag = f.formatTag;
  bf.channels = f.channels;
  bf.rate = f.samplesPerSec;
  bf.blockAlign = f.blockAlign;
  bf.bitsPerSample = f.bitsPerSample;
  bf.order = order;
  return bf;
}

}  // namespace

std::unique_ptr<platform::MixBuffer> CSoundDevice::CreateBuffer(const WaveFormat& f, uint32_t bytes,
                                                                platform::ChannelOrder order) {
  if (!mixer_) return nullptr;
  return mixer_->CreateBuffer(ToBufferFormat(f, order), bytes);
}

bool CSoundDevice::CanCreateBuffer(const WaveFormat& f, uint32_t bytes) const {
  return mixer_ && platform::Mixer::Supports(ToBufferFormat(f, platform::ChannelOrder::kWave), bytes);
}

void CSoundDevice::SetBackgroundAudio(bool keep) {
  background_ = keep;
  ApplyGate();
}

void CSoundDevice::SetActive(bool active) {
  active_ = active;
  ApplyGate();
}

void CSoundDevice::ApplyGate() {
  if (mixer_) mixer_->SetMasterGate(active_ || background_);
}

}  // namespace velka
