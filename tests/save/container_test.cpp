// The container file: where slots and blocks go, how they are overwritten and
// compacted, the three blocks, and the slot count that bounds every access.
#include "engine/save/container.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>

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

// A stored read-text block that cannot be copied (damaged, or cut short by
// the end of the file) does not block the rewrite: the table in memory takes
// its place. Reading a block cut short re-creates its rows, the missing ones zero.
TEST(SaveReadText, DamagedStoredBlockIsReplacedByTheTableInMemory) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;  // of a one-slot container holding the block at 24
  };
  const Case cases[] = {
      {"byte count not rows x 128", [](std::vector<uint8_t>& f) { StoreLe32(f.data() + 28, 100); }},
      {"offset beyond the file", [](std::vector<uint8_t>& f) { StoreLe32(f.data() + 12, 1u << 20); }},
      {"cut short", [](std::vector<uint8_t>& f) { f.resize(24 + 8 + 100); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveRig rig;
    CMessageDisplay& d = rig.e().messageDisplay;
    ASSERT_TRUE(d.SetReadRows(2));
    ASSERT_FALSE(rig.save().DeclareContainer("GAME", 1));
    ASSERT_FALSE(rig.save().WriteReadText());
    std::vector<uint8_t> file = FileBytes(rig.File("GAME.SAV"));
    c.damage(file);
    rig.folder.AddFile("", "GAME.SAV", file);

    SaveRig next;  // a later run that never read the table
    next.e().saveDirectory = rig.folder.BaseDir();
    ASSERT_TRUE(next.e().messageDisplay.SetReadRows(1));
    next.e().messageDisplay.TestAndMark(0, 2);
    ASSERT_FALSE(next.save().DeclareContainer("GAME", 2));
    ASSERT_FALSE(next.save().TakeSnapshot(-1, 0, 0));
    ASSERT_FALSE(next.save().WriteSlot(1));  // beyond the stored count: the rewrite
    const std::vector<uint8_t> bytes = FileBytes(rig.File("GAME.SAV"));
    const uint32_t at = Field(bytes, 3);
    ASSERT_NE(at, 0u);
    EXPECT_EQ(Field(bytes, at / 4), 1u);
    EXPECT_EQ(Field(bytes, at / 4 + 1), 128u);
    EXPECT_EQ(bytes[at + 8], 0x20);  // message 2 of row 0
  }

  // Cut short: three rows stored, 1.5 rows in the file.
  SaveRig rig;
  CMessageDisplay& d = rig.e().messageDisplay;
  ASSERT_TRUE(d.SetReadRows(3));
  d.TestAndMark(0, 0);
  d.TestAndMark(1, 8);
  d.TestAndMark(2, 8);
  ASSERT_FALSE(rig.save().DeclareContainer("GAME", 1));
  ASSERT_FALSE(rig.save().WriteReadText());
  std::vector<uint8_t> file = FileBytes(rig.File("GAME.SAV"));
  file.resize(24 + 8 + 128 + 64);
  rig.folder.AddFile("", "GAME.SAV", file);
  ASSERT_TRUE(d.SetReadRows(1));
  rig.save().ReadReadText();
  ASSERT_EQ(d.readTable().size(), 3u * 128u);
  EXPECT_EQ(d.readTable()[0], 0x80);
  EXPECT_EQ(d.readTable()[128 + 1], 0x80);
  EXPECT_EQ(d.readTable()[256 + 1], 0x00);  // not in the file
}

// Slots reach up to the declared count when it is larger than the stored
// one (a game whose save screen grew): those beyond the stored count are
// empty slots. Slots outside both are refused without touching the file.
TEST(SaveContainer, SlotsDeclaredBeyondTheStoredCountAreEmpty) {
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
      {"load beyond the declared count", save.LoadSlot(4), 0x010A0701},
      {"load below zero", save.LoadSlot(-1), 0x010A0701},
      {"list reaching beyond the declared count", save.ListSlots(3, 2, -1, 0, 0, 0), 0x010A0801},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.err.textId, 30010);
    EXPECT_EQ(c.err.code, c.code);
    EXPECT_EQ(FileBytes(rig.File("GAME.SAV")), before);
  }

  Engine& e = rig.e();
  e.script.flags.Resize(4);
  e.script.flags.SetRange(0, 3);
  e.script.strs.Resize(8);
  for (int i = 0; i < 8; ++i) e.script.strs.Set(i, "x");
  ASSERT_FALSE(save.ListSlots(0, 4, -1, 0, 4, 0));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e.script.flags.Get(i), i == 0);
    EXPECT_EQ(e.script.strs.Get(i), i == 0 ? "07/03/04 11:06:47" : "");
  }
  rig.s().Load("Load.SNR");
  ASSERT_FALSE(save.LoadSlot(3));  // empty: a new game
  EXPECT_EQ(rig.s().CurrentName(), "START.SNR");
  EXPECT_EQ(FileBytes(rig.File("GAME.SAV")), before);

  // Writing a slot the declared count has but the file does not: the rewrite enlarges the header.
  ASSERT_FALSE(save.WriteSlot(3));
  const std::vector<uint8_t> after = FileBytes(rig.File("GAME.SAV"));
  EXPECT_EQ(Field(after, 0), 4u);
  EXPECT_EQ(Field(after, 5), 36u);
  EXPECT_EQ(Field(after, 8), 36u + save.snapshot().size());
  EXPECT_EQ(Field(after, 4), 3u);
  EXPECT_TRUE(std::equal(before.begin() + 28, before.end(), after.begin() + 36));
}

// A slot count beyond the cap fails as a failed creation and writes nothing;
// the cap itself is accepted.
TEST(SaveContainer, SlotCountBeyondTheCapIsAFailedCreation) {
  SaveRig rig;
  for (const int32_t slots : {CSaveState::kMaxSlotCount + 1, (1 << 30) - 1}) {
    const SaveError err = rig.save().DeclareContainer("HUGE", slots);
    EXPECT_EQ(err.textId, 30009);
    EXPECT_EQ(err.code, 0x010A0000u);
    EXPECT_FALSE(std::filesystem::exists(rig.File("HUGE.SAV")));
  }
  ASSERT_FALSE(rig.save().DeclareContainer("HUGE", CSaveState::kMaxSlotCount));
  EXPECT_EQ(FileBytes(rig.File("HUGE.SAV")).size(), (size_t(CSaveState::kMaxSlotCount) + 5) * 4);
}

// An allocation failure inside any command's handler is that command's
// error (its own code, the error box), not an exception out of the interpreter.
TEST(SaveContainer, AllocationFailureInACommandIsItsError) {
  ScriptRig rig;
  rig.folder.AddScript("START.SNR", "  save.declare \"GAME\", 3\n  end\n");
  ASSERT_EQ(rig.Start(), 0);
  rig.s().handlers().Set(0x0A00, [](Engine&, CScript&) -> bool { throw std::bad_alloc(); });
  rig.Run();
  EXPECT_EQ(rig.ErrorCode(), 0x010A0000u);
  EXPECT_TRUE(rig.s().stop());
}

}  // namespace
}  // namespace velka::test
