// A message scenario played through the headless runner as a player sees it:
// two messages with faces, a voice, a format tag and a page break, advanced by
// clicks; frames compared at chosen times, the voice found in (and cut from)
// the WAV mix, and the same run with --text-hook printing the messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/audio/member_reader.h"
#include "engine/audio/ogg_encoder.h"
#include "engine/audio/wave.h"
#include "engine/core/sjis.h"
#include "engine/image/ggp_writer.h"
#include "platform/png_file.h"
#include "tests/support/headless.h"
#include "tests/support/scenario.h"

namespace velka::test {
namespace {

constexpr uint32_t kBackground = 0x000040;
constexpr uint32_t kFaceColours[2] = {0xC02020, 0x20C020};
constexpr uint32_t kIconColour = 0x2020C0;
constexpr Rect kFace{10, 400, 74, 464}, kIcon{720, 540, 736, 556};
constexpr Rect kLine1{100, 400, 700, 430}, kLine2{100, 430, 700, 460};

// The window, faces and icon every scenario here starts with.
const char* kSetup = R"(
  var.count 10
  set 3, 42
  img.count 1
  img.load 0, "FACES"
  layer.count 1
  layer.create 0, 800, 600
  layer.bgcolor 0, 255, 0, 0, 64
  layer.clear 0
  layer.visible 0, 1
  font 0, "ＭＳ ゴシック", 24, 0, 0, 0, 0
  msg.text 0, 100, 400, 700, 460, 30
  msg.face 0, 10, 400, 74, 464, 0, 2
  msg.facecell 0, 0, 0
  msg.facecell 1, 64, 0
  msg.icon 0, 720, 540, 736, 556, 0, 1
  msg.iconcell 0, 128, 0
  msg.font 0, 255, 255, 255, 255, 255, 0, 0, 0
)";

const std::string kScenario = std::string(kSetup) + R"(
  msg 1 { face 0 voice "V001" "Hello" wait }
  msg 2 { clear face 1 "Count $%03d@3" nl "two" nl clear "three" wait }
  end
)";

struct Frame {
  std::vector<uint32_t> px;
  uint32_t At(int x, int y) const { return px[size_t(y) * 800 + size_t(x)] & 0xFFFFFF; }
  int CountNot(const Rect& r, uint32_t colour) const {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += At(x, y) != colour;
    return n;
  }
};

class HeadlessMessage : public ::testing::Test {
 protected:
  void SetUp() override {
    game_.AddTextLists();
    std::vector<uint8_t> faces(192 * 64 * 4);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 192; ++x) {
        uint32_t c = 0xFF000000u | (x < 128 ? kFaceColours[x / 64] : kIconColour);
        for (int k = 0; k < 4; ++k) faces[size_t((y * 192 + x) * 4 + k)] = uint8_t(c >> (8 * k));
      }
    game_.AddFile("GRP", "FACES.GGP", ggp::MakeGgp(faces.data(), 192, 64, GT_ARGB));
    std::vector<int16_t> tone(44100 * 3);
    for (size_t i = 0; i < tone.size(); ++i)
      tone[i] = int16_t(10000 * std::sin(2 * M_PI * 300 * double(i) / 44100));
    game_.AddFile("VOICE", "V001.OGG", EncodeOggVorbis(tone, 1, 44100));
    game_.AddScript("START.SNR", kScenario);
    std::ofstream(game_.path() / "input.txt")
        << "0 move 400 300\n1500 down left\n1550 up left\n"
           "3000 down left\n3050 up left\n4500 down left\n4550 up left\n";
  }
  std::string Shot(int i) const { return (game_.path() / ("shot" + std::to_string(i) + ".png")).string(); }
  Frame Load(int i) const {
    Frame f;
    int w = 0, h = 0;
    EXPECT_TRUE(platform::ReadPng(Shot(i), f.px, w, h) && w == 800 && h == 600) << i;
    return f;
  }
  GameFolder game_;
};

