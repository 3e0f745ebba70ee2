// Movie playback cost: an 800 x 600 MPEG-1 movie decoded by the player's
// threads and every frame copied into a layer by the renderer, against FFmpeg
// decoding the same file and converting each frame to the same pixel format
// alone: 32-bit BGRA (the 32-bit texel layout, what the player decodes to for
// 32-bit textures) and 24-bit BGR (what it decodes to for 16-bit textures, and
// what it decoded to before it took 32-bit rows). Both are opened once and play
// the file from its start in every iteration, one decoding thread each.
// Process CPU time (every thread), per frame, over five repetitions of each
// side in a shuffled order. The processors of a machine need not be equally
// fast (on the 2-core machine here, pinned runs of FFmpeg alone take about a
// fifth longer on one than on the other): the player spreads its threads over
// them, so FFmpeg alone plays each pass on the next processor in turn and is
// timed on the average one. Prints the ratios (goal at most
// 1.2 for the 32-bit path) and the player's milliseconds a frame (goal at most 2).
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "bench/ratio_reporter.h"
#include "engine/graphics/display.h"
#include "engine/graphics/window_manager.h"
#include "engine/image/image.h"
#include "engine/movie/movie_decoder.h"
#include "engine/movie/movie_renderer.h"
#include "tools/movie_writer/movie_writer.h"

namespace velka {
namespace {

constexpr int kW = 800, kH = 600, kFrames = 50;

struct Fixture {
  std::string dir, file;
  Fixture() {
    char tmpl[] = "/tmp/velka-bench-movie-XXXXXX";
    dir = ::mkdtemp(tmpl);
    file = dir + "/BENCH.MPG";
    // Moving gradients and a moving block, so that frames differ like film.
    MovieWriterSettings settings;
    settings.width = kW;
    settings.height = kH;
    settings.frames = kFrames;
    settings.audio = false;
    settings.paint = [](int32_t i, uint8_t* bgr, int32_t stride) {
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          uint8_t* p = bgr + size_t(y) * size_t(stride) + size_t(x) * 3;
          const bool block = x > 100 + i * 8 && x < 300 + i * 8 && y > 200 && y < 400;
          p[0] = uint8_t(x / 4 + i * 3);
          p[1] = uint8_t(block ? 230 : y / 3);
          p[2] = uint8_t((x + y + i * 5) / 6);
        }
    };
    std::string why = WriteMpegMovie(file, settings);
    if (!why.empty()) std::fprintf(stderr, "cannot write the movie: %s\n", why.c_str());
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& Data() {
  static Fixture f;
  return f;
}

// The player's path: decoder threads, then each frame into the layer.
void PlayMovie(benchmark::State& state, MovieSubtype subtype) {
  CDisplay display;
  CImageTable images;
  CWindowManager windows;
  if (display.CreateDirect3D() != 0 || display.CreateDevice(true, true) != 0) {
    state.SkipWithError("no device");
    return;
  }
  windows.Bind(&display, &images);
  windows.Init(2);
  MovieDecoder decoder;
  if (!decoder.Open(Data().file).empty()) {
    state.SkipWithError("cannot open");
    return;
  }
  MovieRenderer renderer(windows);
  renderer.SetTarget(1, Rect{});
  MovieMediaType type;
  type.width = decoder.width();
  type.height = -decoder.height();
  type.subtype = subtype;
  if (renderer.CheckMediaType(&type) != 0 || renderer.SetMediaType(&type) != 0) {
    state.SkipWithError("format refused");
    return;
  }
  decoder.Start(true, subtype == MovieSubtype::kRgb32 ? MovieFrameFormat::kArgb32 : MovieFrameFormat::kBgr24);
  int frames = 0;
  // Each iteration plays the movie from its start, as a loop does.
  for (auto _ : state) {
    for (int64_t ms = 0; !decoder.VideoFinished(); ms += 40) {
      if (auto f = decoder.TakeVideo(ms)) {
        if (f->picture) {
          renderer.DoRenderRows(
              [&](uint8_t* rows, int32_t pitch) { decoder.ConvertPicture(*f, rows, pitch); });
        } else {
          MovieSample s{f->pixels.data(), f->pixels.size()};
          renderer.DoRenderSample(&s);
        }
        decoder.Recycle(std::move(*f));
        ++frames;
      }
    }
    decoder.Rewind();
  }
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}

// Moves the calling thread from processor to processor of those the process
// may use, one per call to Next, and back to all of them when it goes.
class ProcessorRotation {
 public:
  ProcessorRotation() {
    pthread_getaffinity_np(pthread_self(), sizeof all_, &all_);
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &all_)) cpus_.push_back(c);
  }
  ~ProcessorRotation() { pthread_setaffinity_np(pthread_self(), sizeof all_, &all_); }
  void Next() {
    if (cpus_.size() < 2) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpus_[next_++ % cpus_.size()], &one);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
  }

