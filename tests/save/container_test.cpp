// The container file: where slots and blocks go, how they are overwritten and
// compacted, the three blocks, and the slot count that bounds every access.
#include "engine/save/container.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/script/settings_commands.h"
#include "tests/save/save_rig.h"

namespace velka::test {
namespace {

const Profile* const kPrograms[] = {&Velka2Profile(), &VelkaSysProfile()};

TEST(SaveContainer, FirstWriteAppendsThenOverwritesInPlaceThenGrowsThroughTheRewrite) {
  for (const Profile* p : kPrograms) {
    SCOPED_TRACE(p->name);
    SaveRig rig(*p);
    CSaveState& save = rig.save();
    ASSERT_FALSE(save.DeclareContainer("GAME", 3));
    const auto path = rig.File("GAME.SAV");
    std::vector<uint8_t> fresh = FileBytes(path);
    ASSERT_EQ(fresh.size(), 32u);
    EXPECT_EQ(Field(fresh, 0), 3u);
    for (size_t i = 1; i < 8; ++i) EXPECT_EQ(Field(fresh, i), 0u);

    rig.s().ints.Resize(4);
    rig.s().ints.Set(0, 11);
    ASSERT_FALSE(save.TakeSnapshot(-1, 0, 0));
    const std::vector<uint8_t> first = save.snapshot();
    ASSERT_EQ(first.size(), kSnapshotMinBytes + RecordsSize(rig.e()));
    ASSERT_FALSE(save.WriteSlot(2));
    std::vector<uint8_t> bytes = FileBytes(path);
    EXPECT_EQ(Field(bytes, 5 + 2), 32u);  // right after the header
    EXPECT_EQ(Field(bytes, 4), 2u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 32, bytes.end()), first);

    ASSERT_FALSE(save.WriteSlot(0));  // a second slot is appended after the first
    bytes = FileBytes(path);
    EXPECT_EQ(Field(bytes, 5 + 0), 32u + first.size());
    EXPECT_EQ(Field(bytes, 4), 0u);
    save.LastSavedSlot(1);
    EXPECT_EQ(rig.s().ints.Get(1), 0);
    ASSERT_FALSE(save.WriteSlot(1));
    save.LastSavedSlot(1);
    EXPECT_EQ(rig.s().ints.Get(1), 1);
    bytes = FileBytes(path);

    // Smaller: in place, the old tail stays.
    rig.s().ints.Resize(2);
    ASSERT_FALSE(save.TakeSnapshot(-1, 0, 0));
    const std::vector<uint8_t> smaller = save.snapshot();
    ASSERT_LT(smaller.size(), first.size());
    ASSERT_FALSE(save.WriteSlot(2));
    std::vector<uint8_t> after = FileBytes(path);
    ASSERT_EQ(after.size(), bytes.size());
    EXPECT_EQ(Field(after, 5 + 2), 32u);
    EXPECT_EQ(Field(after, 4), 2u);
    EXPECT_TRUE(std::equal(smaller.begin(), smaller.end(), after.begin() + 32));
    EXPECT_TRUE(std::equal(after.begin() + 32 + long(smaller.size()), after.end(),
                           bytes.begin() + 32 + long(smaller.size())));

    // Larger: the container is written anew, compacted, slot by slot.
    rig.s().ints.Resize(40);
    ASSERT_FALSE(save.TakeSnapshot(-1, 0, 0));
    const std::vector<uint8_t> larger = save.snapshot();
    ASSERT_FALSE(save.WriteSlot(2));
    after = FileBytes(path);
    EXPECT_FALSE(std::filesystem::exists(rig.File("GAME.SAV_")));
    EXPECT_EQ(Field(after, 5 + 0), 32u);
    EXPECT_EQ(Field(after, 5 + 1), 32u + first.size());
    EXPECT_EQ(Field(after, 5 + 2), 32u + 2 * first.size());
    EXPECT_EQ(after.size(), 32u + 2 * first.size() + larger.size());
    EXPECT_TRUE(std::equal(larger.begin(), larger.end(), after.begin() + 32 + 2 * long(first.size())));
  }
}

// Record order and sizes of both programs' slots: ten records in Velka2,
// eight in VelkaSys (no visited map, no animation).
TEST(SaveContainer, SnapshotHoldsEachProgramsRecordsInOrder) {
  for (const Profile* p : kPrograms) {
    SCOPED_TRACE(p->name);
    SaveRig rig(*p);
    Engine& e = rig.e();
    e.script.flags.Resize(9);
    e.script.flags.Set(8);
    e.script.ints.Resize(2);
    e.script.ints.Set(1, -5);
    e.visitedMap.Create(9, 2, 2);
    e.images.SetCount(2);
    e.images.CreateBlank(1, 3, 2, GT_RGB);
    e.script.resumeScript = "START.SNR";
    e.script.resumeLabel = 1;
    ASSERT_FALSE(rig.save().TakeSnapshot(-1, 0, 0));
    const std::vector<uint8_t>& s = rig.save().snapshot();
    EXPECT_EQ(LoadLe32(s.data()), s.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.data() + 276)), "START.SNR");
    EXPECT_EQ(LoadLe32(s.data() + 288), 1u);
    size_t at = 292 + 2 + 10 + 16;  // backlog, message display, music
    EXPECT_EQ(LoadLe32(s.data() + at), 9u);
    EXPECT_EQ(s[at + 5], 0x01);  // flag 8: bit 0 of the second byte
    at += 4 + 2;
    EXPECT_EQ(LoadLe32(s.data() + at), 2u);
    EXPECT_EQ(int32_t(LoadLe32(s.data() + at + 8)), -5);
    at += 4 + 8;
    if (p->facts.slotMapAndAnimation) {
      EXPECT_EQ(LoadLe32(s.data() + at), 9u);
      EXPECT_EQ(LoadLe32(s.data() + at + 12), 8u);  // 2 row bytes x 2 rows x 2 layers
      at += 16 + 8;
    }
    EXPECT_EQ(LoadLe32(s.data() + at), 2u);  // the image table's count
    const uint8_t blank[12] = {0, 0, 3, 0, 2, 0, GT_RGB, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(blank, blank + 12, s.data() + at + 4 + 12));
    at += 4 + 24;
    at += e.windows.SaveSize() + e.controlPanel.SaveSize();
    if (p->facts.slotMapAndAnimation) at += 32;
    EXPECT_EQ(at, s.size());
  }
}

