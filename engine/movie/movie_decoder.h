#pragma once
// Decoding of a movie file with FFmpeg: MPEG system streams only, MPEG-1/2
// video converted to top-down rows of 24-bit BGR (a padded stride) or of
// 32-bit texels (0xAARRGGBB words, alpha 255, the 32-bit texture layout, so
// that a frame goes into a texture row by row without a conversion), MPEG
// audio converted to 16-bit stereo at the mixer's rate.
//
// Threads: a demuxer thread reads packets into one queue per stream; a video
// and an audio decoder thread decode and convert them into a frame queue and
// a sample queue. Separate decoders matter: a system stream may carry its
// sound a second or more behind the pictures, and a single decoder would stall
// with its frame queue full before the sound arrives. One consumer (the
// movie's frame pump) takes frames by time and samples by count. The queue
// lock guards every queue and flag; each FFmpeg context belongs to one thread.
// Every waiting thread has its own condition, signalled only when what it
// waits for has come (or on quit), so that a frame handed over wakes at most
// one thread. Decoded pictures and pixel buffers given back are reused.
// Close and Rewind stop and join the threads.
//
// Deterministic mode (the virtual platform): a consumer that asks for a frame
// or samples not made yet waits until they exist, their stream has ended, or
// their queue is full, so what is taken depends only on the file and the
// times asked for, never on the speed of the threads.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct AVFrame;
struct AVPacket;

namespace velka {

// The pixels a decoded frame is shown in.
enum class MovieFrameFormat {
  kBgr24,   // B, G, R per pixel, converted on the decoder thread into `pixels`
  kArgb32,  // B, G, R, A (255) per pixel: little-endian 0xAARRGGBB words,
            // converted when shown (ConvertPicture) straight into the texels
};

struct MoviePictureFree {
  void operator()(AVFrame* f) const;
};

struct MovieVideoFrame {
  int64_t ptsMs = 0;                                   // from the start of the movie
  std::vector<uint8_t> pixels;                         // kBgr24: rows top-down, stride bytes a row
  std::unique_ptr<AVFrame, MoviePictureFree> picture;  // kArgb32: the decoded picture
};

// Bytes per row of a 24-bit frame: width × 3 rounded up to a multiple of four.
constexpr int32_t Raw24Stride(int32_t width) { return (width * 3 + 3) & ~3; }
// Bytes per row of a 32-bit frame.
constexpr int32_t Raw32Stride(int32_t width) { return width * 4; }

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

  // Starts the threads, which convert the frames to `format`.
  void Start(bool deterministic, MovieFrameFormat format = MovieFrameFormat::kBgr24);
  // Starts the file over from its beginning (the queues are emptied).
  void Rewind();
  // Stops and joins the threads and frees the decoders. Idempotent.
  void Close();

  // Consumer side. The newest frame whose time has come at `ms` (older due
  // frames are dropped), or nullopt.
  std::optional<MovieVideoFrame> TakeVideo(int64_t ms);
  // Gives a taken frame back once shown: its pixel buffer and its picture
  // serve later frames (saves allocating, and clearing a frame's worth of
  // memory, each time).
  void Recycle(MovieVideoFrame&& frame);
  // Consumer side, kArgb32: converts a taken frame's picture into height()
  // rows of width() 32-bit pixels at `dst`, `stride` bytes apart (opaque
  // black when the picture cannot be converted).
  void ConvertPicture(const MovieVideoFrame& frame, uint8_t* dst, int32_t stride);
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
  struct PacketQueue;
  void StartThreads();
  void StopThreads();
  void Demux();
  void DecodeVideo();
  void DecodeAudio();
  // Decoder threads: the next packet of their stream (false at its end or on quit).
  bool NextPacket(PacketQueue& q, AVPacket*& out);
  // Waits for room, then queues. False on quit.
  bool PushVideo(MovieVideoFrame&& f);
  bool PushAudio(const int16_t* samples, size_t frames);
  bool VideoFull() const;  // lock held
  bool AudioFull() const;  // lock held
  // What a waiting consumer waits for is there (false when none waits). Lock held.
  bool VideoReady() const;
  bool AudioReady() const;
  void RecycleLocked(MovieVideoFrame& frame);
  // An empty picture for a decoded frame: a recycled one, else a new one.
  std::unique_ptr<AVFrame, MoviePictureFree> SparePicture();

  std::unique_ptr<Ff> ff_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int audioStream_ = -1;
  int videoStream_ = -1;
  int64_t frameMs_ = 40;
  bool deterministic_ = false;
  MovieFrameFormat format_ = MovieFrameFormat::kBgr24;
  std::thread demuxer_, videoThread_, audioThread_;

  mutable std::mutex lock_;
  std::condition_variable videoReady_;  // the consumer, for frames (deterministic mode)
  std::condition_variable audioReady_;  // the consumer, for samples (deterministic mode)
  std::condition_variable videoRoom_;   // the video decoder, for room in the frame queue
  std::condition_variable audioRoom_;   // the audio decoder, for room in the sample queue
  std::condition_variable packetRoom_;  // the demuxer, for room in a packet queue
  std::unique_ptr<PacketQueue> videoPackets_, audioPackets_;
  std::deque<MovieVideoFrame> video_;
  std::optional<int64_t> videoWaitMs_;       // the time a waiting consumer asks a frame for
  size_t audioWaitFrames_ = 0;               // the samples a waiting consumer asks for (0: none waits)
  std::vector<std::vector<uint8_t>> spare_;  // pixel buffers to reuse
  std::vector<std::unique_ptr<AVFrame, MoviePictureFree>> pictures_;  // empty pictures to reuse
  std::deque<int16_t> audio_;                                         // interleaved stereo
  bool videoDone_ = false;  // the video decoder has made its last frame
  bool audioDone_ = false;  // likewise the sound (at once without sound)
  bool quit_ = false;
  int64_t endMs_ = 0;
};

}  // namespace velka
