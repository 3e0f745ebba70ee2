#include "engine/movie/movie_decoder.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace velka {
namespace {

// What the decoder thread may run ahead of the consumer.
constexpr size_t kMaxVideoFrames = 12;
constexpr size_t kMaxAudioFrames = MovieDecoder::kAudioRate * 3;

bool IsMpegVideo(AVCodecID id) {
  return id == AV_CODEC_ID_MPEG1VIDEO || id == AV_CODEC_ID_MPEG2VIDEO;
}
bool IsMpegAudio(AVCodecID id) {
  return id == AV_CODEC_ID_MP1 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP3;
}

std::string AvError(int r) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(r, buf, sizeof buf);
  return buf;
}

}  // namespace

struct MovieDecoder::Ff {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int64_t videoStart = 0;  // stream start times in their time bases
  int64_t audioStart = 0;
  AVRational videoBase{1, 90000};
  std::vector<int16_t> converted;

  ~Ff() {
    sws_freeContext(sws);
    swr_free(&swr);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avformat_close_input(&format);
    av_packet_free(&packet);
    av_frame_free(&frame);
  }
};

MovieDecoder::MovieDecoder() = default;
MovieDecoder::~MovieDecoder() { Close(); }

std::string MovieDecoder::Open(const std::string& nativePath) {
  Close();
  ff_ = std::make_unique<Ff>();
  const AVInputFormat* mpeg = av_find_input_format("mpeg");
  if (mpeg == nullptr) return "the MPEG system-stream demuxer is missing";
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "protocol_whitelist", "file", 0);
  av_dict_set(&opts, "format_whitelist", "mpeg", 0);
  av_dict_set(&opts, "codec_whitelist", "mpeg1video,mpeg2video,mp1,mp1float,mp2,mp2float,mp3,mp3float", 0);
  std::string url = "file:" + nativePath;
  int r = avformat_open_input(&ff_->format, url.c_str(), mpeg, &opts);
  av_dict_free(&opts);
  if (r < 0) return "cannot open as an MPEG system stream: " + AvError(r);
  if ((r = avformat_find_stream_info(ff_->format, nullptr)) < 0) return "no stream information: " + AvError(r);

  for (unsigned i = 0; i < ff_->format->nb_streams; ++i) {
    AVStream* st = ff_->format->streams[i];
    AVCodecID id = st->codecpar->codec_id;
    if (videoStream_ < 0 && IsMpegVideo(id)) videoStream_ = int(i);
    else if (audioStream_ < 0 && IsMpegAudio(id)) audioStream_ = int(i);
    else st->discard = AVDISCARD_ALL;
  }
  if (videoStream_ < 0) return "no MPEG-1/2 video stream";

  auto openCodec = [&](int index, AVCodecContext*& ctx) -> std::string {
    AVStream* st = ff_->format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (codec == nullptr) return "no decoder";
    ctx = avcodec_alloc_context3(codec);
    if (ctx == nullptr || avcodec_parameters_to_context(ctx, st->codecpar) < 0) return "no decoder context";
    ctx->thread_count = 1;  // one thread: the same frames in the same order every run
    if (int e = avcodec_open2(ctx, codec, nullptr); e < 0) return "cannot open the decoder: " + AvError(e);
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
  if (rate.num > 0 && rate.den > 0) frameMs_ = std::max<int64_t>(1, av_rescale(1000, rate.den, rate.num));

  if (audioStream_ >= 0) {
    if (std::string e = openCodec(audioStream_, ff_->audio); !e.empty()) return "audio: " + e;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&ff_->swr, &stereo, AV_SAMPLE_FMT_S16, kAudioRate, &ff_->audio->ch_layout,
                            ff_->audio->sample_fmt, ff_->audio->sample_rate, 0, nullptr) < 0 ||
        swr_init(ff_->swr) < 0)
      return "audio: no converter to 16-bit stereo";
  }
  return {};
}

void MovieDecoder::Start(bool deterministic) {
  if (!ff_ || thread_.joinable()) return;
  deterministic_ = deterministic;
  thread_ = std::thread([this] { Run(); });
}

void MovieDecoder::Rewind() {
  std::lock_guard g(lock_);
  video_.clear();
  audio_.clear();
  eof_ = false;
  rewind_ = true;
  cv_.notify_all();
}

