// The bundled demo games play to their end headless, and every run of the
// same game with the same input gives the same frames and the same sound.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/png_file.h"
#include "tests/support/headless.h"

namespace velka::test {
namespace {

namespace fs = std::filesystem;

fs::path DemoGame(const std::string& name) { return fs::path(VELKA_BINARY_DIR) / "games" / name; }

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(DemoGame, BothDemosPlayToTheirEndWithoutAnError) {
  for (auto [program, game] : {std::pair{"velka2", "velka2-demo"}, {"velkasys", "velkasys-demo"}}) {
    ASSERT_TRUE(fs::exists(DemoGame(game) / "SNR")) << game << " was not built";
    RunResult r = RunHeadless(program, DemoGame(game), {"--max-ms", "120000"});
    EXPECT_EQ(r.exitCode, 0) << program << "\n" << r.out << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
}

TEST(DemoGame, RunsAreDeterministic) {
  TempDir out;
  std::string runs[2][4];
  for (int run = 0; run < 2; ++run) {
    std::vector<std::string> args = {"--audio-out", (out.path() / "mix.wav").string()};
    const char* times[] = {"900", "2600", "7000"};
    for (int i = 0; i < 3; ++i) {
      args.push_back("--shot");
      args.push_back(std::string(times[i]) + ":" +
                     (out.path() / ("f" + std::to_string(i) + ".png")).string());
    }
    RunResult r = RunHeadless("velka2", DemoGame("velka2-demo"), args);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    for (int i = 0; i < 3; ++i) runs[run][i] = ReadAll(out.path() / ("f" + std::to_string(i) + ".png"));
    runs[run][3] = ReadAll(out.path() / "mix.wav");
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(runs[0][i].empty()) << i;
    EXPECT_TRUE(runs[0][i] == runs[1][i]) << "output " << i << " differs between two runs";
  }
  // The scene is on screen at 2.6 s: the dusk sky at the top, the navy message
  // window at the bottom, white text on it.
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(platform::ReadPng((out.path() / "f1.png").string(), px, w, h));
  ASSERT_EQ(w, 800);
  auto channel = [&](int x, int y, int shift) {
    return (px[static_cast<size_t>(y) * 800 + x] >> shift) & 0xFF;
  };
  EXPECT_GT(channel(100, 10, 0), channel(100, 10, 16));        // sky: more blue than red
  EXPECT_GT(channel(300, 540, 0), 2 * channel(300, 540, 16));  // window: deep blue
  bool whiteText = false;
  for (int y = 430; y < 470 && !whiteText; ++y)
    for (int x = 40; x < 400; ++x)
      if (channel(x, y, 16) > 240 && channel(x, y, 8) > 240 && channel(x, y, 0) > 240) whiteText = true;
  EXPECT_TRUE(whiteText) << "no text in the message window";
  // The mix is not silent: the theme plays from the start.
  const std::string& wav = runs[0][3];
  ASSERT_GT(wav.size(), 44u + 44100u * 4);
  int peak = 0;
  for (size_t i = 44; i + 1 < wav.size(); i += 2)
    peak = std::max(peak, std::abs(static_cast<int16_t>(static_cast<uint8_t>(wav[i]) |
                                                        (static_cast<uint8_t>(wav[i + 1]) << 8))));
  EXPECT_GT(peak, 1000);
}

}  // namespace
}  // namespace velka::test
