// Word wrapping as a player sees it: a Latin sentence longer than a line,
// played by both programs with and without --word-wrap. The words are read
// back from the frame (runs of ink on each line of the message area): with
// the option every word is whole, in order; without it the line ends inside a
// word, as it always did. The text hook prints the sentence unchanged.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/png_file.h"
#include "tests/support/headless.h"
#include "tests/support/scenario.h"

namespace velka::test {
namespace {

constexpr uint32_t kBackground = 0x000040;
constexpr int kLeft = 100, kRight = 700, kTop = 400, kLineHeight = 30, kLines = 4;

// Words of "m" of these lengths, one space apart: 96 characters, where a line
// holds 49 of the font's 12-pixel half-width characters; the 49th falls
// inside the eighth word.
const std::vector<int> kWords = {3, 5, 7, 4, 6, 8, 2, 9, 5, 3, 7, 6, 4, 8, 5};

std::string Sentence() {
  std::string s;
  for (int n : kWords) s += (s.empty() ? "" : " ") + std::string(size_t(n), 'm');
  return s;
}

// The length of every run of ink on each line of the message area, line by
// line: runs more than 5 columns apart are separate words, and a word of n
// characters is about 12 n pixels wide.
std::vector<std::vector<int>> WordsOnLines(const std::string& png) {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  EXPECT_TRUE(platform::ReadPng(png, px, w, h) && w == 800 && h == 600);
  std::vector<std::vector<int>> lines;
  for (int line = 0; line < kLines && !px.empty(); ++line) {
    std::vector<int> words;
    int start = -1, last = -1;
    for (int x = kLeft; x < kRight; ++x) {
      bool ink = false;
      for (int y = kTop + line * kLineHeight; y < kTop + (line + 1) * kLineHeight; ++y)
        ink |= (px[size_t(y) * 800 + size_t(x)] & 0xFFFFFF) != kBackground;
      if (ink) {
        if (start < 0) start = x;
        last = x;
      } else if (start >= 0 && x - last > 5) {
        words.push_back((last - start + 1 + 6) / 12);
        start = -1;
      }
    }
    if (start >= 0) words.push_back((last - start + 1 + 6) / 12);
    if (!words.empty()) lines.push_back(words);
  }
  return lines;
}

std::vector<int> Joined(const std::vector<std::vector<int>>& lines) {
  std::vector<int> all;
  for (const auto& l : lines) all.insert(all.end(), l.begin(), l.end());
  return all;
}

class HeadlessWordWrap : public ::testing::TestWithParam<const char*> {};

TEST_P(HeadlessWordWrap, NoWordOfALongLineIsBrokenWithTheOption) {
  GameFolder game;
  game.AddTextLists();
  game.AddScript("START.SNR", R"(
    layer.count 1
    layer.create 0, 800, 600
    layer.bgcolor 0, 255, 0, 0, 64
    layer.clear 0
    layer.visible 0, 1
    font 0, "ＭＳ ゴシック", 24, 0, 0, 0, 0
    msg.text 0, 100, 400, 700, 520, 30
    msg.font 0, 255, 255, 255, 255, 255, 0, 0, 0
    msg.speed 0
    msg 1 { ")" + Sentence() + R"(" wait }
    end
  )");
  std::ofstream(game.path() / "input.txt") << "0 move 400 300\n2000 down left\n2050 up left\n";
  const std::string shot = (game.path() / "shot.png").string();
  for (bool wrap : {false, true}) {
    SCOPED_TRACE(wrap ? "--word-wrap" : "without the option");
    std::vector<std::string> args = {"--input",     "input.txt", "--max-ms",    "5000",
                                     "--text-hook", "--shot",    "1000:" + shot};
    if (wrap) args.push_back("--word-wrap");
    RunResult r = RunHeadless(GetParam(), game.path(), args);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, Sentence() + "\n");
    std::vector<std::vector<int>> lines = WordsOnLines(shot);
    ASSERT_EQ(lines.size(), wrap ? 3u : 2u);
    if (wrap) {
      EXPECT_EQ(Joined(lines), kWords) << "every word whole, in order";
      EXPECT_EQ(lines[0].size(), 7u) << "the eighth word starts the second line";
    } else {
      std::vector<int> split = kWords;
      split[7] = 7;  // 7 characters of the eighth word end the first line
      split.insert(split.begin() + 8, 2);
      EXPECT_EQ(Joined(lines), split);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, HeadlessWordWrap, ::testing::Values("velka2", "velkasys"));

}  // namespace
}  // namespace velka::test
