#include "engine/movie/movie_decoder.h"

#include <algorithm>

#include "engine/movie/ffmpeg_library.h"

namespace velka {
namespace {

// What the threads may run ahead of the consumer.
constexpr size_t kMaxVideoFrames = 12;
constexpr size_t kMaxAudioFrames = MovieDecoder::kAudioRate * 3;
constexpr size_t kMaxPacketBytes = 16u << 20;  // per stream
// Frame buffers kept for reuse: enough for a full queue and the frames in hand.
constexpr size_t kMaxSpareFrames = kMaxVideoFrames + 2;

bool IsMpegVideo(AVCodecID id) { return id == AV_CODEC_ID_MPEG1VIDEO || id == AV_CODEC_ID_MPEG2VIDEO; }
bool IsMpegAudio(AVCodecID id) {
  return id == AV_CODEC_ID_MP1 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP3;
}

// The fast YUV-to-RGB path converts whole groups of 8 pixels and leaves the
// rest of a row unwritten; other widths take the exact path.
int ScaleFlags(int32_t width) { return SWS_BILINEAR | (width % 8 != 0 ? SWS_ACCURATE_RND : 0); }

std::string AvError(int r) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  ff::av_strerror(r, buf, sizeof buf);
  return buf;
}

}  // namespace

void MoviePictureFree::operator()(AVFrame* f) const { ff::av_frame_free(&f); }

// The FFmpeg state; the format context and `packet` belong to the demuxer
// thread, the video context, `sws` and `videoFrame` to the video thread, the
// audio context, `swr` and `audioFrame` to the audio thread, `showSws` to the
// consumer.
struct MovieDecoder::Ff {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  SwsContext* sws = nullptr;
  SwsContext* showSws = nullptr;
  SwrContext* swr = nullptr;
  // What the converter was set up for; a frame in any other shape is dropped.
  int swrFormat = -1;
  int swrRate = 0;
  int swrChannels = 0;
  AVPacket* packet = ff::av_packet_alloc();
  AVFrame* videoFrame = ff::av_frame_alloc();
  AVFrame* audioFrame = ff::av_frame_alloc();
  int64_t videoStart = 0;  // stream start times in their time bases
  int64_t audioStart = 0;
  AVRational videoBase{1, 90000};
  std::vector<int16_t> converted;

  ~Ff() {
    ff::sws_freeContext(sws);
    ff::sws_freeContext(showSws);
    ff::swr_free(&swr);
    ff::avcodec_free_context(&video);
    ff::avcodec_free_context(&audio);
    ff::avformat_close_input(&format);
    ff::av_packet_free(&packet);
    ff::av_frame_free(&videoFrame);
    ff::av_frame_free(&audioFrame);
  }
};

// Packets of one stream; a null entry marks the end of the file.
struct MovieDecoder::PacketQueue {
  std::deque<AVPacket*> packets;
  size_t bytes = 0;
  std::condition_variable ready;  // its decoder thread waits for a packet
  void Clear() {
    for (AVPacket* p : packets) ff::av_packet_free(&p);
    packets.clear();
    bytes = 0;
  }
  ~PacketQueue() { Clear(); }
};

MovieDecoder::MovieDecoder() = default;
MovieDecoder::~MovieDecoder() { Close(); }

