// CAnimation: the command program's timing, finishing, playing on after an
// end, programs that would never wait, loading errors and the save record.
#include "engine/image/animation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/byte_io.h"
#include "engine/core/error.h"
#include "tests/animation/gan_support.h"
#include "tests/support/scenario.h"

namespace velka {
namespace {

using gan::Command;
using test::SolidGan;

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;

// A player over decoded bytes whose draws are recorded as frame colours
// (0 for black, -1 for nothing drawn yet).
struct Player {
  explicit Player(const std::vector<uint8_t>& file, CArchive* archive = nullptr,
                  IErrorReporter* reporter = nullptr)
      : anim(AnimationSource{archive, reporter, nullptr, [this](int32_t w, const CImage* f) {
                               windows.push_back(w);
                               colours.push_back(
                                   f == nullptr ? 0
                                                : reinterpret_cast<const uint32_t*>(f->pixels)[0] & 0xFFFFFF);
                             }}) {
    if (!file.empty()) {
      EXPECT_EQ(anim.LoadFromBytes(file, "TEST.GAN"), 0);
    }
  }
  uint32_t Last() const { return colours.empty() ? 0xFFFFFFFFu : colours.back(); }
  std::vector<int32_t> windows;
  std::vector<uint32_t> colours;
  CAnimation anim;
};

TEST(AnimationProgram, AlternatesThousandAndFiveHundredMillisecondsUntilFinished) {
  Player p(SolidGan({kRed, kBlue}, {{0, 0}, {1, 1}, {2, 24}, {1, 2}, {2, 12}, {5, 1}}));
  p.anim.Play(3);
  // Frame changes seen in steps of 50 ms over three cycles.
  std::vector<std::pair<uint32_t, uint32_t>> changes;
  for (uint32_t t = 0; t <= 4500; t += 50) {
    size_t before = p.colours.size();
    p.anim.Update(t == 0 ? 0 : 50);
    if (p.colours.size() != before) changes.push_back({t, p.Last()});
  }
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {0, kRed}, {1000, kBlue}, {1500, kRed}, {2500, kBlue}, {3000, kRed}, {4000, kBlue}, {4500, kRed}};
  EXPECT_EQ(changes, expected);
  EXPECT_EQ(p.windows.front(), 3);
  // Finishing: the next jump ends the animation with frame 2 left shown.
  p.anim.Update(1000);  // into frame 2
  EXPECT_EQ(p.Last(), kBlue);
  p.anim.scriptWait = true;
  p.anim.Control(2);
  p.anim.Update(499);
  EXPECT_TRUE(p.anim.IsPlaying());
  p.anim.Update(1);
  EXPECT_FALSE(p.anim.IsPlaying());
  EXPECT_FALSE(p.anim.scriptWait);
  EXPECT_EQ(p.Last(), kBlue);
  EXPECT_EQ(p.anim.commandIndex, 6);
}

TEST(AnimationProgram, OnlyTheFirstWaitReceivesTheElapsedTimeAndTheRestCarriesOver) {
  Player p(SolidGan({kRed, kBlue}, {{0, 0}, {2, 1}, {1, 1}, {2, 1}, {1, 2}, {2, 24}}));
  p.anim.Play(0);
  p.anim.Update(100);  // 100 - 41 = 59 passes the second wait too: 18 left
  EXPECT_EQ(p.colours, std::vector<uint32_t>{kBlue});
  EXPECT_EQ(p.anim.accumulated, 18u);
  EXPECT_EQ(p.anim.commandIndex, 5);
}

TEST(AnimationProgram, PlayingAfterAnEndRunsOnFromTheNextCommand) {
  Player p(SolidGan({kRed, kBlue}, {{0, 0}, {1, 1}, {0, 0}, {1, 2}, {0, 0}}));
  p.anim.Play(1);
  p.anim.Update(10);
  EXPECT_FALSE(p.anim.IsPlaying());
  EXPECT_EQ(p.Last(), kRed);
  p.anim.Play(-1);  // -1 keeps the window
  p.anim.Update(10);
  EXPECT_EQ(p.Last(), kBlue);
  EXPECT_EQ(p.windows, (std::vector<int32_t>{1, 1}));
}

TEST(AnimationProgram, LoopsWithoutWaitsEndTheUpdateAndBadArgumentsAreIgnored) {
  // Show 1, show an entry beyond the table, jump outside the table, jump back.
  Player p(SolidGan({kRed}, {{0, 0}, {1, 1}, {1, 500}, {5, 4000}, {5, -3}, {5, 1}}));
  p.anim.Play(0);
  p.anim.Update(16);  // returns although the program never waits
  EXPECT_TRUE(p.anim.IsPlaying());
  EXPECT_EQ(p.colours, std::vector<uint32_t>{kRed});
  p.anim.Control(2);
  p.anim.Update(16);
  EXPECT_FALSE(p.anim.IsPlaying());
}

TEST(AnimationProgram, BlackForNoFramePauseHoldsTimeAndControlCodes) {
  Player p(SolidGan({kRed}, {{0, 0}, {1, 1}, {2, 24}, {1, 0}, {2, 24}, {1, 7}, {2, 24}}));
  p.anim.Play(2);
  p.anim.Update(0);
  EXPECT_EQ(p.Last(), kRed);
  p.anim.Pause(true, false);
  p.anim.Update(5000);
  EXPECT_EQ(p.colours.size(), 1u);
  p.anim.Pause(false, true);  // the time so far is dropped
  p.anim.Update(999);
  EXPECT_EQ(p.colours.size(), 1u);
  p.anim.Update(1);
  EXPECT_EQ(p.Last(), 0u);  // show 0: black
  p.colours.clear();
  p.anim.Update(1000);
  EXPECT_TRUE(p.colours.empty());  // entry 7 is unused: frame 0 again, not drawn twice
  p.anim.Control(1);
  EXPECT_FALSE(p.anim.IsPlaying());
  EXPECT_TRUE(p.anim.loaded);
  p.anim.scriptWait = true;
  p.anim.Control(0);
  EXPECT_FALSE(p.anim.loaded);
  EXPECT_TRUE(p.anim.scriptWait);  // unloading keeps the script wait
  EXPECT_EQ(p.anim.window, -1);
  p.anim.Play(1);  // not loaded: nothing
  EXPECT_FALSE(p.anim.IsPlaying());
}

struct RecordingReporter : IErrorReporter {
  void ReportError(std::string_view, uint32_t code) override { codes.push_back(code); }
  void ReportErrorId(int, uint32_t code) override { codes.push_back(code); }
  void ReportNotImplemented() override {}
  std::vector<uint32_t> codes;
};

class AnimationArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.folder.AddFile("GRP", "TEST.GAN",
                       SolidGan({kRed, kBlue}, {{0, 0}, {1, 1}, {2, 24}, {1, 2}, {2, 24}}));
    std::vector<uint8_t> bad = SolidGan({kRed}, {});
    bad[0] = 'X';
    rig.folder.AddFile("GRP", "BAD.GAN", bad);
    // Shows red, then jumps to the last command, which is an end.
    rig.folder.AddFile("GRP", "LAST.GAN", SolidGan({kRed}, {{0, 0}, {1, 1}, {5, gan::kCommandCount - 1}}));
    rig.Start("NONE.SNR");  // opens the archives; there is no script to run
  }
  CArchive* Grp() { return &rig.engine.archives[kArchiveGrp]; }
  test::ScriptRig rig;
  RecordingReporter reporter;
};

