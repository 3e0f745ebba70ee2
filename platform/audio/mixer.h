#pragma once
// The software mixer that stands in for the sound device: secondary buffers of
// PCM samples, each with its own play cursor, looping or one-shot play and a
// volume in hundredths of a decibel, mixed into the interleaved 16-bit stereo
// stream that the host's audio output pulls (IAudioSource).
//
// Threads: Mix runs on the audio thread (real output) or on the thread that
// advances virtual time; buffer operations come from the game thread and the
// stream refill timer. One mutex per mixer guards every buffer's play state
// and samples. Lock hands out a private copy of the locked bytes and Unlock
// writes them back under that mutex, so a buffer may be rewritten while it
// plays without the writer and the mix touching the same memory.
//
// Cursors advance with the samples pulled: a buffer's play position moves only
// when Mix produces output.
//
// Clicks: a buffer that starts playing fades in over kRampFrames output frames,
// a volume change glides over the same span, and a buffer that is stopped or
// moved while audible fades its old signal out over that span. Rates that differ
// from the output rate go through a windowed-sinc resampler; a buffer at the
// output rate is copied sample for sample.
//
// The resampler reads a few source frames behind the position it plays, so the
// play cursor a resampled buffer reports trails that position by those frames:
// everything before the reported cursor may be rewritten without being heard.
//
// Sources of more than two channels are mixed down to stereo (ChannelLayout).
//
// The master gate silences the whole output (with a ramp) without stopping
// anything: buffers go on playing and their cursors go on moving. It is an
// atomic so that the window thread may close it while other threads mix and
// play.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/host.h"

namespace velka::platform {

// GetStatus bits.
constexpr uint32_t kBufferPlaying = 0x1;
constexpr uint32_t kBufferLooping = 0x4;

// Volumes in hundredths of a decibel: 0 is full level, -10000 and below silence.
constexpr int32_t kVolumeMin = -10000;
constexpr int32_t kVolumeMax = 0;

// Output frames over which starts, stops and volume changes are smoothed.
constexpr uint32_t kRampFrames = 128;

// The amplitude factor of a volume: 10^(v / 2000), exactly 0 at -10000 and
// below, 1 at 0 and above.
float VolumeToAmplitude(int32_t hundredthsDb);

// The order of the channels in a frame of three or more channels. Both
// formats agree on mono (one channel to both sides) and stereo (left, right).
enum class ChannelOrder : uint8_t {
  // RIFF WAVE's speaker order (front left, front right, centre, LFE, back
  // left, back right, side left, side right), with the usual sets:
  // 3 L R C; 4 L R BL BR; 5 L R C BL BR; 6 L R C LFE BL BR;
  // 7 L R C LFE BC SL SR; 8 L R C LFE BL BR SL SR.
  kWave,
  // Ogg Vorbis's order: 3 L C R; 4 L R BL BR; 5 L C R BL BR;
  // 6 L C R BL BR LFE; 7 L C R SL SR BC LFE; 8 L C R SL SR BL BR LFE.
  kVorbis,
};

// The sample layout of a buffer, as a PCM wave format record gives it.
struct BufferFormat {
  uint16_t formatTag = 1;                    // 1 = PCM, the only kind accepted
  uint16_t channels = 0;                     // 1 to 8, mixed down to stereo
  uint32_t rate = 0;                         // frames per second, 100 to 200000
  uint16_t blockAlign = 0;                   // bytes per frame = channels × bits / 8
  uint16_t bitsPerSample = 0;                // 8 (unsigned) or 16 (signed little-endian)
  ChannelOrder order = ChannelOrder::kWave;  // matters from three channels on
};

// Mixdown gains of channel i of a frame of `channels` channels in `order`:
// front and side and back channels go to their own side at full level, centre
// channels to both sides at -3 dB, the LFE channel is left out.
struct ChannelGains {
  float left = 0;
  float right = 0;
};
ChannelGains ChannelMixdown(ChannelOrder order, uint16_t channels, uint16_t i);

class Mixer;

// A secondary buffer. Created by Mixer::CreateBuffer; must be destroyed before
// its mixer.
class MixBuffer {
 public:
  ~MixBuffer();
  MixBuffer(const MixBuffer&) = delete;
  MixBuffer& operator=(const MixBuffer&) = delete;

  uint32_t Size() const { return bytes_; }
  const BufferFormat& Format() const { return format_; }

  // The locked bytes: up to two regions, the second one when the range wraps
  // past the end of the buffer. Their contents start as the buffer's contents.
  struct Regions {
    uint8_t* first = nullptr;
    uint32_t firstBytes = 0;
    uint8_t* second = nullptr;
    uint32_t secondBytes = 0;
  };
  // Locks `bytes` bytes from `offset`, wrapping at the end. False when the
  // offset is outside the buffer, more than the whole buffer is asked for, or a
  // lock is already held.
  bool Lock(uint32_t offset, uint32_t bytes, Regions& out);
  // Writes the locked bytes back and releases the lock.
  void Unlock();

