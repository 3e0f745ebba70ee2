/*
 * Reads and writes Debug Adapter Protocol frames: header lines ended by an empty line, then
 * exactly Content-Length body bytes. The reader keeps unread input in buf_ from pos_ on; Fill
 * refills, ReadLine and Take consume, and Next builds one frame. The writer sends each frame whole
 * under a mutex.
 */
#include "engine/debug/dap_framing.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace velka {

bool DapReader::Fill() {
  // Consumed bytes are dropped first, so buf_ holds only unread input plus the new chunk.
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  char chunk[8192];
  for (;;) {
    ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n > 0) {
      buf_.append(chunk, static_cast<size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    // End of input (zero bytes) or any error other than EINTR stops reading.
    return false;
  }
}

bool DapReader::ReadLine(std::string& line, bool& tooLong) {
  line.clear();
  tooLong = false;
  for (;;) {
    size_t nl = buf_.find('\n', pos_);
    size_t end = nl == std::string::npos ? buf_.size() : nl;
    // A line longer than kMaxHeaderLine is kept cut to that length and flagged, but consumed up to
    // its newline, so reading stays in step.
    size_t room = kMaxHeaderLine - std::min(line.size(), kMaxHeaderLine);
    size_t keep = std::min(end - pos_, room);
    line.append(buf_, pos_, keep);
    if (end - pos_ > room) tooLong = true;
    if (nl != std::string::npos) {
      pos_ = nl + 1;
      // Accepts both CRLF and bare LF endings.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    pos_ = buf_.size();
    if (!Fill()) return false;
  }
}

bool DapReader::Take(size_t n, std::string* out) {
  if (out) out->clear();
  while (n > 0) {
    if (pos_ >= buf_.size() && !Fill()) return false;
    size_t k = std::min(n, buf_.size() - pos_);
    if (out) out->append(buf_, pos_, k);
    pos_ += k;
    n -= k;
  }
  return true;
}

DapReader::Result DapReader::Next(std::string& body, std::string& error) {
  std::string line;
  bool tooLong = false;
  bool bad = false;
  bool haveLength = false;
  unsigned long long length = 0;
  // Blank lines between frames are passed over.
  do {
    if (!ReadLine(line, tooLong)) return Result::kEnd;
  } while (line.empty() && !tooLong);
  for (;;) {
    if (tooLong) {
      bad = true;
      error = "a header line is longer than " + std::to_string(kMaxHeaderLine) + " bytes";
    } else if (line.empty()) {
      break;
    } else if (strncasecmp(line.c_str(), "Content-Length:", 15) == 0) {
      const char* v = line.c_str() + 15;
      while (*v == ' ' || *v == '\t') ++v;
      char* end = nullptr;
      errno = 0;
      const unsigned long long n = std::strtoull(v, &end, 10);
      // A leading digit is required, so "-5" or "+5", which strtoull accepts, fail, as do trailing
      // text and overflow; a later Content-Length overrides an earlier one.
      if (*v >= '0' && *v <= '9' && *end == 0 && errno == 0) {
        length = n;
        haveLength = true;
      } else {
        bad = true;
        error = "bad Content-Length \"" + line.substr(15) + "\"";
      }
    }
    if (!ReadLine(line, tooLong)) return Result::kEnd;
  }
  // A bad header block with a good length still has its body: passed over
  // with it, the next frame is read in step.
  if (bad) return !haveLength || Take(static_cast<size_t>(length), nullptr) ? Result::kBad : Result::kEnd;
  if (!haveLength) {
    error = "a message without Content-Length";
    return Result::kBad;
  }
  if (length > kMaxBody) {
    error =
        "a message of " + std::to_string(length) + " bytes is over the limit of " + std::to_string(kMaxBody);
    // The oversized body is read and discarded to keep the stream aligned; only a short read ends
    // the session.
    return Take(static_cast<size_t>(length), nullptr) ? Result::kBad : Result::kEnd;
  }
  return Take(static_cast<size_t>(length), &body) ? Result::kMessage : Result::kEnd;
}

std::string FrameDapMessage(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

void DapWriter::Write(const std::string& body) {
  const std::string frame = FrameDapMessage(body);
  std::lock_guard lock(m_);
  size_t done = 0;
  while (done < frame.size()) {
    ssize_t n = ::write(fd_, frame.data() + done, frame.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the client has gone; the session ends at its end of input
    done += static_cast<size_t>(n);
  }
}

}  // namespace velka
