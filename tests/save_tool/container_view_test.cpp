// The save container inspector: sound containers of both programs are read
// whole with every record decoded, damaged ones are refused at the offset of
// their first fault, and the toolkit prints them as text or JSON and writes
// the thumbnails.
#include "engine/save/container_view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "platform/png_file.h"
#include "tests/save_tool/save_fixture.h"
#include "tests/support/headless.h"

namespace velka::test {
namespace {

using namespace velka::inspect;

// Parses the bytes in the given program's layout and turns a refusal into a non-fatal test failure
// that prints the formatted fault. The view is returned either way, so a caller after a failed
// parse gets whatever ParseContainer left in it.
ContainerView Parse(const std::vector<uint8_t>& bytes, Program program) {
  ContainerView v;
  ContainerFault fault;
  EXPECT_TRUE(ParseContainer(bytes, program, v, fault)) << FormatFault(fault);
  return v;
}

// Linear search of one slot's decoded records by name; it returns nullptr when the layout has no
// such record. The rec lambda in the damage test dereferences the result, so a name must exist in
// that program's layout: "visited map" and "animation" exist only for Velka2.
const RecordPlace* FindRecord(const SlotView& s, const std::string& name) {
  for (const RecordPlace& p : s.records)
    if (name == p.name) return &p;
  return nullptr;
}

// The temporary stream is flushed and closed at the end of the full expression, so the file is
// complete before the tool or parser reads it.
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A container from Container(n) holds only the header, and both layouts must read it alike. It has
// n slot offsets but no settings, persistent or read-text block and no used slot.
TEST(ContainerView, FreshHeaderOnlyContainerHasNoBlocksOrSlots) {
  for (Program p : {Program::Velka2, Program::VelkaSys}) {
    Container c(10);
    ContainerView v = Parse(c.bytes, p);
    EXPECT_EQ(v.slotCount, 10);
    EXPECT_EQ(v.slotOffsets.size(), 10u);
    EXPECT_FALSE(v.settings || v.persistent || v.readText);
    EXPECT_TRUE(v.slots.empty());
  }
  // No slots at all: the header is just the five fixed integers.
  EXPECT_EQ(Parse(Container(0).bytes, Program::Velka2).slotCount, 0);
}

TEST(ContainerView, SettingsWrittenBeforeAnySlotFollowTheHeader) {
  Container c(10);
  // The header is five fixed integers (20 bytes) followed by one offset per slot. With ten slots
  // that is 20 + 10 * 4 = 60, so a block appended before any slot lands at 60.
  const uint32_t at = c.Append(1, SettingsBlock());
  EXPECT_EQ(at, 60u);
  ContainerView v = Parse(c.bytes, Program::Velka2);
  ASSERT_TRUE(v.settings);
  // The settings block is 256 bytes, so it decodes as 64 integers: index 63 is the last one, and
  // indices 0 and 36 are the values SettingsBlock placed there.
  EXPECT_EQ((*v.settings)[0], 1000);
  EXPECT_EQ((*v.settings)[36], 1036);
  EXPECT_EQ((*v.settings)[63], 0);
  EXPECT_TRUE(v.slots.empty());
}

// FullContainer fills every block and uses slots 1 and 3, with slot 3 last saved. The same
// expectations hold for both layouts except where velka2 selects a different value or the test is
// limited to Velka2.
TEST(ContainerView, DecodesBlocksAndSlotsOneAndThreeOfBothPrograms) {
  for (Program p : {Program::Velka2, Program::VelkaSys}) {
    const bool velka2 = p == Program::Velka2;
    SCOPED_TRACE(velka2 ? "velka2" : "velkasys");
    Container c = FullContainer(p);
    ContainerView v = Parse(c.bytes, p);
    EXPECT_EQ(v.lastSaved, 3);
    ASSERT_TRUE(v.persistent);
    EXPECT_EQ(v.persistent->firstFlag, 100);
    EXPECT_EQ(v.persistent->flagBytes, (std::vector<uint8_t>{0x09, 0x08}));
    EXPECT_EQ(v.persistent->values, (std::vector<int32_t>{9, -2}));
    ASSERT_TRUE(v.readText);
    // Velka2 keeps 128 bytes per read-text row, so its 2 rows take 256 bytes. VelkaSys reports 3
    // rows in 3 bytes.
    EXPECT_EQ(v.readText->rows, velka2 ? 2 : 3);
    EXPECT_EQ(v.readText->bytes.size(), velka2 ? 256u : 3u);

    ASSERT_EQ(v.slots.size(), 2u);
    EXPECT_EQ(v.slots[0].index, 1);
    EXPECT_EQ(v.slots[1].index, 3);
    const SlotView& s = v.slots[0];
    EXPECT_EQ(s.date, kDate);
    EXPECT_EQ(s.time, kTime);
    EXPECT_EQ(Cp932ToUtf8(s.text), "はじまりの村");
    EXPECT_EQ(s.thumbWidth, 4);
    ASSERT_EQ(s.thumbnail.size(), 36u);
    EXPECT_EQ(s.thumbnail[35], ThumbByte(35));
    EXPECT_EQ(s.resumeScript, "MAIN.SNR");
    EXPECT_EQ(s.resumeLabel, 5);

    // The records lie back to back and fill the snapshot to its end.
    ASSERT_EQ(s.records.size(), velka2 ? 10u : 8u);
    // Records begin after the fixed snapshot head and the thumbnail. The thumbnail here is 4 wide
    // and 36 bytes, which the PNG test below reads as 4 x 3 pixels of 3 bytes each.
    uint32_t next = s.offset + kSnapshotFixedSize + 36;
    for (const RecordPlace& r : s.records) {
      EXPECT_EQ(r.offset, next) << r.name;
      next += r.size;
    }
    // Ending exactly at offset + size shows there is neither a gap nor a trailing byte between the
    // records and the end of the snapshot.
    EXPECT_EQ(next, s.offset + s.size);
    EXPECT_EQ(FindRecord(s, "visited map") != nullptr, velka2);
    EXPECT_EQ(FindRecord(s, "animation") != nullptr, velka2);

    EXPECT_TRUE(s.backlogRecording);
    EXPECT_TRUE(s.readMarking);
    EXPECT_EQ(s.readRow, 2);
    EXPECT_EQ(s.readReserved, -1);
    EXPECT_EQ(s.musicName, "BGM01.OGG");
    EXPECT_TRUE(s.musicLoop);
    EXPECT_EQ(s.flagCount, 10u);
    EXPECT_EQ(s.flagBytes, (std::vector<uint8_t>{0x02, 0x02}));
    EXPECT_EQ(s.variables, (std::vector<int32_t>{0, 7, -5}));
    ASSERT_EQ(s.images.size(), 3u);
    EXPECT_EQ(s.images[0].kind, SavedImageEntry::kNamed);
    EXPECT_EQ(s.images[0].name, "FACE.GGP");
    EXPECT_EQ(s.images[1].kind, SavedImageEntry::kBlank);
    EXPECT_EQ(s.images[1].width, 4);
    EXPECT_EQ(s.images[1].pixelKind, 1);
    EXPECT_EQ(s.images[2].kind, SavedImageEntry::kEmpty);
    EXPECT_EQ(s.layerOrder, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(s.layers.size(), 2u);
    EXPECT_EQ(s.controlSlots, 3);
    ASSERT_EQ(s.controls.size(), 1u);
    EXPECT_EQ(s.controls[0].slot, 1);
    EXPECT_EQ(s.controls[0].type, kSlider);
    EXPECT_EQ(s.controls[0].layer, 4);
    EXPECT_EQ(s.controls[0].rect.right, 110);
    EXPECT_EQ(s.controls[0].action.file, "MENU.SNR");
    EXPECT_EQ(s.controls[0].action.call, 1);
    if (velka2) {
      EXPECT_EQ(s.mapWidth, 9);
      EXPECT_EQ(s.mapDepth, 2);
      EXPECT_EQ(s.mapBits.size(), 8u);
      EXPECT_EQ(s.animationName, "WALK.GAN");
      EXPECT_EQ(s.animationFlags, (std::array<uint8_t, 4>{1, 0, 1, 0}));
      EXPECT_EQ(s.animationTime, 150u);
    }
    // Slot 3 was saved with no thumbnail and no text, so both decode as empty.
    EXPECT_EQ(v.slots[1].thumbWidth, 0);
    EXPECT_TRUE(v.slots[1].text.empty());
  }
}

// Each program's container is refused in the other program's layout, in both directions.
TEST(ContainerView, OneProgramsSlotsAreRefusedAsTheOthers) {
  // The record sets differ, so a slot never reads whole in the other layout.
  ContainerView v;
  ContainerFault fault;
  EXPECT_FALSE(ParseContainer(FullContainer(Program::Velka2).bytes, Program::VelkaSys, v, fault));
  EXPECT_FALSE(ParseContainer(FullContainer(Program::VelkaSys).bytes, Program::Velka2, v, fault));
}

// Every proper prefix of a full container, from 0 bytes up to one byte short, must be refused. The
// reported fault offset must not lie past the bytes that exist, and the message must not be empty.
TEST(ContainerView, EveryTruncationIsRefusedWithinTheFile) {
  for (Program p : {Program::Velka2, Program::VelkaSys}) {
    const std::vector<uint8_t> full = FullContainer(p).bytes;
    for (size_t n = 0; n < full.size(); ++n) {
      const std::vector<uint8_t> cut(full.begin(), full.begin() + std::ptrdiff_t(n));
      ContainerView v;
      ContainerFault fault;
      ASSERT_FALSE(ParseContainer(cut, p, v, fault)) << n;
      ASSERT_LE(fault.offset, n) << n << ": " << fault.message;
      ASSERT_FALSE(fault.message.empty());
    }
  }
}

TEST(ContainerView, DamagedContainersAreRefusedAtTheirFirstFault) {
  const Program p = Program::Velka2;
  const Container good = FullContainer(p);
  const ContainerView gv = Parse(good.bytes, p);
  const SlotView& s1 = gv.slots[0];
  // Slot offsets come from the undamaged parse. Each damage rewrites one value in place, so these
  // offsets still point at the same bytes in the damaged copy.
  const uint32_t slot1 = s1.offset, slot3 = gv.slots[1].offset;
  // The file size is used to build offsets and counts that land exactly at or just past the end of
  // the file.
  const uint32_t size = static_cast<uint32_t>(good.bytes.size());
  auto rec = [&](const char* name) { return FindRecord(s1, name)->offset; };
  // Writes a little-endian 32-bit value. Header fields sit at 0 (slot count), 4 (settings), 8
  // (persistent), 16 (last saved) and 20 + 4 * i (slot i's offset). Slot 1 is at 24 and slot 3 at
  // 32.
  auto set = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { StoreLe32(b.data() + at, v); };

  // Each case damages a fresh copy of the good container. It names the offset the fault must
  // report and a fragment its message must contain.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    // This is not always where the damage was written. A thumbnail height written at +272 is
    // reported at the width field at +268. A control value written at +76 is reported at the
    // control record's start at +52. A persistent count at +12 is reported at +4.
    size_t offset;
    const char* says;
  } cases[] = {
      {"file shorter than the fixed header", [](auto& b) { b.resize(12); }, 0, "at least 20"},
      {"slot count larger than the header fits", [&](auto& b) { set(b, 0, size / 4); }, 0, "needs a header"},
      {"negative slot count", [&](auto& b) { set(b, 0, 0xFFFFFFFF); }, 0, "negative"},
      {"last saved slot outside the slots", [&](auto& b) { set(b, 16, 5); }, 16, "last saved slot 5"},
      {"settings offset beyond the file", [&](auto& b) { set(b, 4, size + 10); }, 4, "needs 256 bytes"},
      {"settings block cut by the end of the file", [&](auto& b) { set(b, 4, size - 100); }, 4, "needs 256"},
      {"persistent offset inside the header", [&](auto& b) { set(b, 8, 12); }, 8,
       "inside the 40-byte header"},
      {"persistent counts past the file", [&](auto& b) { set(b, gv.persistentOffset + 12, 0x10000000); },
       gv.persistentOffset + 4, "variables"},
      {"read-text byte count not rows x 128", [&](auto& b) { set(b, gv.readTextOffset + 4, 255); },
       gv.readTextOffset + 4, "not 2 rows"},
      {"read-text rows past the file",
       [&](auto& b) { set(b, gv.readTextOffset, 1000), set(b, gv.readTextOffset + 4, 128000); },
       gv.readTextOffset + 8, "128000 bytes"},
      {"slot offset beyond the file", [&](auto& b) { set(b, 24, size); }, 24, "slot 1's snapshot"},
      {"slot offset inside the header", [&](auto& b) { set(b, 32, 36); }, 32, "inside"},
      {"two slots naming the same snapshot", [&](auto& b) { set(b, 32, slot1); }, 32,
       "slot 3's snapshot (bytes 586-2240) overlaps slot 1's snapshot"},
      {"snapshot size below its head", [&](auto& b) { set(b, slot1, 100); }, slot1,
       "below its 292-byte head"},
      {"snapshot size past the file", [&](auto& b) { set(b, slot3, size); }, slot3, "runs past the end"},
      {"thumbnail larger than the snapshot", [&](auto& b) { set(b, slot1 + 272, 1000); }, slot1 + 268,
       "4 x 1000 thumbnail"},
      {"flag count past the snapshot", [&](auto& b) { set(b, rec("flags"), 0x7FFFFFF0); }, rec("flags"),
       "flag count"},
      {"variable count past the snapshot", [&](auto& b) { set(b, rec("variables"), 1000); }, rec("variables"),
       "variable count 1000"},
      {"image count past the snapshot", [&](auto& b) { set(b, rec("image table"), 0xFFFFFFFF); },
       rec("image table"), "image count"},
      {"blank image of unknown kind", [&](auto& b) { b[rec("image table") + 4 + 12 + 6] = 9; },
       rec("image table") + 4 + 12 + 6, "pixel kind 9"},
      {"layer count past the snapshot", [&](auto& b) { set(b, rec("layer windows"), 0x1000000); },
       rec("layer windows"), "layer count"},
      {"layer order naming a slot twice", [&](auto& b) { set(b, rec("layer windows") + 8, 1); },
       rec("layer windows") + 8, "named twice"},
      {"layer with unknown flag bits", [&](auto& b) { set(b, rec("layer windows") + 12, 0x80); },
       rec("layer windows") + 12, "layer 0"},
      {"control slot count past the snapshot", [&](auto& b) { set(b, rec("control panel"), 100000); },
       rec("control panel"), "control slot count"},
      {"control of unknown type", [&](auto& b) { set(b, rec("control panel") + 48, 5); },
       rec("control panel") + 48, "unknown type 5"},
      {"control record out of range", [&](auto& b) { set(b, rec("control panel") + 76, 7); },
       rec("control panel") + 52, "control slot 1"},
      {"music loop flag neither 0 nor 1", [&](auto& b) { set(b, rec("music") + 12, 2); }, rec("music"),
       "music"},
      {"visited map length not its volume", [&](auto& b) { set(b, rec("visited map") + 12, 9); },
       rec("visited map"), "visited map"},
      {"animation flag above 1", [&](auto& b) { b[rec("animation") + 13] = 2; }, rec("animation") + 13,
       "animation flag 1"},
      {"animation command index past an ended program", [&](auto& b) { set(b, rec("animation") + 20, 1025); },
       rec("animation") + 20, "index 1025 is outside 0-1024"},
      {"bytes after the last record", [&](auto& b) { set(b, slot1, s1.size + 4); }, slot1 + s1.size,
       "4 bytes after the last record"},
  };
  // Every case starts from good.bytes, so one damage never leaks into the next case.
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good.bytes;
    c.damage(bytes);
    ContainerView v;
    ContainerFault fault;
    ASSERT_FALSE(ParseContainer(bytes, p, v, fault)) << c.what;
    EXPECT_EQ(fault.offset, c.offset) << c.what << ": " << fault.message;
    EXPECT_NE(fault.message.find(c.says), std::string::npos) << c.what << ": " << fault.message;
  }