void MovieDecoder::Close() {
  {
    std::lock_guard g(lock_);
    quit_ = true;
    cv_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  ff_.reset();
  std::lock_guard g(lock_);
  video_.clear();
  audio_.clear();
  quit_ = false;
  eof_ = false;
  rewind_ = false;
}

bool MovieDecoder::Full() const {
  return video_.size() >= kMaxVideoFrames || audio_.size() / 2 >= kMaxAudioFrames;
}

bool MovieDecoder::PushVideo(MovieVideoFrame&& f) {
  std::unique_lock g(lock_);
  cv_.wait(g, [&] { return quit_ || rewind_ || video_.size() < kMaxVideoFrames; });
  if (quit_ || rewind_) return false;
  endMs_ = std::max(endMs_, f.ptsMs + frameMs_);
  video_.push_back(std::move(f));
  cv_.notify_all();
  return true;
}

bool MovieDecoder::PushAudio(const int16_t* samples, size_t frames) {
  std::unique_lock g(lock_);
  cv_.wait(g, [&] { return quit_ || rewind_ || audio_.size() / 2 < kMaxAudioFrames; });
  if (quit_ || rewind_) return false;
  audio_.insert(audio_.end(), samples, samples + frames * 2);
  cv_.notify_all();
  return true;
}

// Receives every frame the decoders hold; with `flush`, after telling them the
// file has ended.
void MovieDecoder::DrainDecoders(bool flush) {
  Ff& f = *ff_;
  for (AVCodecContext* ctx : {f.video, f.audio}) {
    if (ctx == nullptr) continue;
    if (flush) avcodec_send_packet(ctx, nullptr);
    while (avcodec_receive_frame(ctx, f.frame) == 0) {
      if (ctx == f.video) {
        MovieVideoFrame out;
        int64_t pts = f.frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) pts = f.videoStart;
        out.ptsMs = av_rescale_q(pts - f.videoStart, f.videoBase, AVRational{1, 1000});
        const int32_t stride = Raw24Stride(width_);
        out.pixels.assign(size_t(stride) * size_t(height_), 0);
        if (f.frame->width == width_ && f.frame->height == height_) {
          // The fast YUV-to-RGB path converts whole groups of 8 pixels and
          // leaves the rest of a row unwritten; other widths take the exact path.
          const int flags = SWS_BILINEAR | (width_ % 8 != 0 ? SWS_ACCURATE_RND : 0);
          f.sws = sws_getCachedContext(f.sws, width_, height_, AVPixelFormat(f.frame->format), width_, height_,
                                       AV_PIX_FMT_BGR24, flags, nullptr, nullptr, nullptr);
          if (f.sws != nullptr) {
            uint8_t* dst[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
            int dstStride[4] = {stride, 0, 0, 0};
            sws_scale(f.sws, f.frame->data, f.frame->linesize, 0, height_, dst, dstStride);
          }
        }
        av_frame_unref(f.frame);
        if (!PushVideo(std::move(out))) return;
      } else {
        int outMax = swr_get_out_samples(f.swr, f.frame->nb_samples);
        f.converted.resize(size_t(std::max(outMax, 0)) * 2);
        const uint8_t** in = const_cast<const uint8_t**>(f.frame->extended_data);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(f.converted.data())};
        int n = outMax > 0 ? swr_convert(f.swr, out, outMax, in, f.frame->nb_samples) : 0;
        av_frame_unref(f.frame);
        if (n > 0 && !PushAudio(f.converted.data(), size_t(n))) return;
      }
    }
  }
}

void MovieDecoder::Run() {
  Ff& f = *ff_;
  for (;;) {
    {
      std::unique_lock g(lock_);
      cv_.wait(g, [&] { return quit_ || rewind_ || !eof_; });
      if (quit_) return;
      if (rewind_) {
        rewind_ = false;
        g.unlock();
        av_seek_frame(f.format, -1, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE);
        for (AVCodecContext* ctx : {f.video, f.audio})
          if (ctx != nullptr) avcodec_flush_buffers(ctx);
        if (f.swr != nullptr) swr_init(f.swr);
      }
    }
    int r = av_read_frame(f.format, f.packet);
    if (r < 0) {
      DrainDecoders(true);
      std::lock_guard g(lock_);
      if (!rewind_) eof_ = true;
      cv_.notify_all();
      continue;
    }
    AVCodecContext* ctx = f.packet->stream_index == videoStream_   ? f.video
                          : f.packet->stream_index == audioStream_ ? f.audio
                                                                   : nullptr;
    if (ctx != nullptr && avcodec_send_packet(ctx, f.packet) >= 0) {
      av_packet_unref(f.packet);
      DrainDecoders(false);
    } else {
      av_packet_unref(f.packet);
    }
  }
}

std::optional<MovieVideoFrame> MovieDecoder::TakeVideo(int64_t ms) {
  std::unique_lock g(lock_);
  if (deterministic_)
    cv_.wait(g, [&] {
      return quit_ || eof_ || Full() || (!video_.empty() && video_.back().ptsMs > ms);
    });
  std::optional<MovieVideoFrame> due;
  while (!video_.empty() && video_.front().ptsMs <= ms) {
    due = std::move(video_.front());
    video_.pop_front();
  }
  if (due) cv_.notify_all();
  return due;
}

size_t MovieDecoder::TakeAudio(int16_t* out, size_t frames) {
  std::unique_lock g(lock_);
  if (deterministic_)
    cv_.wait(g, [&] { return quit_ || eof_ || Full() || audio_.size() / 2 >= frames; });
  size_t n = std::min(frames, audio_.size() / 2);
  std::copy_n(audio_.begin(), n * 2, out);
  audio_.erase(audio_.begin(), audio_.begin() + std::ptrdiff_t(n * 2));
  if (n != 0) cv_.notify_all();
  return n;
}

bool MovieDecoder::VideoFinished() {
  std::lock_guard g(lock_);
  return eof_ && video_.empty();
}

bool MovieDecoder::AudioFinished() {
  std::lock_guard g(lock_);
  return eof_ && audio_.empty();
}

int64_t MovieDecoder::EndMs() {
  std::lock_guard g(lock_);
  return endMs_;
}

}  // namespace velka
