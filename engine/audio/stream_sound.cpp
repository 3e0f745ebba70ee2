/*
 * Streams Ogg Vorbis members through a looping ring buffer that a periodic timer refills.
 * OpenStream builds the decoder and a zeroed buffer, and Play primes the ring and starts the
 * timer. Each tick goes OnTimer, FillStream, UpdatePosition: the cursor is turned into bytes
 * played, and at the end of the data the stream stops or rewinds. Generation numbers make
 * callbacks of replaced timers do nothing. CMusic adds fades, muting and a save record, and CVoice
 * adds per-letter switches.
 */
#include "engine/audio/stream_sound.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/audio/member_reader.h"
#include "engine/audio/ogg_decoder.h"
#include "engine/audio/sound_device.h"
#include "engine/audio/volume_table.h"

namespace velka {

// --------------------------------------------------------------- FillEvent

void FillEvent::Set() {
  // Set under the mutex, so Stop's waiting thread cannot miss the wake-up.
  std::lock_guard g(m_);
  set_ = true;
  cv_.notify_all();
}

void FillEvent::Reset() {
  std::lock_guard g(m_);
  set_ = false;
}

void FillEvent::Wait() {
  std::unique_lock g(m_);
  cv_.wait(g, [this] { return set_; });
}

// ------------------------------------------------------------ CStreamSound

CStreamSound::CStreamSound(CSoundDevice& device, ArchiveArray& archives) : CSound(device, archives) {}

CStreamSound::~CStreamSound() { CStreamSound::Unload(); }

bool CStreamSound::HasTimer() {
  std::lock_guard g(lock_);
  return timer_ != nullptr;
}

// Retired timers are destroyed outside lock_, because a callback in flight may be blocked on lock_
// while the timer's destruction waits for it.
void CStreamSound::DisposeRetired() {
  std::vector<std::unique_ptr<platform::IPeriodicTimer>> old;
  {
    std::lock_guard g(lock_);
    old.swap(retired_);
  }
  old.clear();  // waits for callbacks in flight, which return at once
}

// Bumping the generation makes any pending callback of the retired timer fail the check in
// OnTimer.
void CStreamSound::RetireTimer() {
  if (timer_) retired_.push_back(std::move(timer_));
  ++timerGeneration_;
}

void CStreamSound::Unload() {
  // Stop takes lock_ itself, so it runs before the lock is held here.
  if (buffer_) Stop(true);
  DisposeRetired();
  std::lock_guard g(lock_);
  buffer_.reset();
  if (decoder_) decoder_->Clear();  // closes the member
  decoder_.reset();
  state_ = StreamState::kStopped;
}

int CStreamSound::OpenStream(const std::string& name, int archive) {
  Unload();
  // Every return before the commit leaves the stream unloaded by the Unload above.
  if (archive < 0 || archive >= kArchiveCount) return 1;
  CArchive& a = archives_[static_cast<size_t>(archive)];
  if (!a.OpenMember(name, false)) return 1;
  auto decoder = std::make_unique<OggDecoder>(std::make_unique<ArchiveMemberReader>(a));
  if (!decoder->Open()) {
    a.CloseMember();
    return 2;
  }
  uint16_t channels = 0;
  uint32_t rate = 0;
  // Worked example: stereo at 44100 Hz gives a block align of 4, 176400 bytes per second and a
  // ring of 1764000 bytes. The total is the PCM frame count times 4.
  decoder->Info(channels, rate);
  WaveFormat f;
  f.formatTag = 1;
  f.channels = channels;
  f.samplesPerSec = rate;
  f.bitsPerSample = 16;
  f.blockAlign = static_cast<uint16_t>(channels * 2);
  f.avgBytesPerSec = f.blockAlign * rate;
  const int64_t total = decoder->PcmTotal() * f.blockAlign;
  const uint64_t size = uint64_t{kBufferSeconds} * f.avgBytesPerSec;

  // A size that does not fit 32 bits is refused before the narrowing cast.
  auto buffer = size <= UINT32_MAX
                    ? device_.CreateBuffer(f, static_cast<uint32_t>(size), platform::ChannelOrder::kVorbis)
                    : nullptr;
  if (!buffer) {
    decoder->Clear();
    return 3;
  }
  platform::MixBuffer::Regions r;
  if (!buffer->Lock(0, buffer->Size(), r)) {
    decoder->Clear();
    return 4;
  }
  // The whole ring is zeroed so that unwritten parts play as silence.
  std::memset(r.first, 0, r.firstBytes);
  if (r.secondBytes) std::memset(r.second, 0, r.secondBytes);
  buffer->Unlock();
  buffer->SetVolume(g_VolumeTable[volume_]);

  // Committed under lock_ only after every step has worked.
  std::lock_guard g(lock_);
  buffer_ = std::move(buffer);
  decoder_ = std::move(decoder);
  bufferSize_ = buffer_->Size();
  // Clamped to the 32-bit counters that UpdatePosition compares against.
  total_ = total < 0 ? 0 : total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
  lastCursor_ = writeOffset_ = played_ = written_ = 0;
  state_ = StreamState::kStopped;
  return 0;
}

void CStreamSound::Rewind() {
  buffer_->SetCurrentPosition(0);
  decoder_->RawSeekStart();
  lastCursor_ = writeOffset_ = played_ = written_ = 0;
}

void CStreamSound::Play(bool loop) {
  loop_ = loop;
  // The loop flag is stored even when the call returns here.
  if (state_ != StreamState::kStopped || !buffer_) return;
  DisposeRetired();
  buffer_->SetVolume(g_VolumeTable[0]);  // priming is not heard
  uint64_t generation = 0;
  {
    std::lock_guard g(lock_);
    Rewind();
    state_ = StreamState::kDecoding;
    // Priming fills the whole ring, since played and written are both 0.
    FillStream();
    if (state_ == StreamState::kStopped) return;  // a stream without samples ends at once
    // The callback captures this number; OnTimer ignores it once the number has moved on.
    generation = ++timerGeneration_;
  }
  // Started outside lock_, because the first callback may run at once and take the lock.
  auto timer = device_.host().StartPeriodicTimer(kTimerPeriodMs, [this, generation] { OnTimer(generation); });
  std::lock_guard g(lock_);
  if (!timer) {
    // Without a refill the stream cannot play: report it stopped rather than
    // leave a voice wait hanging.
    state_ = StreamState::kStopped;
    buffer_->Stop();
    return;
  }
  timer_ = std::move(timer);
  buffer_->Play(true);  // the ring always loops; the stream's own loop is ours
  buffer_->SetVolume(g_VolumeTable[volume_]);
}

void CStreamSound::OnTimer(uint64_t generation) {
  std::lock_guard g(lock_);
  // A stale generation, or a stream unloaded meanwhile, leaves the ring alone.
  if (generation != timerGeneration_ || !buffer_) return;
  fill_.Reset();
  FillStream();
  fill_.Set();
}

bool CStreamSound::FillStream() {
  UpdatePosition();
  if (state_ == StreamState::kStopped) return true;
  // Free bytes are the ring size minus the unplayed bytes written ahead. After priming, with
  // played = 88200 and written = 1764000, free = 88200. Unsigned wraparound keeps the difference
  // right.
  const uint32_t free = played_ - written_ + bufferSize_;
  platform::MixBuffer::Regions r;
  if (!buffer_->Lock(writeOffset_, free, r)) return false;
  uint8_t* const ptrs[2] = {r.first, r.second};
  const uint32_t sizes[2] = {r.firstBytes, r.secondBytes};
  for (int i = 0; i < 2; ++i) {
    uint8_t* p = ptrs[i];
    const uint32_t n = sizes[i];
    uint32_t filled = 0;
    // Read may return less than asked, so the loop repeats until the region is full.
    while (filled < n) {
      if (state_ == StreamState::kDraining) {
        // Once draining, the rest of the region is zero-filled and counted as written, so the ring
        // keeps advancing.
        std::memset(p + filled, 0, n - filled);
        written_ += n - filled;
        break;
      }
      const long got = decoder_->Read(p + filled, static_cast<int>(std::min<uint32_t>(n - filled, INT_MAX)));
      if (got > 0) {
        filled += static_cast<uint32_t>(got);
        written_ += static_cast<uint32_t>(got);
      } else {
        state_ = StreamState::kDraining;  // the end of the data, or a decoding error treated as one
      }
    }
  }
  buffer_->Unlock();
  // The sum is taken in 64 bits before wrapping, for example (1700000 + 88200) % 1764000 = 24200.
  writeOffset_ = static_cast<uint32_t>((uint64_t{writeOffset_} + sizes[0] + sizes[1]) % bufferSize_);
  return true;
}

void CStreamSound::UpdatePosition() {
  const uint32_t c = buffer_->GetCurrentPosition();
  // A cursor behind the last one has wrapped, for example a last cursor of 1700000 and a cursor of
  // 24200 give 88200. This assumes less than one ring is played per tick.
  const uint32_t delta = c >= lastCursor_ ? c - lastCursor_ : bufferSize_ - lastCursor_ + c;
  played_ += delta;
  lastCursor_ = c;
  if (played_ < total_) return;
  // The whole stream has been heard.
  if (!loop_ || total_ == 0) {
    RetireTimer();
    state_ = StreamState::kStopped;
    buffer_->Stop();
    return;
  }
  // Restart from the first sample with a full refill. The periodic timer that
  // called us keeps running and serves the new pass.
  buffer_->Stop();
  Rewind();
  state_ = StreamState::kDecoding;
  FillStream();
  buffer_->Play(true);
}

void CStreamSound::Stop(bool immediate) {
  if (!buffer_) return;
  // A deferred stop only clears the loop flag; UpdatePosition then stops the stream at the end of
  // the pass.
  if (!immediate) {
    loop_ = false;
    return;
  }
  bool running = false;
  {
    std::lock_guard g(lock_);
    running = timer_ != nullptr;
  }
  // The event starts set, so this returns at once if no tick has begun.
  if (running) fill_.Wait();  // no refill in progress
  std::unique_ptr<platform::IPeriodicTimer> timer;
  {
    std::lock_guard g(lock_);
    // The timer is taken out under the lock and destroyed outside it, for the reason given at
    // DisposeRetired.
    timer = std::move(timer_);
    ++timerGeneration_;
  }
  timer.reset();
  DisposeRetired();
  // Stopping the buffer fades out what is heard; only then is the ring cleared.
  std::lock_guard g(lock_);
  buffer_->Stop();
  platform::MixBuffer::Regions r;
  if (buffer_->Lock(0, bufferSize_, r)) {
    std::memset(r.first, 0, r.firstBytes);
    if (r.secondBytes) std::memset(r.second, 0, r.secondBytes);
    buffer_->Unlock();
  }
  state_ = StreamState::kStopped;
}

// The state is an atomic read without the lock, so a frame poll never waits for a refill.
bool CStreamSound::IsPlaying() { return state_ != StreamState::kStopped; }

void CStreamSound::SetVolume(uint8_t level) {
  volume_ = level;
  // A uint8_t level always indexes inside the 256-entry table.
  if (buffer_) buffer_->SetVolume(g_VolumeTable[level]);
}

void CStreamSound::RefreshVolume() {
  if (buffer_) buffer_->SetVolume(g_VolumeTable[volume_]);
}

// ------------------------------------------------------------------ CMusic

CMusic::~CMusic() = default;

void CMusic::Unload() {
  name_.clear();
  // The name is cleared before the base unload.
  CStreamSound::Unload();
}

void CMusic::Play(bool loop) {
  if (muted_) {
    loop_ = loop;
    return;
  }
  // While muted, SetMute(false) later calls Play with the stored loop flag.
  CStreamSound::Play(loop);
}

int CMusic::OpenMusic(const std::string& name) {
  const int r = OpenStream(name, kArchiveBgm);
  // The name is stored even on failure, so Serialize still records it.
  name_ = name;
  return r;
}

void CMusic::SetMute(bool muted) {
  if (muted == muted_) return;
  muted_ = muted;
  if (muted_)
    Stop(true);  // stays loaded
  else
    Play(loop_);  // from the beginning
}

void CMusic::ArmFadeOut(uint32_t durationMs) {
  fadeDuration_ = durationMs;
  // The fade starts from the remembered volume at arming time, not at StartFade.
  fadeFrom_ = volume_;
  fadeTo_ = 0;
  fadeState_ = FadeState::kArmed;
}

void CMusic::StartFade() {
  if (fadeState_ != FadeState::kArmed) return;
  fadeElapsed_ = 0;
  fadeState_ = FadeState::kRunning;
  SetVolume(fadeFrom_);
}

uint8_t CMusic::FadeLevel() const {
  if (fadeElapsed_ >= fadeDuration_) return fadeTo_;
  // Linear interpolation in 64 bits, for example from 200 to 0 over 1000 ms at 250 ms: 200 - 200 ×
  // 250 / 1000 = 150.
  const int64_t level = fadeFrom_ + (int64_t{fadeTo_} - fadeFrom_) * fadeElapsed_ / int64_t{fadeDuration_};
  return static_cast<uint8_t>(std::clamp<int64_t>(level, 0, 255));
}

void CMusic::UpdateFade(uint32_t elapsedMs) {
  if (fadeState_ != FadeState::kRunning) return;
  // Elapsed time is clamped to the duration, so the final step lands exactly on the target.
  fadeElapsed_ = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{fadeElapsed_} + elapsedMs, fadeDuration_));
  uint8_t level = fadeTo_;
  if (fadeElapsed_ < fadeDuration_) {
    level = FadeLevel();
  } else {
    fadeState_ = FadeState::kNone;
    if (fadeTo_ == 0) {
      Stop(true);
      Unload();  // also forgets the name
    }
  }
  // The remembered volume stays: the next music plays at the level from before the fade.
  if (buffer_) buffer_->SetVolume(g_VolumeTable[level]);
}

