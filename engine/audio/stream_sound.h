#pragma once
// Streamed sounds: music and voice play through a ring buffer of ten seconds
// that a 500 ms periodic timer refills from an Ogg Vorbis member on the
// timer's thread.
//
// Threads: the game thread opens, plays, stops and unloads; the timer thread
// refills and notices the end of the stream (stopping or restarting it). The
// stream's lock guards the decoder, the buffer and the ring counters; the
// state and the loop flag are atomics so that the game thread can poll them
// every frame without waiting for a refill. The fill event is reset before and
// set after every refill; an immediate Stop waits for it before it stops the
// timer. A timer is never destroyed on its own thread or while the lock is
// held: the end of a stream retires it (its callbacks return at once) and the
// game thread disposes of it at its next Play, Stop or Unload.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/audio/sound.h"
#include "engine/core/byte_io.h"
#include "platform/host.h"

namespace velka {

// What a stream is doing.
enum class StreamState : int {
  kStopped = 0,
  kDecoding = 1,  // playing, the decoder still gives samples
  kDraining = 2,  // playing, the decoder is exhausted and silence is written
};

// The music's fade to silence.
enum class FadeState : int {
  kNone = 0,
  kArmed = 1,    // prepared, waiting for StartFade
  kRunning = 2,  // moved on by UpdateFade every frame
};

// A manual-reset event.
class FillEvent {
 public:
  void Set();
  void Reset();
  void Wait();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool set_ = true;  // no refill runs before the first one starts
};

class CStreamSound : public CSound {
 public:
  static constexpr uint32_t kTimerPeriodMs = 500;
  static constexpr uint32_t kBufferSeconds = 10;

  CStreamSound(CSoundDevice& device, ArchiveArray& archives);
  ~CStreamSound() override;

  // Stops at once, frees the buffer and the decoder (closing the member).
  void Unload() override;
  // Starts streaming from the beginning; on a stream that already streams
  // (or with nothing loaded) only the loop flag changes.
  void Play(bool loop) override;
  // Immediate: stops now (after any refill in progress), fading out what is
  // heard before the ring is cleared. Otherwise the loop flag is cleared and
  // the stream ends at the end of its current pass.
  void Stop(bool immediate) override;
  // Streaming or draining (state not 0).
  bool IsPlaying() override;

  // Opens an Ogg Vorbis member for streaming: 0; 1 the member was not opened;
  // 2 not Ogg Vorbis; 3 no buffer; 4 the buffer was not locked.
  virtual int OpenStream(const std::string& name, int archive);
  // Remembers the level and applies it.
  virtual void SetVolume(uint8_t level);
  // Applies the remembered level.
  virtual void RefreshVolume();
  virtual uint8_t GetVolume() const { return volume_; }

  StreamState state() const { return state_.load(); }
  bool loop() const { return loop_.load(); }
  bool HasTimer();

 protected:
  uint8_t volume_ = 255;
  std::atomic<bool> loop_{false};

 private:
  // With lock_ held.
  bool FillStream();
  void UpdatePosition();
  void Rewind();
  void RetireTimer();
  void OnTimer(uint64_t generation);
  // Game thread, without lock_: destroys retired timers.
  void DisposeRetired();

  std::mutex lock_;
  std::atomic<StreamState> state_{StreamState::kStopped};
  std::unique_ptr<platform::IPeriodicTimer> timer_;
  std::vector<std::unique_ptr<platform::IPeriodicTimer>> retired_;
  uint64_t timerGeneration_ = 0;  // callbacks of older timers do nothing
  uint32_t bufferSize_ = 0;
  uint32_t total_ = 0;
  uint32_t lastCursor_ = 0;
  uint32_t writeOffset_ = 0;
  uint32_t played_ = 0;
  uint32_t written_ = 0;
  FillEvent fill_;
};

// The music player: files from "BGM", a fade to silence driven by the frame
// loop, a mute switch, the file name and a 16-byte save record.
class CMusic final : public CStreamSound {
 public:
  static constexpr uint32_t kSaveSize = 16;

  using CStreamSound::CStreamSound;
  ~CMusic() override;

  // Forgets the file name, then unloads.
  void Unload() override;
  // While muted only the loop flag is stored.
  void Play(bool loop) override;
  // While a fade runs, applies its current level.
  void RefreshVolume() override;
  // OpenStream from "BGM"; the name is remembered whatever the result.
  int OpenMusic(const std::string& name);

  void SetMute(bool muted);
  bool IsMuted() const { return muted_; }
  // Prepares a fade to silence over `durationMs`; StartFade starts it.
  void ArmFadeOut(uint32_t durationMs);
  void StartFade();
  void UpdateFade(uint32_t elapsedMs);
  bool IsFading() const { return fadeState_ == FadeState::kRunning; }
  void FinishFade();
  FadeState fadeState() const { return fadeState_; }

  const std::string& fileName() const { return name_; }
  // The save record: the first 12 characters of the name, zero-padded, then
  // the loop flag (u32 0 or 1).
  uint32_t SerializedSize() const { return kSaveSize; }
  void Serialize(ByteWriter& w) const;
  // Opens and plays the stored music unless its name is empty (which leaves
  // the current music as it is). False, changing nothing, when the record is
  // short or its loop flag is neither 0 nor 1.
  bool Restore(ByteReader& r);

 private:
  uint8_t FadeLevel() const;

  FadeState fadeState_ = FadeState::kNone;
  uint32_t fadeElapsed_ = 0;
  uint32_t fadeDuration_ = 0;
  uint8_t fadeFrom_ = 0;
  uint8_t fadeTo_ = 0;
  bool muted_ = false;
  std::string name_;
};

// The voice player: files from "VOICE", a mute switch and one switch per
// speaker letter.
class CVoice final : public CStreamSound {
 public:
  using CStreamSound::CStreamSound;
  ~CVoice() override;

  // 0 and nothing while muted; stops and unloads the current voice and gives
  // 0 when the name starts with a letter whose switch is off; else the
  // OpenStream result from "VOICE".
  int PlayVoice(const std::string& name);
  void SetMute(bool muted);
  bool IsMuted() const { return muted_; }

  // Entry n belongs to the letter 'A' + n.
  std::array<uint8_t, 26> letterEnabled{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

 private:
  bool muted_ = false;
};

}  // namespace velka
