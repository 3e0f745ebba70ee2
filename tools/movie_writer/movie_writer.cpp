/*
 * Encodes a generated movie into an MPEG system stream with libav: MPEG-1 video, plus an optional
 * MP2 sine tone. WriteMpegMovie sets up the muxer and encoders and opens the file. For each frame
 * it asks settings.paint for a BGR24 picture, converts it to YUV420P and encodes it, then tops up
 * the audio so the sound keeps pace with the frames written. Writer owns every libav object and
 * frees them on any return, so each failure just returns its message; an empty string means
 * success.
 */
#include "tools/movie_writer/movie_writer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

#include "engine/movie/movie_decoder.h"

namespace velka {
namespace {

// Audio sample rate in Hz; it sets the encoder rate and its time base, and turns frame counts into
// sample counts.
constexpr int kRate = 44100;

// Holds every libav object of one write; the frame and packet are allocated once here and reused
// for both streams.
struct Writer {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  SwsContext* sws = nullptr;

  ~Writer() {
    sws_freeContext(sws);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    // pb stays null until avio_open succeeds, so an early failure closes no file.
    if (format != nullptr && format->pb != nullptr) avio_closep(&format->pb);
    avformat_free_context(format);
    av_frame_free(&frame);
    av_packet_free(&packet);
  }

  // Sends a frame (null: the end) and writes every packet it gives.
  bool Encode(AVCodecContext* ctx, AVStream* st, AVFrame* f) {
    // Passing null flushes the encoder; the loop then drains its delayed packets until
    // AVERROR_EOF.
    if (avcodec_send_frame(ctx, f) < 0) return false;
    for (;;) {
      int r = avcodec_receive_packet(ctx, packet);
      // EAGAIN means the encoder needs more input before it yields another packet, which is not an
      // error.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      // Packet times come in the codec time base (1/fps or 1/44100) and must be converted to the
      // stream's, which the muxer may have changed when it wrote the header.
      av_packet_rescale_ts(packet, ctx->time_base, st->time_base);
      packet->stream_index = st->index;
      if (av_interleaved_write_frame(format, packet) < 0) return false;
    }
  }
};

}  // namespace

std::function<void(int32_t, uint8_t*, int32_t)> SolidFrames(int32_t width, int32_t height,
                                                            std::function<uint32_t(int32_t)> colour) {
  // The colour is packed as 0xRRGGBB and written low byte first for BGR order: 0xFF8000 gives
  // B=0x00, G=0x80, R=0xFF.
  return [=](int32_t index, uint8_t* bgr, int32_t stride) {
    const uint32_t c = colour(index);
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = bgr + size_t(y) * size_t(stride);
      for (int32_t x = 0; x < width; ++x) {
        row[x * 3] = uint8_t(c);
        row[x * 3 + 1] = uint8_t(c >> 8);
        row[x * 3 + 2] = uint8_t(c >> 16);
      }
    }
  };
}

