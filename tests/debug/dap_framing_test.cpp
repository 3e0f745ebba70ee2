// The protocol's framing read from a pipe: good frames come through whole,
// and every bad frame is reported and passed over with the stream kept in
// step for the frame after it.
#include "engine/debug/dap_framing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace velka {
namespace {

// What the reader makes of `input`: each body, "bad: ERROR" or "end".
std::vector<std::string> ReadAllFrames(const std::string& input) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  std::thread writer([&] {
    size_t done = 0;
    while (done < input.size()) {
      ssize_t n = write(fds[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fds[1]);
  });
  DapReader reader(fds[0]);
  std::vector<std::string> out;
  for (;;) {
    std::string body, error;
    DapReader::Result r = reader.Next(body, error);
    if (r == DapReader::Result::kEnd) break;
    out.push_back(r == DapReader::Result::kMessage ? body : "bad: " + error);
  }
  writer.join();
  close(fds[0]);
  return out;
}

TEST(DapFraming, BadFramesAreReportedAndTheNextFrameStillComes) {
  const std::string good = FrameDapMessage("{\"a\":1}");
  struct Case {
    std::string input;
    std::string first;  // what the bad frame reads as; the good frame follows
  } cases[] = {
      {"Content-Length: 2\r\n\r\n{}", "{}"},
      {"content-length:2\nX-Other: y\n\n{}", "{}"},  // any case, bare line feeds, other headers
      {"X-Other: y\r\n\r\n", "bad: a message without Content-Length"},
      {"Content-Length: 12x\r\n\r\n", "bad: bad Content-Length \" 12x\""},
      {"Content-Length: -1\r\n\r\n", "bad: bad Content-Length \" -1\""},
      {"X: " + std::string(5000, 'y') + "\r\nContent-Length: 2\r\n\r\n{}",
       "bad: a header line is longer than 1024 bytes"},
      {"Content-Length: " + std::to_string(DapReader::kMaxBody + 1) + "\r\n\r\n" +
           std::string(DapReader::kMaxBody + 1, 'x'),
       "bad: a message of " + std::to_string(DapReader::kMaxBody + 1) + " bytes is over the limit of " +
           std::to_string(DapReader::kMaxBody)},
  };
  for (const Case& c : cases) {
    std::vector<std::string> frames = ReadAllFrames(c.input + good);
    ASSERT_EQ(frames.size(), 2u) << c.first;
    EXPECT_EQ(frames[0], c.first);
    EXPECT_EQ(frames[1], "{\"a\":1}") << c.first;
  }
}

TEST(DapFraming, InputEndingInsideAFrameEndsTheReading) {
  EXPECT_TRUE(ReadAllFrames("").empty());
  EXPECT_TRUE(ReadAllFrames("Content-Length: 10\r\n\r\n{\"a\"").empty());
  EXPECT_TRUE(ReadAllFrames("Content-Len").empty());
}

}  // namespace
}  // namespace velka
