#pragma once
// The movie player: plays an MPEG movie file from the game folder into a layer
// window, with its sound through the mixer, looping when asked, skippable with
// a click inside the picture (a 1400 ms fade of picture and sound), paused
// while the program is in the background.
//
// Threads: the game thread opens and plays and polls the state and the
// new-frame flag; the window thread handles the completion event, the fade
// timer, the clicks and activation (any of which can stop and close); the
// frame pump (a periodic timer of the host: on the virtual platform it runs at
// virtual instants) takes decoded frames and samples when their time comes and
// hands frames to the renderer. `lock_` guards the decoder, the renderer, the
// audio buffer, the clock and the event list; Close takes them out under the
// lock, then stops the pump and joins the decoder thread outside it.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "engine/image/geometry.h"
#include "engine/movie/movie_decoder.h"
#include "engine/movie/movie_renderer.h"
#include "platform/audio/mixer.h"
#include "platform/host.h"

namespace velka {

class CSoundDevice;
class CWindowManager;

// The player's state byte.
enum class MovieState : uint8_t { kStopped = 0, kPlaying = 1, kPaused = 2, kNone = 255 };

// Graph event codes.
constexpr int32_t kMovieEventComplete = 1;
constexpr int32_t kMovieEventClockChanged = 13;

class CMovie {
 public:
  static constexpr uint32_t kFadeMs = 1400;
  static constexpr uint32_t kFadeTimerId = 1;
  static constexpr uint32_t kFadeStepMs = 16;
  static constexpr uint8_t kVolume = 127;  // index into the volume table; never changed

  CMovie(platform::IHost& host, CWindowManager& windows, CSoundDevice& sound);
  ~CMovie();
  CMovie(const CMovie&) = delete;
  CMovie& operator=(const CMovie&) = delete;

  // Game thread start and end.
  int32_t Init();
  void Shutdown();

  // Opens the movie file `name` (CP932, no folders) of the game folder
  // `folder` into `layer`, shown over `rect`. 0 or a failure code.
  int32_t Open(int32_t layer, const Rect& rect, const std::string& folder, const std::string& name);
  int32_t Play(bool loop, bool skippable);
  void Stop(bool release);
  void Close();

  // Window procedure entries; each does nothing unless a movie plays or is paused.
  // 0, 1 (events handled, the movie goes on) or 2 (the movie ended and was released).
  int HandleGraphEvents();
  void OnTimer();
  // True when the click was taken by the movie.
  bool OnButtonDown(platform::Point p);
  bool OnButtonUp(platform::Point p);
  void Activate(bool active);

  // Frame loop entries.
  bool HasNewFrame();
  void ClearNewFrame();

  MovieState state() const { return state_.load(); }
  bool Playing() const {
    MovieState s = state_.load();
    return s == MovieState::kPlaying || s == MovieState::kPaused;
  }
  // The fade in progress, for tests: elapsed and duration (0 = none).
  uint32_t fadeElapsed() const { return fadeElapsed_; }
  uint32_t fadeDuration() const { return fadeDuration_; }
  // A skip fade runs: the picture changes at every fade step.
  bool Fading() const { return fadeDuration_ != 0; }
  const Rect& clickRect() const { return clickRect_; }

 private:
  struct Clock {
    uint32_t base = 0;  // host time of movie position 0
    uint32_t pausedAt = 0;
  };
  bool WindowEntryAllowed();
  void Pump();
  std::unique_ptr<MovieDecoder> StartDecoder() const;
  void FeedAudioLocked(uint32_t now);
  void WriteAudioLocked(const int16_t* frames, size_t n);
  void RestartAudioLocked(uint32_t now);
  uint64_t AudioPlayedLocked(uint32_t now) const;
  void SetAudioVolumeLocked(int32_t hundredthsDb);
  void PostEventLocked(int32_t code);

  platform::IHost& host_;
  CWindowManager& windows_;
  CSoundDevice& sound_;
  bool ready_ = false;

  std::atomic<int32_t> layer_{-1};
  Rect clickRect_;
  Rect contentRect_;
  std::atomic<MovieState> state_{MovieState::kNone};
  // Set by Play on the game thread, read and changed on the window thread.
  std::atomic<bool> loop_{false};
  std::atomic<bool> skippable_{false};
  std::atomic<bool> buttonDown_{false};
  std::atomic<uint32_t> lastTick_{0};
  std::atomic<uint32_t> fadeElapsed_{0};
  std::atomic<uint32_t> fadeDuration_{0};                // 0: no fade
  std::unique_ptr<platform::IPeriodicTimer> fadeTimer_;  // window thread only

  std::atomic<bool> stopping_{false};
  std::atomic<bool> closing_{false};

  std::string path_;  // the open movie's file
  MovieFrameFormat format_ = MovieFrameFormat::kBgr24;

  std::mutex lock_;
  std::unique_ptr<MovieDecoder> decoder_;
  std::unique_ptr<MovieDecoder> next_;  // a looping movie's next pass, decoding ahead
  std::unique_ptr<MovieRenderer> renderer_;
  std::unique_ptr<platform::MixBuffer> audio_;
  std::unique_ptr<platform::IPeriodicTimer> pump_;
  Clock video_;                // the movie's position (moves back by the length at each loop)
  Clock audioClock_;           // the audio ring's position, continuous over loops
  uint64_t audioWritten_ = 0;  // stereo frames written into the ring
  uint64_t audioRealEnd_ = 0;  // frames of the movie's own sound written (then silence)
  uint64_t audioSkip_ = 0;     // frames of the pass's sound still to drop
  bool completePosted_ = false;
  int64_t passEndMs_ = 0;  // the ended pass's length: where the next one starts
  bool fresh_ = false;     // opened and not yet played: the decoder is at the start
  std::deque<int32_t> events_;
};

}  // namespace velka
