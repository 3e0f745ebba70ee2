// The sound, music and settings commands run by the interpreter.
#include <gtest/gtest.h>

#include "engine/audio/volume_table.h"
#include "engine/script/settings_commands.h"
#include "engine/shell/services.h"
#include "tests/audio/audio_fixture.h"

namespace velka {
namespace {

using test::Imm;
using test::Snr;
using test::Var;

// Pads a member name with zeros to the 12 bytes the load commands take; resize also cuts a longer
// name to 12.
test::Bytes Name(const std::string& n) {
  test::Bytes b(n.begin(), n.end());
  b.resize(12, 0);
  return b;
}

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 4410 frames at 44100 Hz make one pass of the effect last 100 ms, the bound the
    // looping-effect wait test checks.
    rig.folder.Add(kArchiveSe, "BEEP.WAV",
                   audiotest::PcmWave(audiotest::Tone(4410, 1, 44100, 441, 8000), 1, 44100));
    // One second of mono tone, encoded once and stored both as a voice and as music, so the voice
    // wait can be timed against a known 1 s.
    const auto voice = audiotest::EncodeOgg(audiotest::Tone(44100, 1, 44100, 441, 8000), 1, 44100);
    rig.folder.Add(kArchiveVoice, "K001.OGG", voice);
    rig.folder.Add(kArchiveBgm, "SONG.OGG", voice);
  }
  Engine& e() { return rig.e(); }
  audiotest::EngineRig rig;
};

// Each 040A writes a value to a setting and the 0409 after it reads that setting back into an int
// variable, so the checks see both the stored form and the owner's state.
TEST_F(CommandsTest, SettingsReadAndWrite) {
  Snr snr;
  snr.Op(0x0400, {test::U16(8)})
      .Op(0x040A, {Imm(300), Imm(6)})  // music volume 300 -> 255
      .Op(0x0409, {Imm(0), Imm(6)})
      .Op(0x040A, {Imm(0), Imm(20)})  // letter J off
      .Op(0x0409, {Imm(1), Imm(20)})
      .Op(0x040A, {Imm(7), Imm(38)})  // no such setting: ignored
      .Op(0x0409, {Imm(2), Imm(38)})  // reads 0
      .Op(0x040A, {Imm(-4), Imm(8)})  // effects volume below 0 -> 0
      .Op(0x0409, {Imm(3), Imm(8)})
      .Op(0x040A, {Imm(5), Imm(2)})  // skip through choices: yes
      .Op(0x0409, {Imm(4), Imm(2)})
      .End();
  rig.Start(snr);
  ASSERT_TRUE(rig.RunToEnd());
  EXPECT_EQ(e().pendingError.code, 0u);
  EXPECT_EQ(e().script.ints.Get(0), 255);
  EXPECT_EQ(e().music.GetVolume(), 255);
  EXPECT_EQ(e().script.ints.Get(1), 0);
  EXPECT_EQ(e().voice.letterEnabled['J' - 'A'], 0);
  EXPECT_EQ(e().voice.letterEnabled['I' - 'A'], 1);
  EXPECT_EQ(e().script.ints.Get(2), 0);
  EXPECT_EQ(e().script.ints.Get(3), 0);
  EXPECT_EQ(e().script.ints.Get(4), 1);
  EXPECT_EQ(e().messageSettings.skipThroughChoices, 1);
}

// Every setting reads back what its owner holds, in the form the settings
// block stores (yes/no as 0 or 1, volumes 0 to 255).
TEST_F(CommandsTest, EverySettingRoundTrips) {
  rig.Start(Snr().End());
  struct Case {
    int id;
    int32_t written;
    int32_t read;
  };
  // Yes/no settings fold any nonzero value to 1 (2 takes 9, 5 takes 2, 36 takes 5) and volume 8
  // clamps 256 to 255; 36 is written twice so both 0 and a fold are read back.
  const Case cases[] = {{0, 500, 500}, {1, 0, 0},   {2, 9, 1},  {3, 750, 750}, {4, 30, 30},
                        {5, 2, 1},     {6, 99, 99}, {7, 1, 1},  {8, 256, 255}, {9, 1, 1},
                        {10, 64, 64},  {11, 0, 0},  {36, 0, 0}, {36, 5, 1}};
  for (const Case& c : cases) {
    SetSystemSetting(e(), c.id, c.written);
    EXPECT_EQ(GetSystemSetting(e(), c.id), c.read) << c.id;
  }
  // The writes reached their owners as well as the settings block: the time scale from setting 0,
  // the three mutes, and letter A cleared by setting 11.
  EXPECT_EQ(e().script.animationTimeScale, 500);
  EXPECT_TRUE(e().music.IsMuted());
  EXPECT_TRUE(e().sounds.IsMuted());
  EXPECT_TRUE(e().voice.IsMuted());
  EXPECT_EQ(e().voice.letterEnabled[0], 0);
  EXPECT_EQ(DefaultSystemSetting(6), 128);
  EXPECT_EQ(DefaultSystemSetting(0), 1000);
  EXPECT_EQ(DefaultSystemSetting(36), 1);
  EXPECT_EQ(DefaultSystemSetting(5), 0);
}

