#pragma once
// The framing of Debug Adapter Protocol messages: a header block of
// "Name: value" lines ending in an empty line, of which Content-Length counts
// the bytes of the JSON body that follows.
#include <cstddef>
#include <mutex>
#include <string>

namespace velka {

// Reads framed messages from a file descriptor. A frame that cannot be used
// (no or a bad length, a body over the limit, an endless header line) is
// reported and passed over, so the next frame is read in step.
class DapReader {
 public:
  static constexpr size_t kMaxBody = 4u << 20;
  static constexpr size_t kMaxHeaderLine = 1024;
  enum class Result { kMessage, kBad, kEnd };

  explicit DapReader(int fd) : fd_(fd) {}
  // The next message's body, or kBad with `error`, or kEnd at the end of input.
  Result Next(std::string& body, std::string& error);

 private:
  // Makes at least one more byte available; false at the end of input.
  bool Fill();
  // One header line without its line end; `tooLong` when it was cut.
  bool ReadLine(std::string& line, bool& tooLong);
  // Takes `n` bytes into `out` (or drops them, with out null).
  bool Take(size_t n, std::string* out);

  int fd_;
  std::string buf_;
  size_t pos_ = 0;
};

// Writes framed messages to a file descriptor, one whole message at a time
// from any thread.
class DapWriter {
 public:
  explicit DapWriter(int fd) : fd_(fd) {}
  void Write(const std::string& body);

 private:
  std::mutex m_;
  int fd_;
};

std::string FrameDapMessage(const std::string& body);

}  // namespace velka
