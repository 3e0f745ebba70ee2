#include "engine/movie/movie.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/audio/sound_device.h"
#include "engine/audio/volume_table.h"
#include "engine/audio/wave.h"
#include "engine/core/log.h"
#include "engine/core/sjis.h"
#include "engine/files/file_reader.h"
#include "engine/graphics/window_manager.h"

namespace velka {
namespace {

using namespace movie_result;

constexpr uint32_t kPumpMs = 10;                                // how often due frames and samples are taken
constexpr uint64_t kAudioLeadMs = 200;                          // sound written ahead of the play cursor
constexpr uint64_t kRingFrames = MovieDecoder::kAudioRate * 2;  // the audio ring: 2 s
constexpr uint64_t kRewindMarginFrames = MovieDecoder::kAudioRate / 50;  // 20 ms

uint64_t MsToFrames(uint64_t ms) { return ms * MovieDecoder::kAudioRate / 1000; }

}  // namespace

CMovie::CMovie(platform::IHost& host, CWindowManager& windows, CSoundDevice& sound)
    : host_(host), windows_(windows), sound_(sound) {}

CMovie::~CMovie() { Shutdown(); }

int32_t CMovie::Init() {
  ready_ = true;
  return kOk;
}

void CMovie::Shutdown() {
  Close();
  ready_ = false;
}

int32_t CMovie::Open(int32_t layer, const Rect& rect, const std::string& folder, const std::string& name) {
  if (!ready_) return kFail;
  Close();
  // The movie is a loose file of the game folder itself: a name with a folder
  // part or "..", which could reach elsewhere, is refused.
  std::optional<std::string> native;
  if (IsPlainMemberName(name)) native = FindOnDisk(folder + name);
  if (!native) {
    LogDiag("movie not found in the game folder: %s", Cp932ToUtf8(name).c_str());
    return kFail;
  }
  auto decoder = std::make_unique<MovieDecoder>();
  if (std::string why = decoder->Open(*native); !why.empty()) {
    LogDiag("movie %s: %s", Cp932ToUtf8(name).c_str(), why.c_str());
    return kFail;
  }
  path_ = *native;
  auto renderer = std::make_unique<MovieRenderer>(windows_);
  renderer->SetTarget(layer, rect);
  // The decoder converts to rows top-down (the height is given negative): to
  // 32-bit rows, which the layer's textures take as they are, when the
  // renderer accepts them, else to 24-bit rows.
  MovieMediaType type{MovieFormatType::kVideoInfo, MovieMajorType::kVideo, MovieSubtype::kRgb32,
                      decoder->width(), -decoder->height()};
  int32_t r = renderer->CheckMediaType(&type);
  if (r < 0) {
    type.subtype = MovieSubtype::kRgb24;
    r = renderer->CheckMediaType(&type);
  }
  if (r >= 0) r = renderer->SetMediaType(&type);
  if (r >= 0) r = renderer->GetRects(clickRect_, contentRect_);
  if (r < 0) return r;
  format_ = type.subtype == MovieSubtype::kRgb32 ? MovieFrameFormat::kArgb32 : MovieFrameFormat::kBgr24;
  decoder->Start(host_.IsVirtual(), format_);
  {
    std::lock_guard g(lock_);
    decoder_ = std::move(decoder);
    renderer_ = std::move(renderer);
    fresh_ = true;
  }
  layer_ = layer;
  state_ = MovieState::kStopped;
  return kOk;
}

std::unique_ptr<MovieDecoder> CMovie::StartDecoder() const {
  auto decoder = std::make_unique<MovieDecoder>();
  if (!decoder->Open(path_).empty()) return nullptr;
  decoder->Start(host_.IsVirtual(), format_);
  return decoder;
}

int32_t CMovie::Play(bool loop, bool skippable) {
  {
    std::lock_guard g(lock_);
    if (!decoder_ || !renderer_) return kFail;
  }
  if (Playing()) Stop(false);
  // A looping movie's next pass is opened now and decodes ahead, so that it
  // starts at once at the loop point (without it, the loop rewinds).
  std::unique_ptr<MovieDecoder> next = loop ? StartDecoder() : nullptr;
  {
    std::lock_guard g(lock_);
    if (!decoder_) return kFail;
    std::swap(next_, next);  // the one of an earlier play goes outside the lock
    if (!fresh_) decoder_->Rewind();
    fresh_ = false;
    if (decoder_->hasAudio() && !audio_) {
      WaveFormat wf{1, 2, MovieDecoder::kAudioRate, MovieDecoder::kAudioRate * 4, 4, 16, 0};
      audio_ = sound_.CreateBuffer(wf, uint32_t(kRingFrames * 4));
    }
    // The movie's own volume; the mute settings of music, voice and effects
    // do not apply to it.
    SetAudioVolumeLocked(g_VolumeTable[kVolume]);
    const uint32_t now = host_.TimeMs();
    video_ = Clock{now, now};
    audioClock_ = Clock{now, now};
    audioWritten_ = audioRealEnd_ = audioSkip_ = 0;
    completePosted_ = false;
    events_.clear();
    FeedAudioLocked(now);
    if (audio_) {
      audio_->SetCurrentPosition(0);
      audio_->Play(true);
    }
    loop_ = loop;
    skippable_ = skippable;
    buttonDown_ = false;
    fadeDuration_ = 0;
    state_ = MovieState::kPlaying;
    pump_ = host_.StartPeriodicTimer(kPumpMs, [this] { Pump(); });
  }
  Pump();  // the first picture at once
  return kOk;
}

void CMovie::Stop(bool release) {
  if (closing_.load() || stopping_.exchange(true)) return;
  if (state_.load() != MovieState::kNone) {
    std::unique_ptr<platform::IPeriodicTimer> pump, fade;
    {
      std::lock_guard g(lock_);
      pump = std::move(pump_);
      fade = std::move(fadeTimer_);
      if (audio_) audio_->Stop();
      events_.clear();
    }
    pump.reset();  // outside the lock: a running pump may be waiting for it
    fade.reset();
    fadeDuration_ = 0;
    if (layer_ >= 0) {
      CWindow* win = windows_.GetWindow(layer_);
      if (win != nullptr && win->visible) win->SetVisible(false);
    }
    if (release) {
      stopping_ = false;  // Close is guarded on its own
      Close();
      return;
    }
    state_ = MovieState::kStopped;
  }
  stopping_ = false;
}

void CMovie::Close() {
  if (closing_.exchange(true)) return;
  std::unique_ptr<platform::IPeriodicTimer> pump, fade;
  std::unique_ptr<MovieDecoder> decoder, next;
  std::unique_ptr<MovieRenderer> renderer;
  std::unique_ptr<platform::MixBuffer> audio;
  {
    // Nothing the pump or the window thread reaches is freed while they hold it.
    std::lock_guard g(lock_);
    pump = std::move(pump_);
    fade = std::move(fadeTimer_);
    decoder = std::move(decoder_);
    next = std::move(next_);
    renderer = std::move(renderer_);
    audio = std::move(audio_);
    events_.clear();
  }
  pump.reset();
  fade.reset();
  if (decoder) decoder->Close();  // joins the decoder threads
  if (next) next->Close();
  state_ = MovieState::kNone;
  closing_ = false;
}

void CMovie::SetAudioVolumeLocked(int32_t hundredthsDb) {
  if (audio_) audio_->SetVolume(hundredthsDb);
}

uint64_t CMovie::AudioPlayedLocked(uint32_t now) const {
  uint32_t at = state_.load() == MovieState::kPaused ? audioClock_.pausedAt : now;
  return MsToFrames(at - audioClock_.base);
}

// Writes `n` stereo frames at the ring's write position and moves it on.
void CMovie::WriteAudioLocked(const int16_t* frames, size_t n) {
  if (audio_) {
    const uint32_t offset = uint32_t(audioWritten_ % kRingFrames) * 4;
    platform::MixBuffer::Regions reg;
    if (audio_->Lock(offset, uint32_t(n * 4), reg)) {
      std::memcpy(reg.first, frames, reg.firstBytes);
      if (reg.second != nullptr)
        std::memcpy(reg.second, reinterpret_cast<const uint8_t*>(frames) + reg.firstBytes, reg.secondBytes);
      audio_->Unlock();
    }
  }
  audioWritten_ += n;
}

// Writes the movie's sound into the ring up to a little ahead of the play
// cursor; after the sound has ended, silence.
void CMovie::FeedAudioLocked(uint32_t now) {
  if (!decoder_->hasAudio()) return;
  std::vector<int16_t> buf;
  // The beginning of a pass's sound that came too late for the ring is
  // dropped, so that the rest keeps with the pictures.
  while (audioSkip_ != 0) {
    const size_t n = size_t(std::min<uint64_t>(audioSkip_, 4096));
    buf.resize(n * 2);
    const size_t got = decoder_->TakeAudio(buf.data(), n);
    audioSkip_ -= got;
    if (got < n) {
      if (!decoder_->AudioFinished()) return;  // not decoded yet: the next pump goes on
      audioSkip_ = 0;
    }
  }
  const uint64_t target = MsToFrames(uint64_t(now - audioClock_.base) + kAudioLeadMs);
  while (audioWritten_ < target) {
    size_t n = size_t(std::min<uint64_t>(target - audioWritten_, 4096));
    buf.assign(n * 2, 0);
    size_t got = decoder_->TakeAudio(buf.data(), n);
    if (got != 0) audioRealEnd_ = audioWritten_ + got;
    if (got < n && !decoder_->AudioFinished()) {
      if (got == 0) break;  // not decoded yet: the next pump goes on
      n = got;
    }
    WriteAudioLocked(buf.data(), n);
  }
}

// The next pass's sound starts with its first picture: what the ring holds of
// the last pass after that point (the end of its sound, then silence) is
// written over, from the pass's start or, when that is too close to the play
// cursor, a little after it.
void CMovie::RestartAudioLocked(uint32_t now) {
  const uint64_t start = MsToFrames(uint32_t(video_.base - audioClock_.base));
  const uint64_t earliest = AudioPlayedLocked(now) + kRewindMarginFrames;
  if (audioWritten_ < start) {
    // Not written that far yet: the ring up to the start still holds old sound.
    const size_t n = size_t(std::min<uint64_t>(start - audioWritten_, kRingFrames));
    const std::vector<int16_t> silence(n * 2, 0);
    audioWritten_ = start - n;
    WriteAudioLocked(silence.data(), n);
  }
  audioWritten_ = std::max(start, earliest);
  audioRealEnd_ = audioWritten_;
  audioSkip_ = audioWritten_ - start;
}

void CMovie::PostEventLocked(int32_t code) {
  events_.push_back(code);
  host_.PostMessage(platform::Message{platform::WM_GRAPHNOTIFY, 0, 0});
}

// Runs on the pump timer: shows the frame whose time has come, keeps the
// sound ahead, and reports the end once both picture and sound are over.
void CMovie::Pump() {
  std::lock_guard g(lock_);
  if (!decoder_ || !renderer_ || state_.load() != MovieState::kPlaying) return;
  const uint32_t now = host_.TimeMs();
  const int64_t pos = int32_t(now - video_.base);
  if (std::optional<MovieVideoFrame> f = decoder_->TakeVideo(pos)) {
    int32_t r;
    if (f->picture) {
      r = renderer_->DoRenderRows(
          [&](uint8_t* rows, int32_t pitch) { decoder_->ConvertPicture(*f, rows, pitch); });
    } else {
      MovieSample sample{f->pixels.data(), f->pixels.size()};
      r = renderer_->DoRenderSample(&sample);
    }
    if (r < 0) LogDiag("movie frame refused: 0x%08X", unsigned(r));
    decoder_->Recycle(std::move(*f));
  }
  FeedAudioLocked(now);
  // A looping movie's pass ends with its last picture: the next one follows
  // at the pace of the frames, without waiting for the end of the sound.
  if (!completePosted_ && decoder_->VideoFinished() && pos >= decoder_->EndMs() &&
      (loop_ || (decoder_->AudioFinished() && AudioPlayedLocked(now) >= audioRealEnd_))) {
    completePosted_ = true;
    passEndMs_ = decoder_->EndMs();
    PostEventLocked(kMovieEventComplete);
  }
}

int CMovie::HandleGraphEvents() {
  if (!Playing()) return 0;
  int result = 0;
  for (;;) {
    int32_t code;
    {
      std::lock_guard g(lock_);
      if (events_.empty()) return result;
      code = events_.front();
      events_.pop_front();
    }
    if (code == kMovieEventClockChanged) result = 1;
    if (code != kMovieEventComplete) continue;
    if (!loop_) {
      Stop(true);
      return 2;
    }
    // Loop: back to the start. The next pass starts where the last one's
    // last frame ended, whenever this runs, from the decoder that has been
    // decoding it ahead; the finished one is rewound for the pass after.
    {
      std::lock_guard g(lock_);
      if (!decoder_) return 1;
      video_.base += uint32_t(passEndMs_);
      if (next_) {
        std::swap(decoder_, next_);
        next_->Rewind();
      } else {
        decoder_->Rewind();
      }
      RestartAudioLocked(host_.TimeMs());
      completePosted_ = false;
    }
    Pump();  // the next pass's first picture at once
    return 1;
  }
}

bool CMovie::WindowEntryAllowed() { return Playing() && !host_.IsIconic() && host_.IsForeground(); }

bool CMovie::OnButtonDown(platform::Point p) {
  if (!WindowEntryAllowed()) return false;
  buttonDown_ = skippable_ && clickRect_.Contains(Point{p.x, p.y});
  return buttonDown_;
}

bool CMovie::OnButtonUp(platform::Point p) {
  if (!WindowEntryAllowed()) return false;
  if (!(skippable_ && clickRect_.Contains(Point{p.x, p.y}) && buttonDown_)) {
    buttonDown_ = false;
    return false;
  }
  if (fadeDuration_ == 0) {
    lastTick_ = host_.TimeMs();
    fadeElapsed_ = 0;
    fadeDuration_ = kFadeMs;
    auto timer = host_.StartPeriodicTimer(kFadeStepMs, [this] {
      host_.PostMessage(platform::Message{platform::WM_TIMER, kFadeTimerId, 0});
    });
    std::lock_guard g(lock_);
    fadeTimer_ = std::move(timer);
  }
  return true;
}

void CMovie::OnTimer() {
  if (!WindowEntryAllowed() || fadeDuration_ == 0) return;
  if (fadeElapsed_ >= fadeDuration_) {
    // The stop comes at the first step after the fade has reached its end.
    fadeDuration_ = 0;
    Stop(true);  // also ends the fade timer
    return;
  }
  const uint32_t now = host_.TimeMs();
  const uint32_t duration = fadeDuration_;
  uint32_t elapsed = fadeElapsed_ + std::min<uint32_t>(now - lastTick_, 100);
  uint32_t f = 0;
  if (elapsed < duration)
    f = 65535 - elapsed * 65535 / duration;
  else
    elapsed = duration;
  fadeElapsed_ = elapsed;
  const uint32_t grey = f * 255 / 65535;
  if (CWindow* win = windows_.GetWindow(layer_); win != nullptr)
    win->SetColor(0xFF000000u + grey * 0x010101u);
  {
    std::lock_guard g(lock_);
    SetAudioVolumeLocked(g_VolumeTable[kVolume * f / 65535]);
  }
  lastTick_ = now;
}

void CMovie::Activate(bool active) {
  if (!Playing()) return;
  std::lock_guard g(lock_);
  const uint32_t now = host_.TimeMs();
  if (active && state_.load() == MovieState::kPaused) {
    const uint32_t away = now - video_.pausedAt;
    video_.base += away;
    audioClock_.base += away;
    if (audio_) audio_->Play(true);
    state_ = MovieState::kPlaying;
  } else if (!active && state_.load() == MovieState::kPlaying) {
    video_.pausedAt = audioClock_.pausedAt = now;
    if (audio_) audio_->Stop();
    state_ = MovieState::kPaused;
  }
  buttonDown_ = false;
}

bool CMovie::HasNewFrame() {
  std::lock_guard g(lock_);
  return renderer_ && renderer_->newFrame();
}

void CMovie::ClearNewFrame() {
  std::lock_guard g(lock_);
  if (renderer_) renderer_->ClearNewFrame();
}

}  // namespace velka