// 0505 on a looping channel: the pass finishes, then the script goes on.
TEST_F(CommandsTest, WaitForALoopingEffectLetsItsPassFinish) {
  Snr snr;
  snr.Op(0x0400, {test::U16(2)})
      .Op(0x0500, {test::U16(2)})
      .Op(0x0501, {Imm(1), Name("BEEP")})  // ".WAV" is added
      .Op(0x0503, {Imm(1), Imm(1)})
      .Op(0x0505, {Imm(1)})
      .Op(0x0401, {Imm(0), Imm(1)})
      .End();
  rig.Start(snr);
  // Five steps run 0400 through 0505; the script then waits on the looping effect, still short of
  // 0401.
  for (int i = 0; i < 5; ++i) ASSERT_FALSE(rig.Step());
  EXPECT_TRUE(e().sounds.IsPlaying(1));
  EXPECT_EQ(e().script.waitState(), WaitState::kSoundEffect);
  uint32_t t = 0;
  while (!rig.Step(5) && t < 1000) t += 5;
  EXPECT_EQ(e().script.ints.Get(0), 1);
  EXPECT_LE(t, 110u);  // one 100 ms pass at most
  EXPECT_FALSE(e().sounds.IsPlaying(1));
  EXPECT_EQ(e().pendingError.code, 0u);
}

TEST_F(CommandsTest, EffectCommandErrors) {
  struct Case {
    const char* what;
    Snr snr;
    uint32_t code;
  };
  // Each expected code holds the failing command's number in its middle bytes, as 0x0501 in
  // 0x01050111; the case with code 0 expects no error.
  Case cases[] = {
      {"load outside the table", Snr().Op(0x0500, {test::U16(1)}).Op(0x0501, {Imm(1), Name("BEEP")}).End(),
       0x01050111},
      {"load missing", Snr().Op(0x0500, {test::U16(1)}).Op(0x0501, {Imm(0), Name("NONE")}).End(), 0x01050101},
      {"unload outside", Snr().Op(0x0502, {Imm(0)}).End(), 0x01050200},
      {"load and play outside", Snr().Op(0x050B, {Imm(0), Name("BEEP"), Imm(0)}).End(), 0x01050B11},
      {"voice missing", Snr().Op(0x0506, {Name("K999")}).End(), 0x01050601},
      {"music missing", Snr().Op(0x0600, {Name("NONE"), Imm(1)}).End(), 0x01060001},
      {"play outside is no error", Snr().Op(0x0503, {Imm(4), Imm(0)}).Op(0x0504, {Imm(4), Imm(1)}).End(), 0},
  };
  for (Case& c : cases) {
    // A fresh rig for each case, so an error left by one script cannot show up in the next.
    audiotest::EngineRig r;
    r.folder.Add(kArchiveSe, "BEEP.WAV", audiotest::PcmWave(std::vector<int16_t>(100, 1), 1, 44100));
    r.Start(c.snr);
    EXPECT_TRUE(r.RunToEnd()) << c.what;
    EXPECT_EQ(r.e().pendingError.code, c.code) << c.what;
  }
}

TEST_F(CommandsTest, VoicePlayWaitAndLetter) {
  Snr snr;
  snr.Op(0x0400, {test::U16(4)})
      .Op(0x0506, {Name("K001")})  // ".OGG" is added
      .Op(0x0508, {})
      .Op(0x0401, {Imm(0), Imm(1)})
      .End();
  rig.Start(snr);
  // Three steps run 0400, 0506 and 0508, leaving the script waiting on the voice.
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(rig.Step());
  EXPECT_TRUE(e().voice.IsPlaying());
  uint32_t t = 0;
  while (!rig.Step(10) && t < 3000) t += 10;
  EXPECT_EQ(e().script.ints.Get(0), 1);
  // The lower bound allows the last 10 ms step to be the one that ends the wait.
  EXPECT_GE(t, 990u);
  EXPECT_LE(t, 1510u);  // the 1 s voice, then at most one tick
}