std::string MovieDecoder::Open(const std::string& nativePath) {
  Close();
  if (std::string e = LoadFfmpeg(); !e.empty()) return "no movie decoder: " + e;
  ff_ = std::make_unique<Ff>();
  const AVInputFormat* mpeg = ff::av_find_input_format("mpeg");
  if (mpeg == nullptr) return "the MPEG system-stream demuxer is missing";
  AVDictionary* opts = nullptr;
  ff::av_dict_set(&opts, "protocol_whitelist", "file", 0);
  ff::av_dict_set(&opts, "format_whitelist", "mpeg", 0);
  ff::av_dict_set(&opts, "codec_whitelist", "mpeg1video,mpeg2video,mp1,mp1float,mp2,mp2float,mp3,mp3float",
                  0);
  std::string url = "file:" + nativePath;
  int r = ff::avformat_open_input(&ff_->format, url.c_str(), mpeg, &opts);
  ff::av_dict_free(&opts);
  if (r < 0) return "cannot open as an MPEG system stream: " + AvError(r);
  if ((r = ff::avformat_find_stream_info(ff_->format, nullptr)) < 0)
    return "no stream information: " + AvError(r);

  for (unsigned i = 0; i < ff_->format->nb_streams; ++i) {
    AVStream* st = ff_->format->streams[i];
    AVCodecID id = st->codecpar->codec_id;
    if (videoStream_ < 0 && IsMpegVideo(id))
      videoStream_ = int(i);
    else if (audioStream_ < 0 && IsMpegAudio(id))
      audioStream_ = int(i);
    else
      st->discard = AVDISCARD_ALL;
  }
  if (videoStream_ < 0) return "no MPEG-1/2 video stream";

  auto openCodec = [&](int index, AVCodecContext*& ctx) -> std::string {
    AVStream* st = ff_->format->streams[index];
    const AVCodec* codec = ff::avcodec_find_decoder(st->codecpar->codec_id);
    if (codec == nullptr) return "no decoder";
    ctx = ff::avcodec_alloc_context3(codec);
    if (ctx == nullptr || ff::avcodec_parameters_to_context(ctx, st->codecpar) < 0)
      return "no decoder context";
    ctx->thread_count = 1;  // one thread: the same frames in the same order every run
    if (int e = ff::avcodec_open2(ctx, codec, nullptr); e < 0)
      return "cannot open the decoder: " + AvError(e);
    return {};
  };
  if (std::string e = openCodec(videoStream_, ff_->video); !e.empty()) return "video: " + e;
  AVStream* vs = ff_->format->streams[videoStream_];
  width_ = ff_->video->width;
  height_ = ff_->video->height;
  if (width_ <= 0 || height_ <= 0 || width_ > 4096 || height_ > 4096) return "bad picture size";
  ff_->videoBase = vs->time_base;
  ff_->videoStart = vs->start_time == AV_NOPTS_VALUE ? 0 : vs->start_time;
  AVRational rate = vs->avg_frame_rate.num > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
  if (rate.num > 0 && rate.den > 0) frameMs_ = std::max<int64_t>(1, ff::av_rescale(1000, rate.den, rate.num));

  if (audioStream_ >= 0) {
    if (std::string e = openCodec(audioStream_, ff_->audio); !e.empty()) return "audio: " + e;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (ff::swr_alloc_set_opts2(&ff_->swr, &stereo, AV_SAMPLE_FMT_S16, kAudioRate, &ff_->audio->ch_layout,
                                ff_->audio->sample_fmt, ff_->audio->sample_rate, 0, nullptr) < 0)
      return "audio: no converter to 16-bit stereo";
    // A mono track plays at its full level on both channels. The converter's
    // own mix would spread it as a centre channel, 3 dB down on each side.
    static constexpr double kMonoToBoth[2] = {1.0, 1.0};
    if (ff_->audio->ch_layout.nb_channels == 1 && ff::swr_set_matrix(ff_->swr, kMonoToBoth, 1) < 0)
      return "audio: no converter to 16-bit stereo";
    if (ff::swr_init(ff_->swr) < 0) return "audio: no converter to 16-bit stereo";
    ff_->swrFormat = ff_->audio->sample_fmt;
    ff_->swrRate = ff_->audio->sample_rate;
    ff_->swrChannels = ff_->audio->ch_layout.nb_channels;
  }
  return {};
}

void MovieDecoder::Start(bool deterministic, MovieFrameFormat format) {
  if (!ff_ || demuxer_.joinable()) return;
  deterministic_ = deterministic;
  format_ = format;
  StartThreads();
}

void MovieDecoder::StartThreads() {
  {
    std::lock_guard g(lock_);
    videoPackets_ = std::make_unique<PacketQueue>();
    audioPackets_ = std::make_unique<PacketQueue>();
    video_.clear();
    audio_.clear();
    quit_ = false;
    videoDone_ = false;
    audioDone_ = audioStream_ < 0;
  }
  demuxer_ = std::thread([this] { Demux(); });
  videoThread_ = std::thread([this] { DecodeVideo(); });
  if (audioStream_ >= 0) audioThread_ = std::thread([this] { DecodeAudio(); });
}