  // Starts playing from the current position (no rewind). A playing buffer
  // only changes its looping mode.
  void Play(bool loop);
  // A playing buffer stops looping and ends after its current pass; a stopped
  // one stays as it is.
  void EndLoop();
  // Stops at the current position.
  void Stop();
  // Moves the play cursor (bytes, rounded down to a whole frame).
  void SetCurrentPosition(uint32_t offset);
  // The play cursor in bytes: the oldest source frame the mix still reads
  // (a resampled buffer's position less the frames its filter looks back).
  uint32_t GetCurrentPosition() const;
  void SetVolume(int32_t hundredthsDb);
  int32_t GetVolume() const;
  // kBufferPlaying and kBufferLooping.
  uint32_t GetStatus() const;

 private:
  friend class Mixer;
  struct Kernel;
  MixBuffer(Mixer& mixer, const BufferFormat& format, uint32_t bytes, std::shared_ptr<const Kernel> kernel);

  // Everything below is guarded by the mixer's mutex, except the staging copy,
  // which belongs to the thread holding the lock.

  // Adds `frames` output frames of this buffer into `out` (stereo), moving
  // `gain` toward `target` and advancing `pos`; clears `playing` at the end of
  // a one-shot pass.
  template <typename Sample>
  void RenderT(float* out, uint32_t frames, float& gain, float target, uint64_t& pos, bool& playing) const;
  void Render(float* out, uint32_t frames, float& gain, float target, uint64_t& pos, bool& playing) const;
  // Renders the audible signal's fade-out into the mixer's tail.
  void FadeOutLocked();
  // After a mix moved the position from `before`: counts the frames passed
  // since the last jump, up to the resampler's look-back.
  void NoteAdvance(uint64_t before, uint32_t outFrames);

  Mixer& mixer_;
  const BufferFormat format_;
  const uint32_t bytes_;
  const uint32_t frames_;
  const uint64_t step_;                   // source frames per output frame, 32.32 fixed point
  std::shared_ptr<const Kernel> kernel_;  // null when the rate equals the output rate
  std::unique_ptr<int16_t[]> data_;       // bytes_ bytes (rounded up to whole words)
  float gainL_[8] = {};                   // mixdown gains per channel (ChannelMixdown)
  float gainR_[8] = {};
  const uint32_t lookBack_;  // frames the resampler reads behind the position

  bool playing_ = false;
  bool looping_ = false;
  uint64_t pos_ = 0;      // source frame position, 32.32 fixed point
  uint32_t history_ = 0;  // frames passed since the last jump, up to lookBack_
  int32_t volume_ = 0;
  float gain_ = 0;    // current amplitude (ramps toward target_)
  float target_ = 1;  // amplitude of volume_

  bool locked_ = false;
  uint32_t lockOffset_ = 0;
  uint32_t lockBytes_ = 0;
  std::vector<uint8_t> staging_;
};

class Mixer final : public IAudioSource {
 public:
  Mixer();
  ~Mixer() override;
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // A new stopped buffer of `bytes` zero bytes at volume 0; nullptr when the
  // format is not supported or the size is below 4 bytes or above 256 MiB.
  std::unique_ptr<MixBuffer> CreateBuffer(const BufferFormat& format, uint32_t bytes);
  // Whether CreateBuffer would accept the format and size.
  static bool Supports(const BufferFormat& format, uint32_t bytes);

  // Open: the mix is heard. Closed: the output fades to silence while every
  // buffer plays on. Any thread.
  void SetMasterGate(bool open) { gateOpen_.store(open); }
  bool MasterGateOpen() const { return gateOpen_.load(); }

  // Adds every playing buffer into `frames` frames of interleaved stereo at
  // kAudioRate, advancing their cursors.
  void Mix(int16_t* out, size_t frames) override;

  // Buffers currently registered (for tests).
  size_t BufferCount() const;

 private:
  friend class MixBuffer;
  std::shared_ptr<const MixBuffer::Kernel> KernelFor(uint32_t rate);

  mutable std::mutex mutex_;
  std::vector<MixBuffer*> buffers_;
  std::map<uint32_t, std::weak_ptr<const MixBuffer::Kernel>> kernels_;
  // Fade-outs of stopped signals still to be added, stereo, kRampFrames long.
  std::vector<float> tail_;
  uint32_t tailFrames_ = 0;
  std::vector<float> accum_;
  std::vector<float> scratch_;
  std::atomic<bool> gateOpen_{true};
  float master_ = 1;  // output amplitude, ramping toward the gate's 0 or 1
};

}  // namespace velka::platform