TEST_F(CommandsTest, VoiceByStringVariableAndItsLetter) {
  Snr snr;
  snr.Op(0x050A, {Imm(0), Imm(0)})
      .Op(0x050A, {Imm(1), Imm(1)})
      .Op(0x050A, {Imm(2), Imm(2)})
      .Op(0x050A, {Imm(3), Imm(3)})
      .Op(0x0509, {Imm(1)})  // empty: nothing
      .Op(0x0509, {Imm(3)})  // taken as it is
      .End();
  rig.Start(snr);
  CScript& s = e().script;
  // The variables are set after Start but before any step, so the script's commands see these
  // values.
  s.ints.Resize(8);
  s.strs.Resize(4);
  s.strs.Set(0, "alice.ogg");
  s.strs.Set(1, "");
  s.strs.Set(2, "\x83\x41.OGG");
  s.strs.Set(3, "K001.OGG");
  ASSERT_TRUE(rig.RunToEnd());
  EXPECT_EQ(e().pendingError.code, 0u);
  // 050A stores the letter index of the string's first character, lower case included (a gives 0);
  // the empty string and one whose first byte is not a letter give -1.
  EXPECT_EQ(s.ints.Get(0), 0);
  EXPECT_EQ(s.ints.Get(1), -1);
  EXPECT_EQ(s.ints.Get(2), -1);
  EXPECT_EQ(s.ints.Get(3), 'K' - 'A');
  EXPECT_TRUE(e().voice.IsPlaying());
}

TEST_F(CommandsTest, MusicPlayFadeAndStop) {
  Snr snr;
  // 0602's length is scaled by the time scale: 2000 at 500 of the default 1000 gives the 1000 ms
  // fade checked below.
  snr.Op(0x040A, {Imm(500), Imm(0)})  // animation time scale 500
      .Op(0x0600, {Name("SONG"), Imm(1)})
      .Op(0x0602, {Imm(2000)})  // a 1000 ms fade
      .Op(0x0009, {})
      .Op(0x000A, {})
      .Op(0x0600, {Name("SONG"), Imm(0)})
      .Op(0x0601, {})
      .End();
  rig.Start(snr);
  // After four steps the script sits in the 0009/000A wait for the fade.
  for (int i = 0; i < 4; ++i) ASSERT_FALSE(rig.Step());
  EXPECT_TRUE(e().music.IsPlaying());
  EXPECT_EQ(e().music.fileName(), "SONG.OGG");
  EXPECT_TRUE(e().music.IsFading());
  EXPECT_TRUE(ScriptMustYield(e()));
  rig.Step(999);  // the fade runs; the wait holds
  EXPECT_TRUE(e().music.IsFading());
  EXPECT_EQ(e().music.buffer()->GetVolume(), g_VolumeTable[1]);  // 255 - 255 × 999 / 1000, truncated
  // The fade completes and unloads the music; the wait ends and the next
  // 0600 opens the music again in the same step.
  rig.Step(1);
  EXPECT_FALSE(e().music.IsFading());
  EXPECT_TRUE(e().music.IsPlaying());
  // The second 0600 passes 0, so this music plays once.
  EXPECT_FALSE(e().music.loop());
  EXPECT_EQ(e().music.buffer()->GetVolume(), g_VolumeTable[128]);  // the music volume a game starts with
  ASSERT_TRUE(rig.RunToEnd());
  // 0601 unloads the music before the script ends.
  EXPECT_FALSE(e().music.IsLoaded());
  EXPECT_EQ(e().pendingError.code, 0u);
}

TEST_F(CommandsTest, FadeWaitSkippedByEscape) {
  rig.Start(
      Snr().Op(0x0600, {Name("SONG"), Imm(1)}).Op(0x0602, {Imm(60000)}).Op(0x0009, {}).Op(0x000A, {}).End());
  for (int i = 0; i < 4; ++i) ASSERT_FALSE(rig.Step());
  EXPECT_TRUE(e().music.IsFading());
  // The skip finishes the fade; the next frame's update completes it.
  e().music.FinishFade();
  EXPECT_TRUE(rig.Step(16));
  EXPECT_FALSE(e().music.IsFading());
  EXPECT_FALSE(e().music.IsLoaded());
  EXPECT_EQ(e().pendingError.code, 0u);
}

TEST_F(CommandsTest, VelkaSysHasNoVoiceLetterOrLoadAndPlay) {
  // Under this profile 050A is unsupported: the script still runs to its end with error code 0,
  // and only the error text reports it.
  audiotest::EngineRig sys(VelkaSysProfile());
  sys.Start(Snr().Op(0x050A, {Imm(0), Imm(0)}).End());
  EXPECT_TRUE(sys.RunToEnd());
  EXPECT_EQ(sys.e().pendingError.code, 0u);
  EXPECT_FALSE(sys.e().pendingError.text.empty());  // unsupported command
}

}  // namespace
}  // namespace velka