TEST(SaveContainer, NameWithoutADotGetsSavAndAnExistingFileIsLeftAlone) {
  SaveRig rig;
  rig.folder.AddScript("TEST.SNR", "  save.declare \"SLOTS.BIN\", 2\n  save.declare \"GAME\", 4\n  end\n");
  ASSERT_EQ(rig.Start("TEST.SNR"), 0);
  rig.Run();
  EXPECT_EQ(rig.ErrorCode(), 0u);
  EXPECT_EQ(FileBytes(rig.File("SLOTS.BIN")).size(), 28u);
  EXPECT_FALSE(std::filesystem::exists(rig.File("SLOTS.BIN.SAV")));
  EXPECT_EQ(FileBytes(rig.File("GAME.SAV")).size(), 36u);
  EXPECT_EQ(rig.save().slotCount(), 4);

  // Declared again with another count: the file is not touched.
  ASSERT_FALSE(rig.save().DeclareContainer("GAME.SAV", 7));
  EXPECT_EQ(FileBytes(rig.File("GAME.SAV")).size(), 36u);
  // A name that leaves the folder is refused.
  const SaveError err = rig.save().DeclareContainer("../OUT", 2);
  EXPECT_EQ(err.textId, 30009);
  EXPECT_EQ(err.code, 0x010A0000u);
}