void MovieDecoder::StopThreads() {
  {
    std::lock_guard g(lock_);
    quit_ = true;
  }
  for (std::condition_variable* c : {&videoReady_, &videoRoom_, &audioReady_, &audioRoom_, &packetRoom_})
    c->notify_all();
  for (PacketQueue* q : {videoPackets_.get(), audioPackets_.get()})
    if (q != nullptr) q->ready.notify_all();
  for (std::thread* t : {&demuxer_, &videoThread_, &audioThread_})
    if (t->joinable()) t->join();
  std::lock_guard g(lock_);
  videoPackets_.reset();
  audioPackets_.reset();
  // The queued frames' buffers serve the next start (a rewound or looping
  // movie) instead of being allocated and cleared again.
  for (MovieVideoFrame& f : video_) RecycleLocked(f);
  video_.clear();
  audio_.clear();
}

void MovieDecoder::Rewind() {
  if (!ff_ || !demuxer_.joinable()) return;
  StopThreads();
  ff::av_seek_frame(ff_->format, -1, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE);
  for (AVCodecContext* ctx : {ff_->video, ff_->audio})
    if (ctx != nullptr) ff::avcodec_flush_buffers(ctx);
  if (ff_->swr != nullptr) ff::swr_init(ff_->swr);
  StartThreads();
}

void MovieDecoder::Close() {
  StopThreads();
  ff_.reset();
  std::lock_guard g(lock_);
  spare_.clear();
  pictures_.clear();
  quit_ = false;
}

bool MovieDecoder::VideoFull() const { return video_.size() >= kMaxVideoFrames; }
bool MovieDecoder::AudioFull() const { return audio_.size() / 2 >= kMaxAudioFrames; }

bool MovieDecoder::VideoReady() const {
  return videoWaitMs_ &&
         (videoDone_ || VideoFull() || (!video_.empty() && video_.back().ptsMs > *videoWaitMs_));
}

bool MovieDecoder::AudioReady() const {
  return audioWaitFrames_ != 0 && (audioDone_ || AudioFull() || audio_.size() / 2 >= audioWaitFrames_);
}

bool MovieDecoder::PushVideo(MovieVideoFrame&& f) {
  std::unique_lock g(lock_);
  videoRoom_.wait(g, [&] { return quit_ || !VideoFull(); });
  if (quit_) return false;
  endMs_ = std::max(endMs_, f.ptsMs + frameMs_);
  video_.push_back(std::move(f));
  const bool wake = VideoReady();
  g.unlock();
  if (wake) videoReady_.notify_one();
  return true;
}

bool MovieDecoder::PushAudio(const int16_t* samples, size_t frames) {
  std::unique_lock g(lock_);
  audioRoom_.wait(g, [&] { return quit_ || !AudioFull(); });
  if (quit_) return false;
  audio_.insert(audio_.end(), samples, samples + frames * 2);
  const bool wake = AudioReady();
  g.unlock();
  if (wake) audioReady_.notify_one();
  return true;
}

void MovieDecoder::Demux() {
  Ff& f = *ff_;
  auto push = [&](PacketQueue& q, AVPacket* p) {
    std::unique_lock g(lock_);
    packetRoom_.wait(g, [&] { return quit_ || q.bytes < kMaxPacketBytes; });
    if (quit_) {
      ff::av_packet_free(&p);
      return false;
    }
    q.bytes += p != nullptr ? size_t(p->size) : 0;
    q.packets.push_back(p);
    const bool wake = q.packets.size() == 1;  // its decoder may wait only for a first packet
    g.unlock();
    if (wake) q.ready.notify_one();
    return true;
  };
  for (;;) {
    if (ff::av_read_frame(f.format, f.packet) < 0) {
      push(*videoPackets_, nullptr);
      if (audioStream_ >= 0) push(*audioPackets_, nullptr);
      return;
    }
    PacketQueue* q = f.packet->stream_index == videoStream_   ? videoPackets_.get()
                     : f.packet->stream_index == audioStream_ ? audioPackets_.get()
                                                              : nullptr;
    AVPacket* p = q != nullptr ? ff::av_packet_alloc() : nullptr;
    if (p != nullptr) ff::av_packet_move_ref(p, f.packet);
    ff::av_packet_unref(f.packet);
    if (p != nullptr && !push(*q, p)) return;
  }
}