// The next UpdateFade then completes the fade, including the unload.
void CMusic::FinishFade() {
  if (fadeState_ == FadeState::kRunning) fadeElapsed_ = fadeDuration_;
}

void CMusic::RefreshVolume() {
  if (fadeState_ == FadeState::kRunning) {
    if (buffer_) buffer_->SetVolume(g_VolumeTable[FadeLevel()]);
    return;
  }
  CStreamSound::RefreshVolume();
}

void CMusic::Serialize(ByteWriter& w) const {
  // 12 name bytes plus a 4-byte flag make the 16 bytes of kSaveSize.
  w.FixedString(name_, 12);
  w.U32(loop_ ? 1 : 0);
}

bool CMusic::Restore(ByteReader& r) {
  const std::string name = r.FixedString(12);
  const uint32_t loop = r.U32();
  // A flag above 1 marks the record damaged, so nothing is changed.
  if (r.ok() && loop > 1) r.Fail();
  if (!r.ok()) return false;
  if (name.empty()) return true;
  // When opening fails, Play finds no buffer and only stores the loop flag.
  OpenMusic(name);
  Play(loop != 0);
  return true;
}

// ------------------------------------------------------------------ CVoice

CVoice::~CVoice() = default;

int CVoice::PlayVoice(const std::string& name) {
  if (muted_) return 0;
  if (!name.empty()) {
    const unsigned char c = static_cast<unsigned char>(name[0]);
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    // Clearing bit 0x20 folds lower case onto upper case, for example 'b' (0x62) becomes 'B' and
    // index 1.
    if (letter && !letterEnabled[static_cast<size_t>((c & ~0x20) - 'A')]) {
      Stop(true);
      Unload();
      return 0;
    }
  }
  return OpenStream(name, kArchiveVoice);
}

void CVoice::SetMute(bool muted) {
  if (muted == muted_) return;
  muted_ = muted;
  // Unmuting does nothing more; the next PlayVoice plays.
  if (muted_) {
    Stop(true);
    Unload();
  }
}

}  // namespace velka