TEST(SaveSettings, DefaultsWithoutAContainerAreAlsoTheStartValues) {
  for (const Profile* p : kPrograms) {
    SCOPED_TRACE(p->name);
    SaveRig rig(*p);
    for (int k = 0; k < kSystemSettingCount; ++k)
      EXPECT_EQ(GetSystemSetting(rig.e(), k), DefaultSystemSetting(k)) << "start value of setting " << k;
    for (int k = 0; k < kSystemSettingCount; ++k) SetSystemSetting(rig.e(), k, k == 0 ? 7 : k % 2 ? 0 : 3);
    rig.save().ReadSettings();  // no file "SAVE"
    for (int k = 0; k < kSystemSettingCount; ++k)
      EXPECT_EQ(GetSystemSetting(rig.e(), k), DefaultSystemSetting(k));
    EXPECT_EQ(GetSystemSetting(rig.e(), 6), 128);
    EXPECT_EQ(GetSystemSetting(rig.e(), 10), 128);
    for (int k = 11; k <= 36; ++k) EXPECT_EQ(GetSystemSetting(rig.e(), k), 1);
  }
}

TEST(SaveSettings, WrittenBeforeAnySlotComesRightAfterTheHeaderAndReadsBack) {
  SaveRig rig;
  CSaveState& save = rig.save();
  ASSERT_FALSE(save.DeclareContainer("GAME", 2));
  SetSystemSetting(rig.e(), 6, 300);  // clamped to 255
  SetSystemSetting(rig.e(), 13, 0);   // voice letter 'C' off
  SetSystemSetting(rig.e(), 3, 777);
  ASSERT_FALSE(save.WriteSettings());
  std::vector<uint8_t> bytes = FileBytes(rig.File("GAME.SAV"));
  ASSERT_EQ(bytes.size(), 28u + 256u);
  EXPECT_EQ(Field(bytes, 1), 28u);
  EXPECT_EQ(Field(bytes, 7 + 6), 255u);
  EXPECT_EQ(Field(bytes, 7 + 13), 0u);

  ASSERT_FALSE(save.TakeSnapshot(-1, 0, 0));
  ASSERT_FALSE(save.WriteSlot(0));
  SetSystemSetting(rig.e(), 3, 1);
  ASSERT_FALSE(save.WriteSettings());  // in place
  bytes = FileBytes(rig.File("GAME.SAV"));
  EXPECT_EQ(Field(bytes, 1), 28u);
  EXPECT_EQ(Field(bytes, 5), 28u + 256u);
  EXPECT_EQ(Field(bytes, 7 + 3), 1u);

  SaveRig other;  // another run of the game reads them
  other.e().saveDirectory = rig.folder.BaseDir();
  ASSERT_FALSE(other.save().DeclareContainer("GAME", 2));
  other.save().ReadSettings();
  EXPECT_EQ(GetSystemSetting(other.e(), 6), 255);
  EXPECT_EQ(GetSystemSetting(other.e(), 13), 0);
  EXPECT_EQ(GetSystemSetting(other.e(), 3), 1);
}