 private:
  cpu_set_t all_;
  std::vector<int> cpus_;
  size_t next_ = 0;
};

// FFmpeg alone: demux, decode, convert to `format`.
void DecodeConvert(benchmark::State& state, AVPixelFormat format) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, Data().file.c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(fmt, nullptr) < 0) {
    state.SkipWithError("cannot open");
    return;
  }
  const int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* codec = avcodec_find_decoder(fmt->streams[vs]->codecpar->codec_id);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(ctx, fmt->streams[vs]->codecpar);
  ctx->thread_count = 1;
  avcodec_open2(ctx, codec, nullptr);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* sws = nullptr;
  const int stride = format == AV_PIX_FMT_BGRA ? Raw32Stride(kW) : Raw24Stride(kW);
  std::vector<uint8_t> out(size_t(stride) * kH);
  int frames = 0;
  auto drain = [&] {
    while (avcodec_receive_frame(ctx, frame) == 0) {
      sws = sws_getCachedContext(sws, kW, kH, AVPixelFormat(frame->format), kW, kH, format, SWS_BILINEAR,
                                 nullptr, nullptr, nullptr);
      uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
      int ds[4] = {stride, 0, 0, 0};
      sws_scale(sws, frame->data, frame->linesize, 0, kH, dst, ds);
      benchmark::DoNotOptimize(out.data());
      ++frames;
    }
  };
  ProcessorRotation rotation;
  // Each iteration decodes the file from its start, on the next processor.
  for (auto _ : state) {
    rotation.Next();
    while (av_read_frame(fmt, pkt) >= 0) {
      if (pkt->stream_index == vs && avcodec_send_packet(ctx, pkt) >= 0) drain();
      av_packet_unref(pkt);
    }
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_seek_frame(fmt, -1, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE);
    avcodec_flush_buffers(ctx);
  }
  sws_freeContext(sws);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  avformat_close_input(&fmt);
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}

void BM_MoviePlayer(benchmark::State& state) { PlayMovie(state, MovieSubtype::kRgb32); }
void BM_FfmpegDecodeConvert(benchmark::State& state) { DecodeConvert(state, AV_PIX_FMT_BGRA); }
void BM_MoviePlayer24(benchmark::State& state) { PlayMovie(state, MovieSubtype::kRgb24); }
void BM_FfmpegDecodeConvert24(benchmark::State& state) { DecodeConvert(state, AV_PIX_FMT_BGR24); }

BENCHMARK(BM_MoviePlayer)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(0.5);
BENCHMARK(BM_FfmpegDecodeConvert)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(0.5);
BENCHMARK(BM_MoviePlayer24)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(0.5);
BENCHMARK(BM_FfmpegDecodeConvert24)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(0.5);

}  // namespace
}  // namespace velka

int main(int argc, char** argv) {
  // Five repetitions of each side, run in a shuffled order, so that the
  // player and FFmpeg alone share whatever else the machine does (flags given
  // on the command line come later and win).
  std::vector<char*> args(argv, argv + argc);
  char repetitions[] = "--benchmark_repetitions=5";
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, {repetitions, interleave});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  velka::Data();
  velka::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("BM_MoviePlayer", "BM_FfmpegDecodeConvert",
                      "movie player / FFmpeg decode + convert, 32-bit, 800 x 600:", 1.2);
  reporter.PrintRatio("BM_MoviePlayer24", "BM_FfmpegDecodeConvert24",
                      "movie player / FFmpeg decode + convert, 24-bit, 800 x 600:");
  reporter.PrintRatio("BM_MoviePlayer", "BM_FfmpegDecodeConvert24",
                      "movie player 32-bit / FFmpeg to 24-bit:");
  if (double t = reporter.Time("BM_MoviePlayer"); t > 0)
    std::printf("%-58s %.3f (goal <= 2.00)\n", "movie player, ms a frame:", t * 1000.0 / velka::kFrames);
  return 0;
}