  // The index a program leaves when it ends at its last command is no damage.
  std::vector<uint8_t> ended = good.bytes;
  set(ended, rec("animation") + 20, 1024);
  EXPECT_EQ(Parse(ended, p).slots[0].animationCommand, 1024);
}

// Runs the built tool as a separate process in a temporary folder. It checks chosen lines of the
// text dump, the PNG thumbnails written to the folder named by --thumbnails, and the JSON dump.
TEST(SaveTool, DumpsTextAndJsonAndWritesThumbnails) {
  TempDir dir;
  const auto file = dir.path() / "SAVE";
  WriteBytes(file, FullContainer(Program::Velka2).bytes);
  const auto tool = ProgramPath("velka");

  RunResult text = RunProgram(tool, dir.path(), {"save", "dump", file.string(), "--thumbnails", "thumbs"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  for (const char* line :
       {"slots: 5, last saved: 3, used: 2\n", "   0 animation time scale: 1000\n", "  36 voice Z: 1036\n",
        "persistent at 296: flags 100 + 12, variables 50 + 2\n", "  set flags: 100 103 111\n",
        "  values: 50=9 51=-2\n", "  row 1 read: 0 9\n", "  saved: 2007/03/04 11:06:47\n",
        "  text: \"はじまりの村\"\n", "  resume: \"MAIN.SNR\" label 5\n", ": recording on\n",
        "      set: 1 9\n", "      nonzero: 1=7 2=-5\n", ": 9 x 2 x 2, set bits: 1\n",
        "  1: blank 4 x 3 RGB\n", "2 layers, order 1 0\n",
        "  1: type 4 layer 4 (10, 20)-(110, 40), action \"MENU.SNR\" entry 3 (call)\n",
        ": \"WALK.GAN\" in layer 4, playing 1 paused 0 loaded 1 finish 0, command 2, 150 ms, "
        "frame 3\n"})
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;

  std::vector<uint32_t> px;
  int w = 0, h = 0;
  // The thumbnail folder is given as a relative name and resolves inside the run folder, and the
  // file is named after its slot index.
  ASSERT_TRUE(platform::ReadPng((dir.path() / "thumbs" / "slot1.png").string(), px, w, h));
  ASSERT_EQ(w, 4);
  ASSERT_EQ(h, 3);
  for (size_t i = 0; i < px.size(); ++i) {
    // Each PNG pixel packs its three stored thumbnail bytes with full alpha: the first byte goes
    // in the lowest 8 bits and the third in bits 16-23. For example, pixel 0 is 0xFF000000 |
    // ThumbByte(2) << 16 | ThumbByte(1) << 8 | ThumbByte(0).
    const uint32_t want = 0xFF000000u | uint32_t(ThumbByte(i * 3 + 2)) << 16 |
                          uint32_t(ThumbByte(i * 3 + 1)) << 8 | ThumbByte(i * 3);
    ASSERT_EQ(px[i], want) << i;
  }
  // A slot without a thumbnail gets no PNG file at all, not an empty one.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "thumbs" / "slot3.png"));  // slot 3 has no thumbnail

  RunResult json = RunProgram(tool, dir.path(), {"save", "dump", file.string(), "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  for (const char* part :
       {"\"program\":\"velka2\"", "\"slotOffsets\":[0,", "\"setFlags\":[100,103,111]", "\"read\":[[],[0,9]]",
        "\"slot\":1,", "\"saved\":\"2007/03/04 11:06:47\"", "\"text\":\"はじまりの村\"",
        "\"variables\":[0,7,-5]", "{\"kind\":\"blank\",\"width\":4,\"height\":3,\"pixelKind\":1}",
        "\"order\":[1,0]", "\"action\":{\"file\":\"MENU.SNR\",\"entry\":3,\"call\":1}",
        "\"visitedMap\":{\"width\":9,\"height\":2,\"depth\":2,\"bitsSet\":1}", "\"flags\":[1,0,1,0]"})
    EXPECT_NE(json.out.find(part), std::string::npos) << part << "\n" << json.out;
  // Brackets balance outside strings and every string is closed.
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < json.out.size(); ++i) {
    const char ch = json.out[i];
    // A backslash inside a string skips the next character, so an escaped quote does not end the
    // string.
    if (inString && ch == '\\') {
      ++i;
    } else if (ch == '"') {
      inString = !inString;
    } else if (!inString && (ch == '{' || ch == '[')) {
      ++depth;
    } else if (!inString && (ch == '}' || ch == ']')) {
      ASSERT_GE(--depth, 0) << i;
    }
  }
  EXPECT_EQ(depth, 0);
  EXPECT_FALSE(inString);
}

// With --program velkasys the dump shows the read-text block row by row, one value per row, and
// has no visited-map or animation section.
TEST(SaveTool, VelkaSysLayoutDumpsWithoutMapAndAnimation) {
  TempDir dir;
  const auto file = dir.path() / "SAVE.SAV";
  WriteBytes(file, FullContainer(Program::VelkaSys).bytes);
  RunResult r =
      RunProgram(ProgramPath("velka"), dir.path(), {"save", "dump", file.string(), "--program", "velkasys"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("read text at"), std::string::npos);
  EXPECT_NE(r.out.find("  row 1: 7\n  row 2: 255\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("visited map"), std::string::npos);
  EXPECT_EQ(r.out.find("animation at"), std::string::npos);
}

// Exit status 0 means the container reads, 1 means it is damaged or in the wrong layout, and 64 is
// a usage error such as an unknown program name.
TEST(SaveTool, CheckSaysOkOrNamesTheFirstFault) {
  TempDir dir;
  const auto tool = ProgramPath("velka");
  Container c = FullContainer(Program::Velka2);
  WriteBytes(dir.path() / "GOOD", c.bytes);
  // This moves slot 1's offset (header byte 24) far past the end of the file, so the first fault
  // is reported at offset 24.
  StoreLe32(c.bytes.data() + 24, 1u << 30);
  WriteBytes(dir.path() / "BAD", c.bytes);

  RunResult ok = RunProgram(tool, dir.path(), {"save", "check", "GOOD"});
  EXPECT_EQ(ok.exitCode, 0);
  EXPECT_EQ(ok.out, "ok\n");
  RunResult bad = RunProgram(tool, dir.path(), {"save", "check", "BAD"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.out.find("damaged container: offset 24: slot 1's snapshot"), std::string::npos) << bad.out;
  RunResult dump = RunProgram(tool, dir.path(), {"save", "dump", "BAD"});
  EXPECT_EQ(dump.exitCode, 1);
  // On a damaged file, dump writes nothing to standard output and reports the fault on standard
  // error.
  EXPECT_TRUE(dump.out.empty());
  EXPECT_NE(dump.err.find("offset 24:"), std::string::npos) << dump.err;
  // The wrong program's layout is a fault too, and usage errors are not faults.
  EXPECT_EQ(RunProgram(tool, dir.path(), {"save", "check", "GOOD", "--program", "velkasys"}).exitCode, 1);
  EXPECT_EQ(RunProgram(tool, dir.path(), {"save", "check", "GOOD", "--program", "velka3"}).exitCode, 64);
  RunResult help = RunProgram(tool, dir.path(), {"save", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("velka save dump FILE"), std::string::npos);
}

// Without --program the layout that reads the file is taken (a container
// with no slot and no read-text block reads alike in both); a file damaged in
// both layouts is reported in the one that reads further, naming the option
// for the other. Options go before or after the file name.
TEST(SaveTool, TellsTheLayoutsApartAndTakesOptionsAnywhere) {
  TempDir dir;
  const auto tool = ProgramPath("velka");
  const std::vector<uint8_t> sys = FullContainer(Program::VelkaSys).bytes;
  WriteBytes(dir.path() / "SYS", sys);
  WriteBytes(dir.path() / "FRESH", Container(3).bytes);
  // CUT is the VelkaSys container one byte short, so it is damaged in both layouts. The tool
  // reports it as VelkaSys and names the option that reads it as Velka2.
  WriteBytes(dir.path() / "CUT", std::vector<uint8_t>(sys.begin(), sys.end() - 1));

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // a part of standard output
  };
  // Two file names, or --program with no value after it, are usage errors (64).
  const Case cases[] = {
      {{"save", "check", "SYS"}, 0, "ok\n"},
      {{"save", "dump", "SYS"}, 0, "velkasys layout, found by itself\n"},
      {{"save", "dump", "SYS"}, 0, "  row 1: 7\n  row 2: 255\n"},
      {{"save", "dump", "--json", "--program", "velkasys", "SYS"}, 0, "\"program\":\"velkasys\""},
      {{"save", "check", "--program", "velkasys", "SYS"}, 0, "ok\n"},
      {{"save", "dump", "FRESH"}, 0, "velka2 and velkasys layouts alike\n"},
      {{"save", "check", "CUT"},
       1,
       "(it looks like a velkasys container; add --program velka2 to read it as the other)\n"},
      {{"save", "check", "--program", "velkasys", "CUT"}, 1, "damaged container: offset "},
      {{"save", "check", "SYS", "FRESH"}, 64, ""},
      {{"save", "check", "--program"}, 64, ""},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    RunResult r = RunProgram(tool, dir.path(), c.args);
    EXPECT_EQ(r.exitCode, c.status) << r.out << r.err;
    // For an empty expected fragment, find returns 0, so those cases check only the exit status.
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
  }
  // Without --program, the SYS file is taken in the VelkaSys layout, so its dump has no
  // visited-map section.
  RunResult dump = RunProgram(tool, dir.path(), {"save", "dump", "SYS"});
  EXPECT_EQ(dump.out.find("visited map"), std::string::npos);
}

// Writes the fuzz target's seed containers when VELKA_WRITE_SAVE_SEEDS names
// a folder (fuzz/corpus/save_container/ holds their output).
TEST(SaveTool, WritesFuzzSeedsOnRequest) {
  // The test is skipped unless the variable is set. When set, it must name an existing folder,
  // since nothing here creates it.
  const char* to = std::getenv("VELKA_WRITE_SAVE_SEEDS");
  if (to == nullptr) GTEST_SKIP() << "VELKA_WRITE_SAVE_SEEDS is not set";
  const std::filesystem::path dir(to);
  // The three seeds are a header-only container with ten slots and the full container of each
  // program.
  WriteBytes(dir / "fresh", Container(10).bytes);
  WriteBytes(dir / "velka2", FullContainer(Program::Velka2).bytes);
  WriteBytes(dir / "velkasys", FullContainer(Program::VelkaSys).bytes);
}

}  // namespace
}  // namespace velka::test
