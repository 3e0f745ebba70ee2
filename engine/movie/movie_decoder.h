#pragma once
// Decoding of a movie file with FFmpeg on a decoder thread: MPEG system
// streams only, MPEG-1/2 video converted to top-down 24-bit BGR rows of a
// padded stride, MPEG audio converted to 16-bit stereo at the mixer's rate.
//
// Threads: the decoder thread demuxes, decodes and converts into two bounded
// queues; one consumer (the movie's frame pump) takes video frames by time and
// audio samples by count. The queue lock guards the queues and the flags; the
// FFmpeg contexts belong to the decoder thread alone. Close stops and joins the
// thread.
//
// Deterministic mode (the virtual platform): a consumer that asks for a frame
// or samples the decoder has not made yet waits until they exist, the file
// has ended, or the queues are full, so what is taken depends only on the file
// and the times asked for, never on the speed of the thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velka {

struct MovieVideoFrame {
  int64_t ptsMs = 0;             // from the start of the movie
  std::vector<uint8_t> pixels;  // B, G, R per pixel, rows top-down, stride bytes a row
};

// Bytes per row of a 24-bit frame: width × 3 rounded up to a multiple of four.
constexpr int32_t Raw24Stride(int32_t width) { return (width * 3 + 3) & ~3; }

class MovieDecoder {
 public:
  static constexpr int kAudioRate = 44100;  // stereo frames a second

  MovieDecoder();
  ~MovieDecoder();
  MovieDecoder(const MovieDecoder&) = delete;
  MovieDecoder& operator=(const MovieDecoder&) = delete;

  // Opens `nativePath` through the file protocol with the MPEG system-stream
  // demuxer, finds its MPEG-1/2 video stream and its MPEG audio stream (if
  // any) and opens their decoders. Empty on success, else the reason.
  std::string Open(const std::string& nativePath);
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool hasAudio() const { return audioStream_ >= 0; }

  // Starts the decoder thread.
  void Start(bool deterministic);
  // Starts the file over from its beginning (the queues are emptied).
  void Rewind();
  // Stops and joins the thread and frees the decoders. Idempotent.
  void Close();

  // Consumer side. The newest frame whose time has come at `ms` (older due
  // frames are dropped), or nullopt.
  std::optional<MovieVideoFrame> TakeVideo(int64_t ms);
  // Copies up to `frames` stereo frames into `out`; returns how many.
  size_t TakeAudio(int16_t* out, size_t frames);
  // The file has been read to its end and every frame was taken.
  bool VideoFinished();
  // The file has been read to its end and every sample was taken.
  bool AudioFinished();
  // The end of the last video frame (its time plus one frame), known once
  // the file has been read to its end.
  int64_t EndMs();

 private:
  struct Ff;
  void Run();
  bool Full() const;  // lock held
  // Decoder thread: waits for room, then queues. False when the item was
  // dropped (closing or rewinding).
  bool PushVideo(MovieVideoFrame&& f);
  bool PushAudio(const int16_t* samples, size_t frames);
  void DrainDecoders(bool flush);

  std::unique_ptr<Ff> ff_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int audioStream_ = -1;
  int videoStream_ = -1;
  int64_t frameMs_ = 40;

  std::thread thread_;
  bool deterministic_ = false;
  mutable std::mutex lock_;
  std::condition_variable cv_;
  std::deque<MovieVideoFrame> video_;
  std::deque<int16_t> audio_;  // interleaved stereo
  bool eof_ = false;
  bool rewind_ = false;
  bool quit_ = false;
  int64_t endMs_ = 0;
};

}  // namespace velka