TEST(SavePersistent, ExactBytesCopiedByTheRewriteAndALargerBlockAppendedAnew) {
  SaveRig rig;
  CSaveState& save = rig.save();
  Engine& e = rig.e();
  e.script.flags.Resize(40);
  e.script.ints.Resize(10);
  e.script.ints.Set(3, 33);
  e.script.ints.Set(4, -4);
  ASSERT_FALSE(save.DeclareContainer("GAME", 2));
  ASSERT_FALSE(save.WritePersistent(5, 0, 3, 2));  // no flags: no flag bytes
  const std::vector<uint8_t> block = [&] {
    std::vector<uint8_t> b = FileBytes(rig.File("GAME.SAV"));
    return std::vector<uint8_t>(b.begin() + 28, b.end());
  }();
  ASSERT_EQ(block.size(), 16u + 8u);

  ASSERT_FALSE(save.TakeSnapshot(-1, 0, 0));
  ASSERT_FALSE(save.WriteSlot(1));
  e.script.ints.Resize(30);  // a larger snapshot: the rewrite copies the block
  ASSERT_FALSE(save.TakeSnapshot(-1, 0, 0));
  ASSERT_FALSE(save.WriteSlot(1));
  std::vector<uint8_t> bytes = FileBytes(rig.File("GAME.SAV"));
  EXPECT_EQ(Field(bytes, 2), 28u);
  EXPECT_TRUE(std::equal(block.begin(), block.end(), bytes.begin() + 28));
  EXPECT_EQ(Field(bytes, 5 + 1), 28u + block.size());

  // A block larger than the stored one goes to the end; the slot after the
  // old one is whole.
  e.script.flags.Set(6);
  e.script.flags.Set(20);
  const std::vector<uint8_t> slot(bytes.begin() + 52, bytes.end());
  ASSERT_FALSE(save.WritePersistent(5, 16, 3, 2));
  bytes = FileBytes(rig.File("GAME.SAV"));
  EXPECT_EQ(Field(bytes, 2), 52u + slot.size());
  EXPECT_TRUE(std::equal(slot.begin(), slot.end(), bytes.begin() + 52));
  EXPECT_EQ(bytes.size(), 52u + slot.size() + 16u + 2u + 8u);

  e.script.flags.Resize(0);
  e.script.flags.Resize(40);
  e.script.ints.Set(3, 0);
  e.script.ints.Set(4, 0);
  save.ReadPersistent();
  EXPECT_TRUE(e.script.flags.Get(6));
  EXPECT_TRUE(e.script.flags.Get(20));
  EXPECT_FALSE(e.script.flags.Get(7));
  EXPECT_EQ(e.script.ints.Get(3), 33);
  EXPECT_EQ(e.script.ints.Get(4), -4);
}

TEST(SaveReadText, BothLayoutsReadBack) {
  {
    SaveRig rig;
    CMessageDisplay& d = rig.e().messageDisplay;
    ASSERT_TRUE(d.SetReadRows(2));
    d.TestAndMark(1, 9);
    ASSERT_FALSE(rig.save().DeclareContainer("GAME", 1));
    ASSERT_FALSE(rig.save().WriteReadText());
    const std::vector<uint8_t> bytes = FileBytes(rig.File("GAME.SAV"));
    ASSERT_EQ(bytes.size(), 24u + 8u + 256u);
    EXPECT_EQ(Field(bytes, 6), 2u);
    EXPECT_EQ(Field(bytes, 7), 256u);
    EXPECT_EQ(bytes[32 + 128 + 1], 0x40);  // bit 9 of row 1, most significant first

    ASSERT_TRUE(d.SetReadRows(5));
    rig.save().ReadReadText();
    EXPECT_EQ(d.readTable().size(), 256u);  // re-created with the stored rows
    EXPECT_TRUE(d.TestAndMark(1, 9));
    EXPECT_FALSE(d.TestAndMark(1, 8));
  }
  {
    SaveRig rig(VelkaSysProfile());
    CMessageDisplay& d = rig.e().messageDisplay;
    ASSERT_TRUE(d.SetReadRows(3));
    d.TestAndMark(0, 4);
    d.TestAndMark(2, 7);
    ASSERT_FALSE(rig.save().DeclareContainer("GAME", 1));
    ASSERT_FALSE(rig.save().WriteReadText());
    const std::vector<uint8_t> bytes = FileBytes(rig.File("GAME.SAV"));
    ASSERT_EQ(bytes.size(), 24u + 4u + 3u);
    EXPECT_EQ(Field(bytes, 6), 3u);
    EXPECT_EQ(bytes[28], 4);
    EXPECT_EQ(bytes[30], 7);

    ASSERT_TRUE(d.SetReadRows(2));  // a smaller table is filled, never resized
    rig.save().ReadReadText();
    EXPECT_EQ(d.readTable(), (std::vector<uint8_t>{4, 0}));
  }
}

