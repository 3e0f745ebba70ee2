#pragma once
// The sound device: the software mixer and the host's audio output that
// pulls it. Every sound buffer of the engine is made here.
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
  std::unique_ptr<platform::MixBuffer> CreateBuffer(const WaveFormat& format, uint32_t bytes);

  platform::Mixer* mixer() { return mixer_.get(); }
  platform::IHost& host() { return host_; }

 private:
  platform::IHost& host_;
  std::unique_ptr<platform::Mixer> mixer_;
  bool outputOpen_ = false;
};

}  // namespace velka
