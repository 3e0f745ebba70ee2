#include "engine/movie/ffmpeg_library.h"

#include <dlfcn.h>
#include <libswresample/version.h>
#include <libswscale/version.h>

namespace velka {
namespace {

// The shared object of each library, by the major version of its headers.
#define VELKA_SONAME(lib, LIB) "lib" #lib ".so." AV_STRINGIFY(LIB##_VERSION_MAJOR)
struct Library {
  const char* soname;
  void* handle = nullptr;
};
struct Libraries {
  Library avutil{VELKA_SONAME(avutil, LIBAVUTIL)};
  Library swresample{VELKA_SONAME(swresample, LIBSWRESAMPLE)};
  Library swscale{VELKA_SONAME(swscale, LIBSWSCALE)};
  Library avcodec{VELKA_SONAME(avcodec, LIBAVCODEC)};
  Library avformat{VELKA_SONAME(avformat, LIBAVFORMAT)};
};
#undef VELKA_SONAME

FfmpegApi api;

// The libraries stay loaded for the life of the process: decoders may run on
// other threads until the program ends, and unloading gains nothing.
std::string Load() {
  Libraries libs;
  for (Library* l : {&libs.avutil, &libs.swresample, &libs.swscale, &libs.avcodec, &libs.avformat}) {
    l->handle = dlopen(l->soname, RTLD_NOW | RTLD_LOCAL);
    if (l->handle == nullptr) return std::string("cannot load ") + l->soname + ": " + dlerror();
  }
  FfmpegApi loaded;
#define VELKA_FFMPEG_LOOKUP(library, name)                                              \
  loaded.name = reinterpret_cast<decltype(&::name)>(dlsym(libs.library.handle, #name)); \
  if (loaded.name == nullptr) return "cannot find " #name " in " + std::string(libs.library.soname);
  VELKA_FFMPEG_FUNCTIONS(VELKA_FFMPEG_LOOKUP)
#undef VELKA_FFMPEG_LOOKUP
  api = loaded;
  return {};
}

}  // namespace

std::string LoadFfmpeg() {
  static const std::string error = Load();
  return error;
}

const FfmpegApi& Ffmpeg() { return api; }

}  // namespace velka