TEST_F(AnimationArchive, LoadErrorsCarryTheirStage) {
  Player p({}, Grp(), &reporter);
  EXPECT_FALSE(p.anim.Load("MISSING.GAN"));
  EXPECT_FALSE(p.anim.Load("BAD.GAN"));
  EXPECT_FALSE(p.anim.loaded);
  EXPECT_TRUE(p.anim.Load("TEST.GAN"));
  EXPECT_EQ(p.anim.name, "TEST.GAN");
  EXPECT_EQ(reporter.codes, (std::vector<uint32_t>{0x00070001, 0x00070004}));
}

TEST_F(AnimationArchive, SaveRecordRoundTripsAndDrawsTheCurrentFrame) {
  Player p({}, Grp(), &reporter);
  std::vector<uint8_t> none;
  ByteWriter wn(none);
  p.anim.Serialize(wn);
  EXPECT_EQ(none, std::vector<uint8_t>(32, 0));

  ASSERT_TRUE(p.anim.Load("TEST.GAN"));
  p.anim.Play(4);
  p.anim.Update(1200);  // at the second wait, 200 ms in, frame 2
  p.anim.Control(2);
  std::vector<uint8_t> rec;
  ByteWriter w(rec);
  p.anim.Serialize(w);
  ASSERT_EQ(rec.size(), p.anim.SerializedSize());
  std::vector<uint8_t> expected(32, 0);
  std::memcpy(expected.data(), "TEST.GAN", 8);
  expected[12] = 1;  // playing
  expected[14] = 1;  // loaded
  expected[15] = 1;  // finish request
  StoreLe32(expected.data() + 16, 4);
  StoreLe32(expected.data() + 20, 4);
  StoreLe32(expected.data() + 24, 200);
  StoreLe32(expected.data() + 28, 2);
  EXPECT_EQ(rec, expected);

  Player q({}, Grp(), &reporter);
  ByteReader r(rec);
  ASSERT_TRUE(q.anim.Restore(r));
  EXPECT_TRUE(q.anim.IsPlaying() && q.anim.loaded && q.anim.finishRequest);
  EXPECT_EQ(q.anim.window, 4);
  EXPECT_EQ(q.anim.commandIndex, 4);
  EXPECT_EQ(q.anim.accumulated, 200u);
  EXPECT_EQ(q.colours, std::vector<uint32_t>{kBlue});
  q.anim.Update(800);  // the wait passes, the program ends
  EXPECT_FALSE(q.anim.IsPlaying());

  // Damaged records change nothing.
  auto damaged = [&](size_t at, uint8_t v) {
    std::vector<uint8_t> d = rec;
    d[at] = v;
    return d;
  };
  const std::vector<uint8_t> bad[] = {
      std::vector<uint8_t>(rec.begin(), rec.end() - 1),  // short
      damaged(13, 2),                                    // a flag that is not 0/1
      damaged(21, 4),                                    // command index 1028
      damaged(23, 0x80),                                 // negative command index
  };
  for (const std::vector<uint8_t>& d : bad) {
    ByteReader br(d);
    EXPECT_FALSE(q.anim.Restore(br));
    EXPECT_EQ(q.anim.name, "TEST.GAN");
    EXPECT_EQ(q.anim.window, 4);
  }
  // A record naming a member that is gone leaves the player unloaded.
  std::vector<uint8_t> gone = rec;
  std::memcpy(gone.data(), "GONE.GAN", 8);
  ByteReader gr(gone);
  EXPECT_FALSE(q.anim.Restore(gr));
  EXPECT_FALSE(q.anim.loaded);
  EXPECT_EQ(reporter.codes.back(), 0x00070001u);
}

