#pragma once
// FFmpeg, loaded when the first movie is opened. Its libraries pull in well
// over a hundred shared objects, which would cost every start of the program
// tens of milliseconds in the dynamic loader, also for the games and runs that
// never play a movie. So the programs do not link them: the movie decoder calls
// FFmpeg through a table of the functions it uses, filled by dlopen and dlsym
// from the libraries of the major versions it was compiled against.
//
// `ff::NAME(...)` calls FFmpeg's NAME. LoadFfmpeg() must have succeeded first.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace velka {

// Every FFmpeg function the decoder calls, with the library it comes from.
#define VELKA_FFMPEG_FUNCTIONS(X)           \
  X(avutil, av_dict_free)                   \
  X(avutil, av_dict_set)                    \
  X(avutil, av_frame_alloc)                 \
  X(avutil, av_frame_free)                  \
  X(avutil, av_frame_move_ref)              \
  X(avutil, av_frame_unref)                 \
  X(avutil, av_rescale)                     \
  X(avutil, av_rescale_q)                   \
  X(avutil, av_strerror)                    \
  X(avcodec, av_packet_alloc)               \
  X(avcodec, av_packet_free)                \
  X(avcodec, av_packet_move_ref)            \
  X(avcodec, av_packet_unref)               \
  X(avcodec, avcodec_alloc_context3)        \
  X(avcodec, avcodec_find_decoder)          \
  X(avcodec, avcodec_flush_buffers)         \
  X(avcodec, avcodec_free_context)          \
  X(avcodec, avcodec_open2)                 \
  X(avcodec, avcodec_parameters_to_context) \
  X(avcodec, avcodec_receive_frame)         \
  X(avcodec, avcodec_send_packet)           \
  X(avformat, av_find_input_format)         \
  X(avformat, av_read_frame)                \
  X(avformat, av_seek_frame)                \
  X(avformat, avformat_close_input)         \
  X(avformat, avformat_find_stream_info)    \
  X(avformat, avformat_open_input)          \
  X(swresample, swr_alloc_set_opts2)        \
  X(swresample, swr_convert)                \
  X(swresample, swr_free)                   \
  X(swresample, swr_get_out_samples)        \
  X(swresample, swr_init)                   \
  X(swresample, swr_set_matrix)             \
  X(swscale, sws_freeContext)               \
  X(swscale, sws_getCachedContext)          \
  X(swscale, sws_scale)

struct FfmpegApi {
#define VELKA_FFMPEG_MEMBER(library, name) decltype(&::name) name = nullptr;
  VELKA_FFMPEG_FUNCTIONS(VELKA_FFMPEG_MEMBER)
#undef VELKA_FFMPEG_MEMBER
};

// Loads the libraries once (later calls return the first call's result):
// empty when every function was found, else why not.
std::string LoadFfmpeg();
// The table; filled once LoadFfmpeg() returned empty.
const FfmpegApi& Ffmpeg();

namespace ff {
#define VELKA_FFMPEG_FORWARD(library, name) \
  template <typename... Args>               \
  inline auto name(Args... args) {          \
    return Ffmpeg().name(args...);          \
  }
VELKA_FFMPEG_FUNCTIONS(VELKA_FFMPEG_FORWARD)
#undef VELKA_FFMPEG_FORWARD
}  // namespace ff

}  // namespace velka