// The rewrite keeps the stored read-text block unless this run read it or
// wrote it.
TEST(SaveReadText, RewriteKeepsTheStoredBlockUntilTheTableIsInStep) {
  SaveRig first;
  ASSERT_TRUE(first.e().messageDisplay.SetReadRows(1));
  first.e().messageDisplay.TestAndMark(0, 0);
  ASSERT_FALSE(first.save().DeclareContainer("GAME", 1));
  ASSERT_FALSE(first.save().WriteReadText());

  SaveRig second;
  second.e().saveDirectory = first.folder.BaseDir();
  ASSERT_FALSE(second.save().DeclareContainer("GAME", 1));
  ASSERT_FALSE(second.save().TakeSnapshot(-1, 0, 0));
  ASSERT_FALSE(second.save().WriteSlot(0));
  second.e().script.ints.Resize(5);
  ASSERT_FALSE(second.save().TakeSnapshot(-1, 0, 0));
  ASSERT_FALSE(second.save().WriteSlot(0));  // the rewrite
  std::vector<uint8_t> bytes = FileBytes(first.File("GAME.SAV"));
  ASSERT_NE(Field(bytes, 3), 0u);
  EXPECT_EQ(Field(bytes, size_t(Field(bytes, 3)) / 4), 1u);  // one stored row
  EXPECT_EQ(bytes[Field(bytes, 3) + 8], 0x80);

  second.save().ReadReadText();
  second.e().messageDisplay.TestAndMark(0, 1);
  second.e().script.ints.Resize(50);
  ASSERT_FALSE(second.save().TakeSnapshot(-1, 0, 0));
  ASSERT_FALSE(second.save().WriteSlot(0));  // the rewrite stores the table in memory
  bytes = FileBytes(first.File("GAME.SAV"));
  EXPECT_EQ(bytes[Field(bytes, 3) + 8], 0xC0);
}

TEST(SaveContainer, SlotOutsideTheStoredCountTouchesNothing) {
  SaveRig rig;
  CSaveState& save = rig.save();
  ASSERT_FALSE(save.DeclareContainer("GAME", 2));
  ASSERT_FALSE(save.TakeSnapshot(-1, 0, 0));
  ASSERT_FALSE(save.WriteSlot(0));
  ASSERT_FALSE(save.DeclareContainer("GAME", 4));  // more slots than stored
  const std::vector<uint8_t> before = FileBytes(rig.File("GAME.SAV"));
  struct Case {
    const char* what;
    SaveError err;
    uint32_t code;
  };
  const Case cases[] = {
      {"write beyond the declared count", save.WriteSlot(4), 0x010A0601},
      {"write below zero", save.WriteSlot(-1), 0x010A0601},
      {"load beyond the stored count", save.LoadSlot(2), 0x010A0701},
      {"load below zero", save.LoadSlot(-1), 0x010A0701},
      {"list reaching beyond", save.ListSlots(1, 2, -1, 0, 0, 0), 0x010A0801},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.err.textId, 30010);
    EXPECT_EQ(c.err.code, c.code);
    EXPECT_EQ(FileBytes(rig.File("GAME.SAV")), before);
  }
  // A slot the declared count has but the file does not: the rewrite enlarges the header.
  ASSERT_FALSE(save.WriteSlot(3));
  const std::vector<uint8_t> after = FileBytes(rig.File("GAME.SAV"));
  EXPECT_EQ(Field(after, 0), 4u);
  EXPECT_EQ(Field(after, 5), 36u);
  EXPECT_EQ(Field(after, 8), 36u + save.snapshot().size());
  EXPECT_EQ(Field(after, 4), 3u);
  EXPECT_TRUE(std::equal(before.begin() + 28, before.end(), after.begin() + 36));
}

}  // namespace
}  // namespace velka::test