// An end at the last command leaves the index one past the table; a save
// taken then must load, and the program stays ended.
TEST_F(AnimationArchive, AProgramEndedAtItsLastCommandIsRestored) {
  Player p({}, Grp(), &reporter);
  ASSERT_TRUE(p.anim.Load("LAST.GAN"));
  p.anim.Play(2);
  p.anim.Update(16);
  ASSERT_FALSE(p.anim.IsPlaying());
  ASSERT_EQ(p.anim.commandIndex, gan::kCommandCount);
  std::vector<uint8_t> rec;
  ByteWriter w(rec);
  p.anim.Serialize(w);

  Player q({}, Grp(), &reporter);
  ByteReader r(rec);
  ASSERT_TRUE(q.anim.Restore(r));
  EXPECT_EQ(q.anim.commandIndex, gan::kCommandCount);
  EXPECT_EQ(q.colours, std::vector<uint32_t>{kRed});
  q.anim.Play(-1);  // playing on ends again at once
  q.anim.Update(16);
  EXPECT_FALSE(q.anim.IsPlaying());
  EXPECT_EQ(q.colours, std::vector<uint32_t>{kRed});

  // One further is damage.
  StoreLe32(rec.data() + 20, gan::kCommandCount + 1);
  ByteReader br(rec);
  EXPECT_FALSE(q.anim.Restore(br));
  EXPECT_TRUE(q.anim.loaded);
  EXPECT_TRUE(reporter.codes.empty());
}

}  // namespace
}  // namespace velka