bool MovieDecoder::NextPacket(PacketQueue& q, AVPacket*& out) {
  std::unique_lock g(lock_);
  q.ready.wait(g, [&] { return quit_ || !q.packets.empty(); });
  if (quit_) return false;
  out = q.packets.front();
  q.packets.pop_front();
  const size_t before = q.bytes;
  q.bytes -= out != nullptr ? size_t(out->size) : 0;
  // The demuxer waits only on a full queue.
  const bool wake = before >= kMaxPacketBytes && q.bytes < kMaxPacketBytes;
  g.unlock();
  if (wake) packetRoom_.notify_one();
  return true;
}

void MovieDecoder::DecodeVideo() {
  Ff& f = *ff_;
  const int32_t stride = Raw24Stride(width_);
  const int flags = ScaleFlags(width_);
  int64_t nextPtsMs = 0;  // where a frame without a time goes
  for (;;) {
    AVPacket* p = nullptr;
    if (!NextPacket(*videoPackets_, p)) return;
    const bool end = p == nullptr;
    int sent = ff::avcodec_send_packet(f.video, p);  // null: the end, drain the decoder
    ff::av_packet_free(&p);
    while (sent >= 0 && ff::avcodec_receive_frame(f.video, f.videoFrame) == 0) {
      MovieVideoFrame out;
      // A frame without a time (the last one, drained from the decoder at the
      // end, can come without) follows the one before it.
      const int64_t pts = f.videoFrame->best_effort_timestamp;
      out.ptsMs = pts == AV_NOPTS_VALUE
                      ? nextPtsMs
                      : ff::av_rescale_q(pts - f.videoStart, f.videoBase, AVRational{1, 1000});
      nextPtsMs = out.ptsMs + frameMs_;
      if (format_ == MovieFrameFormat::kArgb32) {
        // The picture is kept as decoded and converted only if it is shown,
        // straight into the texels: no frame-sized buffer and no copy.
        out.picture = SparePicture();
        if (out.picture) ff::av_frame_move_ref(out.picture.get(), f.videoFrame);
        ff::av_frame_unref(f.videoFrame);
        if (!PushVideo(std::move(out))) return;
        continue;
      }
      {
        std::lock_guard g(lock_);
        if (!spare_.empty()) {
          out.pixels = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      // Every byte is written below (or the frame is black), padding included.
      out.pixels.resize(size_t(stride) * size_t(height_));
      bool converted = false;
      if (f.videoFrame->width == width_ && f.videoFrame->height == height_) {
        f.sws = ff::sws_getCachedContext(f.sws, width_, height_, AVPixelFormat(f.videoFrame->format), width_,
                                         height_, AV_PIX_FMT_BGR24, flags, nullptr, nullptr, nullptr);
        if (f.sws != nullptr) {
          uint8_t* dst[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
          int dstStride[4] = {stride, 0, 0, 0};
          converted = ff::sws_scale(f.sws, f.videoFrame->data, f.videoFrame->linesize, 0, height_, dst,
                                    dstStride) == height_;
        }
      }
      if (!converted) std::fill(out.pixels.begin(), out.pixels.end(), uint8_t{0});
      ff::av_frame_unref(f.videoFrame);
      if (!PushVideo(std::move(out))) return;
    }
    if (end) {
      std::unique_lock g(lock_);
      videoDone_ = true;
      const bool wake = VideoReady();
      g.unlock();
      if (wake) videoReady_.notify_one();
      return;
    }
  }
}

void MovieDecoder::DecodeAudio() {
  Ff& f = *ff_;
  for (;;) {
    AVPacket* p = nullptr;
    if (!NextPacket(*audioPackets_, p)) return;
    const bool end = p == nullptr;
    int sent = ff::avcodec_send_packet(f.audio, p);
    ff::av_packet_free(&p);
    while (sent >= 0 && ff::avcodec_receive_frame(f.audio, f.audioFrame) == 0) {
      // A damaged stream may change its sound's shape midway: the converter
      // would read planes the frame does not have.
      if (f.audioFrame->format != f.swrFormat || f.audioFrame->sample_rate != f.swrRate ||
          f.audioFrame->ch_layout.nb_channels != f.swrChannels) {
        ff::av_frame_unref(f.audioFrame);
        continue;
      }
      int outMax = ff::swr_get_out_samples(f.swr, f.audioFrame->nb_samples);
      f.converted.resize(size_t(std::max(outMax, 0)) * 2);
      const uint8_t** in = const_cast<const uint8_t**>(f.audioFrame->extended_data);
      uint8_t* out[1] = {reinterpret_cast<uint8_t*>(f.converted.data())};
      int n = outMax > 0 ? ff::swr_convert(f.swr, out, outMax, in, f.audioFrame->nb_samples) : 0;
      ff::av_frame_unref(f.audioFrame);
      if (n > 0 && !PushAudio(f.converted.data(), size_t(n))) return;
    }
    if (end) {
      std::unique_lock g(lock_);
      audioDone_ = true;
      const bool wake = AudioReady();
      g.unlock();
      if (wake) audioReady_.notify_one();
      return;
    }
  }
}

std::optional<MovieVideoFrame> MovieDecoder::TakeVideo(int64_t ms) {
  std::unique_lock g(lock_);
  if (deterministic_) {
    // The decoder wakes this thread once, when what it waits for is there.
    videoWaitMs_ = ms;
    videoReady_.wait(g, [&] { return quit_ || VideoReady(); });
    videoWaitMs_.reset();
  }
  const bool wasFull = VideoFull();
  std::optional<MovieVideoFrame> due;
  while (!video_.empty() && video_.front().ptsMs <= ms) {
    if (due) RecycleLocked(*due);
    due = std::move(video_.front());
    video_.pop_front();
  }
  const bool wake = wasFull && !VideoFull();  // the decoder waits only on a full queue
  g.unlock();
  if (wake) videoRoom_.notify_one();
  return due;
}

void MovieDecoder::Recycle(MovieVideoFrame&& frame) {
  std::lock_guard g(lock_);
  RecycleLocked(frame);
}

void MovieDecoder::RecycleLocked(MovieVideoFrame& frame) {
  if (frame.pixels.capacity() != 0 && spare_.size() < kMaxSpareFrames)
    spare_.push_back(std::move(frame.pixels));
  if (frame.picture) {
    ff::av_frame_unref(frame.picture.get());  // the decoded planes go back to the decoder's pool
    if (pictures_.size() < kMaxSpareFrames) pictures_.push_back(std::move(frame.picture));
  }
}

std::unique_ptr<AVFrame, MoviePictureFree> MovieDecoder::SparePicture() {
  std::lock_guard g(lock_);
  if (pictures_.empty()) return std::unique_ptr<AVFrame, MoviePictureFree>(ff::av_frame_alloc());
  auto p = std::move(pictures_.back());
  pictures_.pop_back();
  return p;
}

void MovieDecoder::ConvertPicture(const MovieVideoFrame& frame, uint8_t* dst, int32_t stride) {
  const AVFrame* p = frame.picture.get();
  if (ff_ && p != nullptr && p->width == width_ && p->height == height_) {
    ff_->showSws =
        ff::sws_getCachedContext(ff_->showSws, width_, height_, AVPixelFormat(p->format), width_, height_,
                                 AV_PIX_FMT_BGRA, ScaleFlags(width_), nullptr, nullptr, nullptr);
    uint8_t* planes[4] = {dst, nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    if (ff_->showSws != nullptr &&
        ff::sws_scale(ff_->showSws, p->data, p->linesize, 0, height_, planes, strides) == height_)
      return;
  }
  for (int32_t y = 0; y < height_; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(dst + ptrdiff_t(y) * stride);
    std::fill(row, row + width_, 0xFF000000u);
  }
}

size_t MovieDecoder::TakeAudio(int16_t* out, size_t frames) {
  std::unique_lock g(lock_);
  if (deterministic_ && frames != 0) {
    audioWaitFrames_ = frames;
    audioReady_.wait(g, [&] { return quit_ || AudioReady(); });
    audioWaitFrames_ = 0;
  }
  const bool wasFull = AudioFull();
  size_t n = std::min(frames, audio_.size() / 2);
  std::copy_n(audio_.begin(), n * 2, out);
  audio_.erase(audio_.begin(), audio_.begin() + std::ptrdiff_t(n * 2));
  const bool wake = wasFull && !AudioFull();  // the decoder waits only while it is full
  g.unlock();
  if (wake) audioRoom_.notify_one();
  return n;
}

bool MovieDecoder::VideoFinished() {
  std::lock_guard g(lock_);
  return videoDone_ && video_.empty();
}

bool MovieDecoder::AudioFinished() {
  std::lock_guard g(lock_);
  return audioDone_ && audio_.empty();
}

int64_t MovieDecoder::EndMs() {
  std::lock_guard g(lock_);
  return endMs_;
}

}  // namespace velka
