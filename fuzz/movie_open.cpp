// Fuzzes opening and decoding a movie file: any bytes must give a clean
// refusal or a movie whose frames and samples can all be taken and which
// closes cleanly (the decoder threads joined).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/movie/movie_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char path[] = "/tmp/velka-fuzz-movie-XXXXXX";
  int fd = ::mkstemp(path);
  if (fd < 0) return 0;
  if (::write(fd, data, size) != ssize_t(size)) {
    ::close(fd);
    ::unlink(path);
    return 0;
  }
  ::close(fd);
  {
    velka::MovieDecoder d;
    if (d.Open(path).empty()) {
      if (d.width() <= 0 || d.height() <= 0) std::abort();
      d.Start(true);
      std::vector<int16_t> samples(4096 * 2);
      // A bounded number of steps: a movie may be long, the input is not.
      for (int64_t ms = 0; ms < 20000 && !(d.VideoFinished() && d.AudioFinished()); ms += 40) {
        if (auto f = d.TakeVideo(ms)) {
          if (f->pixels.size() != size_t(velka::Raw24Stride(d.width())) * size_t(d.height())) std::abort();
        }
        d.TakeAudio(samples.data(), 1764);
      }
    }
  }
  ::unlink(path);
  return 0;
}
