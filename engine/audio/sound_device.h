#pragma once
// The sound device: the software mixer and the host's audio output that
// pulls it. Every sound buffer of the engine is made here.
//
// Focus: the program's sound is heard only while it is the active
// application, unless background audio was asked for. The window thread
// reports activation here while the game thread may be running; the device
// answers by opening or closing the mixer's master gate (an atomic), so no
// buffer or channel is touched.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/audio/mixer.h"
#include "platform/host.h"

namespace velka {

struct WaveFormat;

class CSoundDevice {
 public:
  explicit CSoundDevice(platform::IHost& host) : host_(host) {}
  ~CSoundDevice() { Release(); }
  CSoundDevice(const CSoundDevice&) = delete;
  CSoundDevice& operator=(const CSoundDevice&) = delete;

  // 0 on success; 1 when the mixer could not be made, 3 when the host has no
  // audio output for it. (2, a refused cooperative level, has no counterpart
  // here.) Start-up reports a nonzero r as text 30007 with code 0x60000 + r.
  int Initialize();
  // Closes the output and frees the mixer. Every buffer must be gone first.
  void Release();

  // A new stopped buffer, or nullptr (no device, unsupported format, size).
  // `order` is the channel order of frames of three or more channels.
  std::unique_ptr<platform::MixBuffer> CreateBuffer(
      const WaveFormat& format, uint32_t bytes, platform::ChannelOrder order = platform::ChannelOrder::kWave);
  // Whether CreateBuffer would give a buffer, without making one.
  bool CanCreateBuffer(const WaveFormat& format, uint32_t bytes) const;

  // Keep the sound playing while the program is in the background.
  void SetBackgroundAudio(bool keep);
  // The program became the active application (true) or lost that (false).
  void SetActive(bool active);

  platform::Mixer* mixer() { return mixer_.get(); }
  platform::IHost& host() { return host_; }

 private:
  void ApplyGate();

  platform::IHost& host_;
  std::unique_ptr<platform::Mixer> mixer_;
  bool outputOpen_ = false;
  std::atomic<bool> active_{true};
  std::atomic<bool> background_{false};
};

}  // namespace velka