TEST_F(HeadlessMessage, FacesTextPageBreakAndVoiceFollowTheClicks) {
  RunResult r = RunHeadless("velka2", game_.path(),
                            {"--input", "input.txt", "--max-ms", "10000", "--audio-out", "mix.wav", "--shot",
                             "1000:" + Shot(0), "--shot", "2500:" + Shot(1), "--shot", "4000:" + Shot(2)});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  Frame waiting = Load(0), pageFull = Load(1), nextPage = Load(2);
  // The first message waits: face 0, "Hello" on line one, the icon.
  EXPECT_EQ(waiting.CountNot(kFace, kFaceColours[0]), 0);
  EXPECT_GT(waiting.CountNot(kLine1, kBackground), 20);
  EXPECT_EQ(waiting.CountNot(kLine2, kBackground), 0);
  EXPECT_EQ(waiting.CountNot(kIcon, kIconColour), 0);
  // The second fills two lines and waits at the page break, face 1.
  EXPECT_EQ(pageFull.CountNot(kFace, kFaceColours[1]), 0);
  EXPECT_GT(pageFull.CountNot(kLine1, kBackground), waiting.CountNot(kLine1, kBackground));
  EXPECT_GT(pageFull.CountNot(kLine2, kBackground), 20);
  // After the click the page is cleared and "three" typed on line one.
  EXPECT_GT(nextPage.CountNot(kLine1, kBackground), 20);
  EXPECT_EQ(nextPage.CountNot(kLine2, kBackground), 0);
  EXPECT_EQ(nextPage.CountNot(kIcon, kIconColour), 0);

  // The voice plays from the first message until the click cut it.
  std::ifstream in(game_.path() / "mix.wav", std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  MemoryMemberReader reader(file);
  WaveFormat f;
  uint32_t size = 0, offset = 0;
  ASSERT_TRUE(ParseWave(reader, f, size, offset));
  auto peak = [&](double from, double to) {
    int m = 0;
    for (size_t i = size_t(from * 44100) * 2; i < size_t(to * 44100) * 2 && offset + 2 * i + 1 < file.size();
         ++i)
      m = std::max(m, std::abs(int(int16_t(LoadLe16(&file[offset + 2 * i])))));
    return m;
  };
  EXPECT_GT(peak(0.3, 1.4), 2000);
  EXPECT_LT(peak(1.8, 2.8), 100);
}

TEST_F(HeadlessMessage, TextHookPrintsEachMessageInOrder) {
  RunResult r =
      RunHeadless("velka2", game_.path(), {"--input", "input.txt", "--max-ms", "10000", "--text-hook"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "Hello\nCount ０４２ two three\n");
}

// In auto mode a click wait outlasts its timer (1000 ms + 40 ms a character +
// 200 ms at the wait) while the three-second voice still plays.
TEST_F(HeadlessMessage, AutoModeWaitsForTheVoiceToEnd) {
  game_.AddScript("START.SNR", (std::string(kSetup) + R"(
    msg.setmode 0, 1
    msg 1 { face 0 voice "V001" "Hello" wait }
    msg 2 { clear face 1 "$C1「Next」" wait }
    end
  )"));
  RunResult r = RunHeadless("velka2", game_.path(),
                            {"--max-ms", "6000", "--text-hook", "--shot", "1000:" + Shot(0), "--shot",
                             "2500:" + Shot(1), "--shot", "4000:" + Shot(2)});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // The speaker's name comes from the name list through its tag.
  EXPECT_EQ(r.out, "Hello\nAlba「Next」\n");
  Frame early = Load(0), voicePlaying = Load(1), after = Load(2);
  EXPECT_EQ(voicePlaying.px, early.px) << "still waiting at the first message";
  EXPECT_EQ(after.CountNot(kFace, kFaceColours[1]), 0) << "the second message began once the voice ended";
}

// VelkaSys shows the same faces, text and page break (it has no tags), and its
// text hook prints the messages the same way.
TEST_F(HeadlessMessage, VelkaSysShowsFacesTextAndPrintsItsMessages) {
  game_.AddScript("START.SNR", (std::string(kSetup) + R"(
    msg 1 { face 0 voice "V001" "Hello" wait }
    msg 2 { clear face 1 "two" nl "three" wait }
    end
  )"));
  RunResult r = RunHeadless("velkasys", game_.path(),
                            {"--input", "input.txt", "--max-ms", "10000", "--text-hook", "--shot",
                             "1000:" + Shot(0), "--shot", "2500:" + Shot(1)});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "Hello\ntwo three\n");
  Frame waiting = Load(0), second = Load(1);
  EXPECT_EQ(waiting.CountNot(kFace, kFaceColours[0]), 0);
  EXPECT_GT(waiting.CountNot(kLine1, kBackground), 20);
  EXPECT_EQ(waiting.CountNot(kIcon, kIconColour), 0);
  EXPECT_EQ(second.CountNot(kFace, kFaceColours[1]), 0);
  EXPECT_GT(second.CountNot(kLine2, kBackground), 20);
}

}  // namespace
}  // namespace velka::test
