// Saving and loading slots: the round trip through every record, a new game
// from an empty slot, the slot list, thumbnails, damaged slots that change
// nothing, and names from a save that must stay inside the game folder.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/engine.h"
#include "engine/image/ggp_writer.h"
#include "engine/save/container.h"
#include "tests/save/save_rig.h"

namespace velka::test {
namespace {

const Profile* const kPrograms[] = {&Velka2Profile(), &VelkaSysProfile()};

// A game with something in every record.
void FillGame(Engine& e) {
  e.script.flags.Resize(9);
  e.script.flags.Set(8);
  e.script.ints.Resize(3);
  e.script.ints.Set(0, 7);
  e.script.ints.Set(2, -1);
  e.backlog.recording = true;
  e.messageDisplay.SetReadMarking(true, 2);
  e.visitedMap.Create(9, 2, 2);
  e.visitedMap.SetBit(8, 1, 1);
  e.images.SetCount(2);
  e.images.CreateBlank(1, 3, 2, GT_RGB);
  e.windows.Init(2);
  e.controlPanel.Init(2);
  e.controlPanel.CreateControl(0, kSlider, 0, Rect{0, 0, 10, 10});
  e.script.resumeScript = "START.SNR";
  e.script.resumeLabel = 1;
}

void ChangeGame(Engine& e) {
  e.script.flags.Resize(0);
  e.script.ints.Resize(1);
  e.backlog.recording = false;
  e.messageDisplay.SetReadMarking(false);
  e.visitedMap.Create(1, 1, 1);
  e.images.SetCount(0);
  e.windows.Init(1);
  e.controlPanel.Init(0);
}

TEST(SaveSlots, LoadRestoresEveryRecordAndResumesAtTheSavedLabel) {
  for (const Profile* p : kPrograms) {
    SCOPED_TRACE(p->name);
    SaveRig rig(*p);
    Engine& e = rig.e();
    FillGame(e);
    const std::vector<uint8_t> saved = RecordBytes(e);
    ASSERT_FALSE(rig.save().DeclareContainer("GAME", 3));
    ASSERT_FALSE(rig.save().TakeSnapshot(-1, 0, 0));
    ASSERT_FALSE(rig.save().WriteSlot(1));
    ChangeGame(e);
    ASSERT_NE(RecordBytes(e), saved);

    ASSERT_FALSE(rig.save().LoadSlot(1));
    EXPECT_EQ(RecordBytes(e), saved);
    EXPECT_EQ(rig.s().CurrentName(), "Load.SNR");
    EXPECT_EQ(rig.s().ip(), 0u);
    ASSERT_EQ(rig.s().CallDepth(), 1);
    EXPECT_EQ(rig.s().frame(0).script, "START.SNR");
    EXPECT_EQ(rig.s().frame(0).offset, 4u);  // label 1, after the "end" of label 0
    rig.Run();                               // Load.SNR returns into START.SNR's label 1, which ends
    EXPECT_EQ(rig.ErrorCode(), 0u);
    EXPECT_EQ(rig.s().CurrentName(), "START.SNR");
  }
}

// A save point before the script's first label (-1) resumes at the start of
// the script's code; a snapshot with no save point at all names no script,
// and its load fails as a script that cannot be loaded.
TEST(SaveSlots, SaveBeforeTheFirstLabelResumesAtTheScriptsStart) {
  for (const Profile* p : kPrograms) {
    SCOPED_TRACE(p->name);
    SaveRig rig(*p);
    rig.folder.AddScript("STORY.SNR", "  set 0, 1\n#0:\n  end\n");
    ASSERT_FALSE(rig.save().DeclareContainer("GAME", 2));
    for (const int label : {-1, -7}) {
      rig.e().script.resumeScript = "STORY.SNR";
      rig.e().script.resumeLabel = label;
      ASSERT_FALSE(rig.save().TakeSnapshot(-1, 0, 0));
      ASSERT_FALSE(rig.save().WriteSlot(0));
      ASSERT_FALSE(rig.save().LoadSlot(0)) << label;
      ASSERT_EQ(rig.s().CallDepth(), 1);
      EXPECT_EQ(rig.s().frame(0).script, "STORY.SNR");
      EXPECT_EQ(rig.s().frame(0).offset, 0u);
    }
    rig.e().script.resumeScript = "";
    rig.e().script.resumeLabel = -1;
    ASSERT_FALSE(rig.save().TakeSnapshot(-1, 0, 0));
    ASSERT_FALSE(rig.save().WriteSlot(1));
    const SaveError err = rig.save().LoadSlot(1);
    EXPECT_EQ(err.textId, 30008);
    EXPECT_EQ(err.code, 0x010A0721u);
  }
}

TEST(SaveSlots, LoadOfAnEmptySlotStartsANewGame) {
  ScriptRig rig;
  rig.folder.AddScript("START.SNR", "  var.count 1\n  set 0, 7\n  end\n");
  rig.folder.AddScript("TEST.SNR", "  save.declare \"GAME\", 3\n  save.load 1\n  set 0, 1\n  end\n");
  ASSERT_EQ(rig.Start("TEST.SNR"), 0);
  rig.Run();
  EXPECT_EQ(rig.ErrorCode(), 0u);
  EXPECT_EQ(rig.s().ints.Get(0), 7);
  EXPECT_EQ(rig.s().CurrentName(), "START.SNR");
}

TEST(SaveSlots, ListSetsFlagsDatesTextsAndThumbnailsOfUsedSlotsOnly) {
  SaveRig rig;
  Engine& e = rig.e();
  CSaveState& save = rig.save();
  ASSERT_FALSE(save.DeclareContainer("GAME", 4));
  e.images.SetCount(2);
  for (int slot : {1, 3}) {
    e.images.CreateBlank(0, 4, 2, GT_RGB);
    std::memset(e.images.Get(0)->pixels, slot * 0x11, 4 * 2 * 3);
    save.clock = [slot] { return SaveTime{2007, 3, 4, 11, 6, 40 + slot}; };
    ASSERT_FALSE(save.TakeSnapshot(0, 4, 2));
    ASSERT_FALSE(save.WriteSlot(slot));
  }
  e.script.flags.Resize(8);
  e.script.flags.SetRange(0, 7);
  e.script.strs.Resize(10);
  for (int i = 0; i < 10; ++i) e.script.strs.Set(i, "x");
  e.images.CreateBlank(1, 4, 8, GT_RGB);

  ASSERT_FALSE(save.ListSlots(0, 4, 1, 0, 4, 2));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const bool used = i == 1 || i == 3;
    EXPECT_EQ(e.script.flags.Get(2 + i), used);
    EXPECT_EQ(e.script.strs.Get(i), used ? (i == 1 ? "07/03/04 11:06:41" : "07/03/04 11:06:43") : "");
    EXPECT_EQ(e.script.strs.Get(4 + i), "");
    const uint8_t* rows = e.images.Get(1)->pixels + size_t(i) * 4 * 2 * 3;
    for (int b = 0; b < 4 * 2 * 3; ++b) ASSERT_EQ(rows[b], used ? i * 0x11 : 0) << b;
  }
  EXPECT_TRUE(e.script.flags.Get(0));  // outside the range
  EXPECT_TRUE(e.script.flags.Get(1));
}

// An image that already holds a w x h picture is the thumbnail and is saved
// as an image; an empty one receives the screen and is left out of the
// image table (and emptied by the discard).
TEST(SaveSlots, FilledThumbnailIsSavedAsAnImageAFreshCaptureIsNot) {
  SaveRig rig;
  Engine& e = rig.e();
  CSaveState& save = rig.save();
  e.images.SetCount(2);
  e.images.CreateBlank(0, 4, 2, GT_RGB);
  std::memset(e.images.Get(0)->pixels, 0x5A, 24);
  const size_t imageRecord = 292 + 24 + 2 + 10 + 16 + 4 + 4 + 16;  // after the visited map
  ASSERT_FALSE(save.TakeSnapshot(0, 4, 2));
  EXPECT_EQ(save.thumbnailImage(), -1);
  const std::vector<uint8_t> s = save.snapshot();
  for (int b = 0; b < 24; ++b) ASSERT_EQ(s[276 + size_t(b)], 0x5A);
  ASSERT_EQ(LoadLe32(s.data() + imageRecord), 2u);
  const uint8_t blank[12] = {0, 0, 4, 0, 2, 0, GT_RGB, 0, 0, 0, 0, 0};
  EXPECT_TRUE(std::equal(blank, blank + 12, s.data() + imageRecord + 4));

  ASSERT_FALSE(save.TakeSnapshot(1, 4, 2));
  EXPECT_EQ(save.thumbnailImage(), 1);
  EXPECT_EQ(e.images.Get(1)->width, 4);
  const std::vector<uint8_t> t = save.snapshot();
  const uint8_t zeros[12] = {};
  EXPECT_TRUE(std::equal(zeros, zeros + 12, t.data() + imageRecord + 4 + 12));
  save.DiscardSnapshot();
  EXPECT_EQ(e.images.Get(1)->width, 0);
  EXPECT_EQ(e.images.Get(0)->width, 4);
  EXPECT_TRUE(save.snapshot().empty());
}

TEST(SaveSlots, DescribeGivesDateAndTextOrNothing) {
  SaveRig rig;
  rig.s().strs.Resize(4);
  rig.s().strs.Set(1, "x");
  rig.save().DescribeSnapshot(1);
  EXPECT_EQ(rig.s().strs.Get(1), "");
  ASSERT_FALSE(rig.save().TakeSnapshot(-1, 0, 0));
  rig.save().DescribeSnapshot(1);
  EXPECT_EQ(rig.s().strs.Get(1), "07/03/04 11:06:47");
  EXPECT_EQ(rig.s().strs.Get(2), "");
}

// Each damage of a stored slot fails the load with 30010 and leaves every
// record, the current script and the call stack as they were.
TEST(SaveSlots, DamagedSlotFailsItsLoadAndChangesNothing) {
  for (const Profile* p : kPrograms) {
    SCOPED_TRACE(p->name);
    const bool v2 = p->facts.slotMapAndAnimation;
    // Record offsets inside the slot (no thumbnail), for FillGame's game.
    const size_t flags = 292 + 2 + 10 + 16, vars = flags + 4 + 2, map = vars + 4 + 12;
    const size_t images = v2 ? map + 16 + 8 : map;
    const size_t layers = images + 4 + 24;
    struct Case {
      const char* what;
      std::function<void(std::vector<uint8_t>&)> damage;
      uint32_t code;
    };
    auto put = [](size_t at, uint32_t v) {
      return [at, v](std::vector<uint8_t>& s) { StoreLe32(s.data() + at, v); };
    };
    std::vector<Case> cases = {
        {"size below the head", put(0, 100), 0x010A0702},
        {"size beyond the file", put(0, 0x7FFFFFF0), 0x010A0702},
        {"thumbnail larger than the slot",
         [](std::vector<uint8_t>& s) {
           StoreLe32(s.data() + 268, 5000);
           StoreLe32(s.data() + 272, 10);
         },
         0x010A0704},
        {"label beyond the table", put(288, 2), 0x010A0704},
        {"flag count", put(flags, 0x7FFFFFFF), 0x010A0704},
        {"variable count", put(vars, 1000), 0x010A0704},
        {"image count", put(images, 0x40000000), 0x010A0704},
        {"layer count", put(layers, 77), 0x010A0704},
        {"layer order", put(layers + 4, 5), 0x010A0704},
        {"control count", put(layers + 4 + 2 * 68, 0x7FFFFFFF), 0x010A0704},
        {"record cut short", [](std::vector<uint8_t>& s) { StoreLe32(s.data(), LoadLe32(s.data()) - 1); },
         0x010A0704},
    };
    if (v2) {
      cases.push_back({"visited-map length", put(map + 12, 9), 0x010A0704});
      cases.push_back({"visited-map size", put(map, 0x7FFFFFFF), 0x010A0704});
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SaveRig rig(*p);
      Engine& e = rig.e();
      FillGame(e);
      ASSERT_FALSE(rig.save().DeclareContainer("GAME", 2));
      ASSERT_FALSE(rig.save().TakeSnapshot(-1, 0, 0));
      ASSERT_FALSE(rig.save().WriteSlot(0));
      std::vector<uint8_t> file = FileBytes(rig.File("GAME.SAV"));
      std::vector<uint8_t> slot(file.begin() + 28, file.end());
      c.damage(slot);
      std::copy(slot.begin(), slot.end(), file.begin() + 28);
      rig.folder.AddFile("", "GAME.SAV", file);
      ChangeGame(e);
      const std::vector<uint8_t> before = RecordBytes(e);
      const uint32_t ip = rig.s().ip();

      const SaveError err = rig.save().LoadSlot(0);
      EXPECT_EQ(err.textId, 30010);
      EXPECT_EQ(err.code, c.code);
      EXPECT_EQ(RecordBytes(e), before);
      EXPECT_EQ(rig.s().CurrentName(), "START.SNR");
      EXPECT_EQ(rig.s().ip(), ip);
      EXPECT_EQ(rig.s().CallDepth(), 0);
    }
  }
}

// A saved picture is loaded once, by the restore: checking the slot before
// the game changes does not try to open it (nor report it missing).
TEST(SaveSlots, LoadOpensASavedPictureOnlyToRestoreIt) {
  SaveRig rig;
  Engine& e = rig.e();
  const uint8_t px[4] = {1, 2, 3, 255};
  rig.folder.AddFile("GRP", "PIC.GGP", ggp::MakeGgp(px, 1, 1, GT_ARGB));
  e.images.SetCount(1);
  ASSERT_TRUE(e.images.Get(0)->LoadGgp("PIC.GGP", e.images.Source()));
  e.script.resumeScript = "START.SNR";
  e.script.resumeLabel = 0;
  ASSERT_FALSE(rig.save().DeclareContainer("GAME", 1));
  ASSERT_FALSE(rig.save().TakeSnapshot(-1, 0, 0));
  ASSERT_FALSE(rig.save().WriteSlot(0));
  e.images.SetCount(0);
  testing::internal::CaptureStderr();
  const SaveError err = rig.save().LoadSlot(0);
  const std::string diagnostics = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(err);
  EXPECT_EQ(diagnostics, "");
  ASSERT_NE(e.images.Get(0), nullptr);
  EXPECT_EQ(e.images.Get(0)->width, 1);
}

// Names in a save reach files only through the archives, which refuse a
// name that leaves their folder.
TEST(SaveSlots, NamesFromASaveStayInsideTheGameFolder) {
  SaveRig rig;
  Engine& e = rig.e();
  const uint8_t px[4] = {1, 2, 3, 255};
  const std::vector<uint8_t> ggp = ggp::MakeGgp(px, 1, 1, GT_ARGB);
  rig.folder.AddFile("", "OUT.GGP", ggp);  // beside the archives, not in GRP
  rig.folder.AddFile("GRP", "IN.GGP", ggp);
  const std::filesystem::path outside = "/tmp/VO.GGP";  // an absolute name that fits 12 bytes
  {
    std::ofstream(outside, std::ios::binary)
        .write(reinterpret_cast<const char*>(ggp.data()), long(ggp.size()));
  }
  const std::string names[] = {"IN.GGP", "../OUT.GGP", outside.string()};
  e.images.SetCount(3);
  for (int i = 0; i < 3; ++i) {
    e.images.CreateBlank(i, 1, 1, GT_ARGB);
    e.images.Get(i)->name = names[i];
  }
  e.script.resumeScript = "START.SNR";
  e.script.resumeLabel = 0;
  ASSERT_FALSE(rig.save().DeclareContainer("GAME", 1));
  ASSERT_FALSE(rig.save().TakeSnapshot(-1, 0, 0));
  ASSERT_FALSE(rig.save().WriteSlot(0));
  ASSERT_FALSE(rig.save().LoadSlot(0));
  EXPECT_EQ(e.images.Get(0)->width, 1);  // the archive's own member loads
  EXPECT_EQ(e.images.Get(1)->width, 0);
  EXPECT_EQ(e.images.Get(2)->width, 0);
  std::filesystem::remove(outside);

  // A saved script name that leaves the folder fails the load as a missing script.
  rig.folder.AddFile("", "OUT.SNR", FileBytes(rig.folder.path() / "SNR" / "START.SNR"));
  rig.s().Load("START.SNR");
  rig.s().ClearCallStack();
  e.script.resumeScript = "../OUT.SNR";
  ASSERT_FALSE(rig.save().TakeSnapshot(-1, 0, 0));
  ASSERT_FALSE(rig.save().WriteSlot(0));
  const SaveError err = rig.save().LoadSlot(0);
  EXPECT_EQ(err.textId, 30008);
  EXPECT_EQ(err.code, 0x010A0721u);
  EXPECT_EQ(rig.s().CurrentName(), "START.SNR");
}

// On the virtual platform a save's date comes from the game's clock, not
// the machine's, so the save and load screens of two runs look the same.
TEST(SaveSlots, VirtualRunsDateSavesByTheGameClock) {
  ScriptRig rig;
  auto at = [&] {
    const SaveTime t = rig.e().save.clock();
    return std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second};
  };
  const uint32_t start = rig.host.TimeMs();
  rig.host.Advance(90061000 - start % 1000);  // a day, an hour, a minute and a second on
  EXPECT_EQ(at(), (std::vector<int>{2000, 1, 2, 1, 1, 1 + int(start / 1000)}));
}

}  // namespace
}  // namespace velka::test