std::string WriteMpegMovie(const std::string& nativePath, const MovieWriterSettings& settings) {
  if (settings.width <= 0 || settings.height <= 0 || settings.fps <= 0 || settings.frames <= 0 ||
      !settings.paint)
    return "bad movie description";
  Writer w;
  if (avformat_alloc_output_context2(&w.format, nullptr, "mpeg", nativePath.c_str()) < 0)
    return "no MPEG system-stream muxer";

  const AVCodec* vc = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
  if (vc == nullptr) return "no MPEG-1 video encoder";
  w.video = avcodec_alloc_context3(vc);
  w.video->width = settings.width;
  w.video->height = settings.height;
  w.video->time_base = AVRational{1, settings.fps};
  w.video->framerate = AVRational{settings.fps, 1};
  w.video->pix_fmt = AV_PIX_FMT_YUV420P;
  w.video->gop_size = 12;
  // Half a bit per pixel per frame: 320x240 at 30 fps gives 1,152,000 bit/s.
  w.video->bit_rate = int64_t(settings.width) * settings.height * settings.fps / 2;
  w.video->thread_count = 1;
  if (w.format->oformat->flags & AVFMT_GLOBALHEADER) w.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(w.video, vc, nullptr) < 0) return "cannot open the video encoder";
  w.videoStream = avformat_new_stream(w.format, nullptr);
  avcodec_parameters_from_context(w.videoStream->codecpar, w.video);
  w.videoStream->time_base = w.video->time_base;

  if (settings.audio) {
    const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_MP2);
    if (ac == nullptr) return "no MPEG audio layer 2 encoder";
    w.audio = avcodec_alloc_context3(ac);
    w.audio->sample_rate = kRate;
    w.audio->sample_fmt = AV_SAMPLE_FMT_S16;
    // A channel count of 1 gives mono; any other value gives stereo.
    av_channel_layout_default(&w.audio->ch_layout, settings.channels == 1 ? 1 : 2);
    w.audio->bit_rate = 128000;
    w.audio->time_base = AVRational{1, kRate};
    if (avcodec_open2(w.audio, ac, nullptr) < 0) return "cannot open the audio encoder";
    w.audioStream = avformat_new_stream(w.format, nullptr);
    avcodec_parameters_from_context(w.audioStream->codecpar, w.audio);
    w.audioStream->time_base = w.audio->time_base;
  }

  // The output file is only created once both encoders have opened.
  if (avio_open(&w.format->pb, nativePath.c_str(), AVIO_FLAG_WRITE) < 0) return "cannot create the file";
  if (avformat_write_header(w.format, nullptr) < 0) return "cannot write the stream header";

  const int32_t stride = Raw24Stride(settings.width);
  std::vector<uint8_t> bgr(size_t(stride) * size_t(settings.height));
  w.sws = sws_getContext(settings.width, settings.height, AV_PIX_FMT_BGR24, settings.width, settings.height,
                         AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (w.sws == nullptr) return "no colour converter";

  // Tone length matching the pictures: 30 frames at 15 fps gives 88,200 samples.
  const int64_t totalSamples = int64_t(settings.frames) * kRate / settings.fps;
  int64_t samplesDone = 0;
  for (int32_t i = 0; i < settings.frames; ++i) {
    settings.paint(i, bgr.data(), stride);
    // Unref drops the previous buffer, which the encoder may still reference, so each frame gets
    // fresh memory.
    av_frame_unref(w.frame);
    w.frame->format = AV_PIX_FMT_YUV420P;
    w.frame->width = settings.width;
    w.frame->height = settings.height;
    if (av_frame_get_buffer(w.frame, 0) < 0) return "out of memory";
    const uint8_t* src[4] = {bgr.data(), nullptr, nullptr, nullptr};
    int srcStride[4] = {stride, 0, 0, 0};
    sws_scale(w.sws, src, srcStride, 0, settings.height, w.frame->data, w.frame->linesize);
    // The pts counts frames, matching the video time base of 1/fps.
    w.frame->pts = i;
    if (!w.Encode(w.video, w.videoStream, w.frame)) return "video encoding failed";

    // The sound keeps up with the pictures written so far.
    const int64_t soundUntil = int64_t(i + 1) * kRate / settings.fps;
    // Audio goes out in whole encoder frames, so samplesDone can pass soundUntil; at 30 fps with
    // 1152-sample frames, frame 0 wants 1470 samples and gets 2304.
    while (w.audio != nullptr && samplesDone < std::min(soundUntil, totalSamples)) {
      const int n = w.audio->frame_size;
      av_frame_unref(w.frame);
      w.frame->format = AV_SAMPLE_FMT_S16;
      w.frame->sample_rate = kRate;
      w.frame->nb_samples = n;
      av_channel_layout_copy(&w.frame->ch_layout, &w.audio->ch_layout);
      if (av_frame_get_buffer(w.frame, 0) < 0) return "out of memory";
      auto* s = reinterpret_cast<int16_t*>(w.frame->data[0]);
      const int channels = w.audio->ch_layout.nb_channels;
      for (int k = 0; k < n; ++k) {
        const double t = double(samplesDone + k) / kRate;
        // Samples past totalSamples pad the last audio frame with silence.
        const int16_t v = samplesDone + k < totalSamples
                              ? int16_t(settings.toneLevel * std::sin(2 * M_PI * settings.toneHz * t))
                              : 0;
        for (int c = 0; c < channels; ++c) s[k * channels + c] = v;
      }
      // The audio pts counts samples, matching the 1/44100 time base.
      w.frame->pts = samplesDone;
      samplesDone += n;
      if (!w.Encode(w.audio, w.audioStream, w.frame)) return "audio encoding failed";
    }
  }
  // Both encoders are flushed before the trailer so no delayed packets are lost.
  if (!w.Encode(w.video, w.videoStream, nullptr)) return "video encoding failed";
  if (w.audio != nullptr && !w.Encode(w.audio, w.audioStream, nullptr)) return "audio encoding failed";
  if (av_write_trailer(w.format) < 0) return "cannot finish the file";
  return {};
}

}  // namespace velka
