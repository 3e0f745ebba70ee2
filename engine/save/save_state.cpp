/*
 * Implements the save commands as a read, rebuild, replace cycle. Open reads and parses the whole
 * container, Container produces the next bytes in memory, and ReplaceFile commits them.
 * TakeSnapshot builds a slot image in snapshot_: a fixed head, a thumbnail, a resume point and the
 * subsystem records. WriteSlot stores that image, and LoadSlot checks a stored image with
 * SnapshotHead and CheckRecords before anything in the game changes. Every error pairs a
 * string-table text with kCode combined with a code for the operation.
 */
#include "engine/save/save_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "engine/core/byte_io.h"
#include "engine/engine.h"
#include "engine/save/blocks.h"
#include "engine/save/container.h"
#include "engine/save/file_system.h"
#include "engine/save/snapshot_records.h"

namespace velka {
namespace {

constexpr uint32_t kCode = 0x010A0000;
constexpr uint32_t kTextBytes = 256;
constexpr uint32_t kNameBytes = 12;
// Thumbnails larger than this are refused like a failed allocation.
constexpr uint64_t kMaxThumbnailBytes = uint64_t{1} << 30;

SaveError WriteFailure(uint32_t code) { return {text_id::kSaveWrite, code}; }
// The interpreter's result r is added to the base code, so r = 3 under kCode | 0x0710 reports
// kCode | 0x0713.
SaveError ScriptFailure(uint32_t code, int r) { return {text_id::kCommandError, code + uint32_t(r)}; }

SaveTime ToSaveTime(const std::tm& t) {
  // std::tm counts years from 1900 and months from 0, so both are shifted to calendar values.
  return SaveTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

SaveTime LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return ToSaveTime(t);
}

// On the virtual platform a save is dated by the game's own clock, counted
// from 2000-01-01 00:00:00, so that two runs write and show the same slots.
std::function<SaveTime()> SaveClock(platform::IHost& host) {
  // The lambda keeps a reference to host, so the host must outlive the returned clock.
  if (!host.IsVirtual()) return LocalNow;
  return [&host] {
    constexpr std::time_t k2000 = 946684800;
    const std::time_t now = k2000 + host.TimeMs() / 1000;
    std::tm t{};
    // gmtime_r applies no local time zone, so the same game time gives the same date on any
    // machine.
    gmtime_r(&now, &t);
    return ToSaveTime(t);
  };
}

// What a snapshot's first bytes say, checked against its size.
struct SnapshotHead {
  uint32_t date = 0, time = 0;
  std::string text;
  int32_t width = 0, height = 0;
  uint64_t thumbnailBytes = 0;
  // False when the thumbnail does not fit the snapshot before the resume point.
  bool Read(std::span<const uint8_t> snapshot) {
    ByteReader r(snapshot);
    const uint32_t size = r.U32();
    date = r.U32();
    time = r.U32();
    text = r.FixedString(kTextBytes);
    width = r.I32();
    height = r.I32();
    if (!r.ok() || width < 0 || height < 0) return false;
    // 64-bit arithmetic keeps the product from wrapping; a 4 x 2 thumbnail is 4 * 2 * 3 = 24
    // bytes.
    thumbnailBytes = uint64_t(width) * uint64_t(height) * 3;
    // The resume point follows the thumbnail, a 12-byte script name and a 4-byte label, and it too
    // must fit within the size word the snapshot records.
    return kSnapshotHeadBytes + thumbnailBytes + kNameBytes + 4 <= size;
  }
};

}  // namespace

std::string FormatSaveDate(uint32_t date, uint32_t time) {
  char buf[32];
  // Each field keeps only its last two decimal digits, so a time word of 13*65536 + 5*256 + 9
  // prints as 13:05:09.
  std::snprintf(buf, sizeof buf, "%02u/%02u/%02u %02u:%02u:%02u", (date >> 16) % 100,
                ((date >> 8) & 0xFF) % 100, (date & 0xFF) % 100, (time >> 16) % 100,
                ((time >> 8) & 0xFF) % 100, (time & 0xFF) % 100);
  return buf;
}

CSaveState::CSaveState(Engine& e) : fs(&DiskFileSystem()), clock(SaveClock(e.host)), e_(e) { Reset(); }

void CSaveState::Reset() {
  name_ = "SAVE";
  slotCount_ = kDefaultSlotCount;
  snapshot_ = {};
  thumbnailImage_ = -1;
  readTextInStep_ = false;
}

std::string CSaveState::Path() const {
  // Directory and name are joined with no separator inserted.
  return (e_.saveDirectory.empty() ? e_.baseDir : e_.saveDirectory) + name_;
}

// A larger declared count admits extra slots, and a larger stored count is never cut down.
int32_t CSaveState::SlotLimit(const Container& c) const { return std::max(c.slotCount(), slotCount_); }

int CSaveState::Open(Container& c) const {
  std::vector<uint8_t> bytes;
  if (!fs->ReadAll(Path(), bytes)) return 1;
  return c.Parse(std::move(bytes)) ? 0 : 2;
}

// --- the container ---

SaveError CSaveState::DeclareContainer(const std::string& name, int32_t slots) {
  // The container stays in its folder: a name with a path is refused.
  if (name.empty() || name.find_first_of("/\\") != std::string::npos) return {text_id::kSaveCreate, kCode};
  // A count beyond the cap is a script fault: its header alone would be
  // gigabytes that every later operation reads.
  if (slots > kMaxSlotCount) return {text_id::kSaveCreate, kCode};
  // A name without a dot gets .SAV, so GAME becomes GAME.SAV, while GAME.DAT is kept as written.
  name_ = name.find('.') == std::string::npos ? name + ".SAV" : name;
  slotCount_ = slots;
  readTextInStep_ = false;
  // An existing file is left untouched, whatever slot count it stores; only a missing one is
  // created empty.
  if (fs->Exists(Path())) return {};
  const int step = ReplaceFile(*fs, Path(), EmptyContainer(slots));
  if (step == 0) return {};
  // ReplaceFile's failing step picks the low bits: step 1 gives kCode itself, and any other step
  // gives kCode | 1.
  return {text_id::kSaveCreate, kCode | (step == 1 ? 0x00u : 0x01u)};
}

void CSaveState::LastSavedSlot(int32_t variable) {
  Container c(e_.profile.facts.readTableBits);
  // Header field 4 is read only from a container that opened cleanly; any open failure stores 0.
  e_.script.ints.Set(variable, Open(c) == 0 ? static_cast<int32_t>(c.Field(4)) : 0);
}

// --- the snapshot ---

SaveError CSaveState::TakeSnapshot(int32_t image, int32_t w, int32_t h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  const uint64_t thumbnailBytes = uint64_t(w) * uint64_t(h) * 3;
  CImage* img = e_.images.Get(image);
  thumbnailImage_ = -1;
  // A capture happens only into an existing image that holds no pixels yet, within the cap. Only
  // then is the image remembered, so that WriteRecords leaves it out and DiscardSnapshot clears
  // it.
  if (img != nullptr && img->pixels == nullptr && thumbnailBytes <= kMaxThumbnailBytes) {
    auto lock = e_.display.Lock();
    img->CaptureScreen(e_.display.device.get(), w, h);
    thumbnailImage_ = image;
  }
  // Only a w x h GT_RGB image is a thumbnail; anything else stores zeros.
  const bool fits =
      img != nullptr && img->pixels != nullptr && img->width == w && img->height == h && img->kind == GT_RGB;

  // The old snapshot is dropped before any check, so a failing call leaves none and WriteSlot then
  // stores nothing.
  snapshot_ = {};
  const uint64_t total = kSnapshotMinBytes + thumbnailBytes + RecordsSize(e_);
  if (thumbnailBytes > kMaxThumbnailBytes) return WriteFailure(kCode | 0x0500);
  try {
    // Reserving the whole total up front turns an allocation failure into a reported error instead
    // of an exception in mid-write.
    snapshot_.reserve(total);
  } catch (const std::bad_alloc&) {
    return WriteFailure(kCode | 0x0500);
  }
  ByteWriter wr(snapshot_);
  const SaveTime t = clock();
  wr.U32(static_cast<uint32_t>(total));
  // Month and day take one byte each below the year: month 5 and day 9 give a low word of 5*256 +
  // 9 = 1289.
  wr.U32(static_cast<uint32_t>(t.year * 65536 + t.month * 256 + t.day));
  wr.U32(static_cast<uint32_t>(t.hour * 65536 + t.minute * 256 + t.second));
  wr.FixedString(e_.messageDisplay.CurrentText(), kTextBytes);
  wr.I32(w);
  wr.I32(h);
  // Zeros keep the thumbnail area at w*h*3 bytes whatever the image holds, so offsets derived from
  // width and height stay valid on load.
  if (fits)
    wr.Bytes(std::span<const uint8_t>(img->pixels, thumbnailBytes));
  else
    wr.Zeros(thumbnailBytes);
  wr.FixedString(e_.script.resumeScript, kNameBytes);
  wr.I32(e_.script.resumeLabel);
  WriteRecords(e_, wr, thumbnailImage_);
  return {};
}

void CSaveState::DiscardSnapshot() {
  snapshot_ = {};
  // Only the image this snapshot captured into is cleared, so a later TakeSnapshot, which needs an
  // image without pixels, can capture into it again.
  if (CImage* img = e_.images.Get(thumbnailImage_)) img->Clear();
  thumbnailImage_ = -1;
}

void CSaveState::DescribeSnapshot(int32_t s) {
  SnapshotHead head;
  const bool have = !snapshot_.empty() && head.Read(snapshot_);
  e_.script.strs.Set(s, have ? FormatSaveDate(head.date, head.time) : std::string());
  // The text goes to the string after the date; int64 keeps s + 1 from overflowing.
  e_.script.strs.Set(int64_t{s} + 1, have ? head.text : std::string());
}

// --- slots ---

SaveError CSaveState::WriteSlot(int32_t k) {
  if (snapshot_.empty()) return {};  // nothing to store
  Container c(e_.profile.facts.readTableBits);
  const int opened = Open(c);
  if (opened == 1) return WriteFailure(kCode | 0x0600);
  const int32_t slots = SlotLimit(c);
  // A damaged header and an out-of-range slot share one code, while an unreadable file has its
  // own.
  if (opened == 2 || k < 0 || k >= slots) return WriteFailure(kCode | 0x0601);

  std::vector<uint8_t> next;
  if (c.PlanSlot(k, snapshot_.size()) != Container::SlotWrite::kRewrite) {
    if (!c.PutSlot(k, snapshot_, next)) return WriteFailure(kCode | 0x0604);
    const int step = ReplaceFile(*fs, Path(), next);
    if (step != 0) return WriteFailure(kCode | (step == 4 ? 0x0606u : 0x0605u));
    return {};
  }
  int32_t failed = 0;
  // The rewrite is given the slot limit, so writing a declared slot beyond the stored count grows
  // the container.
  if (!c.Rewrite(slots, k, snapshot_, ReadTextForRewrite(c), next, failed)) {
    static constexpr uint32_t kBlockCodes[] = {0, 0x060A, 0x060C, 0x0610};
    // failed values 1 to 3 index kBlockCodes. The value -1 - k, which names the slot being
    // written, gives 0x0611, and any other value gives 0x0612.
    return WriteFailure(kCode | (failed > 0 ? kBlockCodes[failed] : failed == -1 - k ? 0x0611u : 0x0612u));
  }
  const int step = ReplaceFile(*fs, Path(), next);
  static constexpr uint32_t kStepCodes[] = {0, 0x0608, 0x0611, 0x0615, 0x0615};
  if (step != 0) return WriteFailure(kCode | kStepCodes[step]);
  return {};
}

SaveError CSaveState::LoadSlot(int32_t k) {
  Container c(e_.profile.facts.readTableBits);
  const int opened = Open(c);
  if (opened == 1) return WriteFailure(kCode | 0x0700);
  if (opened == 2 || k < 0 || k >= SlotLimit(c)) return WriteFailure(kCode | 0x0701);
  CScript& s = e_.script;
  const Container::Part part = k < c.slotCount() ? c.SlotPart(k) : Container::Part{};
  // An absent slot, including a declared one past the stored count, restarts from START.SNR with a
  // cleared call stack instead of failing.
  if (!part.present) {
    s.ClearCallStack();
    const int r = s.Load("START.SNR");
    return r == 0 ? SaveError{} : ScriptFailure(kCode | 0x0710, r);
  }
  if (!part.whole) return WriteFailure(kCode | 0x0702);

  // Check everything before the game changes.
  SnapshotHead head;
  if (!head.Read(part.bytes)) return WriteFailure(kCode | 0x0704);
  ByteReader r(part.bytes);
  // The reader skips the head and the thumbnail, whose size Read has already bounded, to reach the
  // resume point.
  r.Skip(kSnapshotHeadBytes + head.thumbnailBytes);
  const std::string script = r.FixedString(kNameBytes);
  const int32_t label = r.I32();
  const std::span<const uint8_t> records = part.bytes.subspan(r.offset());
  if (!r.ok() || !CheckRecords(e_, records)) return WriteFailure(kCode | 0x0704);

  // The current script and instruction pointer are kept so that a failed load can put the
  // interpreter back.
  const std::string before = s.CurrentName();
  const uint32_t ip = s.ip();
  if (const int loaded = s.Load(script); loaded != 0) {
    s.Load(before);
    s.SetIp(ip);
    return ScriptFailure(kCode | 0x0720, loaded);
  }
  // A save taken before the script's first label resumes at its start, as a
  // jump to a negative label does.
  const int64_t start = label < 0 ? 0 : s.LabelOffset(static_cast<uint32_t>(label));
  // An offset equal to the code size is accepted; anything outside 0 to the code size restores the
  // old script.
  if (start < 0 || start > int64_t{s.CodeSize()}) {
    s.Load(before);
    s.SetIp(ip);
    return WriteFailure(kCode | 0x0704);
  }
  // The game changes only here, after every check has passed: first the resume point, then the
  // records, then Load.SNR.
  s.SetSingleFrame(script, static_cast<uint32_t>(start));
  ApplyRecords(e_, records);
  const int loaded = s.Load("Load.SNR");
  return loaded == 0 ? SaveError{} : ScriptFailure(kCode | 0x0730, loaded);
}

SaveError CSaveState::ListSlots(int32_t first, int32_t n, int32_t image, int32_t dateBase, int32_t textBase,
                                int32_t flagBase) {
  Container c(e_.profile.facts.readTableBits);
  const int opened = Open(c);
  if (opened == 1) return WriteFailure(kCode | 0x0800);
  // A non-positive count succeeds once the file could be read, even if its header is damaged.
  if (n <= 0) return {};
  if (opened == 2 || first < 0 || int64_t{first} + n > SlotLimit(c)) return WriteFailure(kCode | 0x0801);

  std::vector<std::optional<SnapshotHead>> heads(static_cast<size_t>(n));
  // Every head is read before any script variable is set, so a damaged slot fails with nothing
  // listed.
  for (int32_t i = 0; i < n; ++i) {
    if (first + i >= c.slotCount()) break;  // declared but not yet stored: empty
    const Container::Part part = c.SlotPart(first + i);
    if (!part.present) continue;
    if (!part.whole) return WriteFailure(kCode | 0x0802);
    SnapshotHead head;
    if (!head.Read(part.bytes)) return WriteFailure(kCode | 0x0803);
    heads[size_t(i)] = head;
  }
  CImage* img = e_.images.Get(image);
  for (int32_t i = 0; i < n; ++i) {
    const std::optional<SnapshotHead>& head = heads[size_t(i)];
    e_.script.flags.Assign(int64_t{flagBase} + i, head.has_value());
    e_.script.strs.Set(int64_t{dateBase} + i, head ? FormatSaveDate(head->date, head->time) : std::string());
    e_.script.strs.Set(int64_t{textBase} + i, head ? head->text : std::string());
    if (!head || img == nullptr || img->pixels == nullptr) continue;
    // Slot i's thumbnail goes at i times its own size: with 96-byte thumbnails, i = 2 starts at
    // byte 192. A thumbnail that would pass height * pitch is skipped, but its flag and strings
    // stay set.
    const uint64_t at = uint64_t(i) * head->thumbnailBytes;
    if (at + head->thumbnailBytes > uint64_t(img->height) * uint64_t(img->pitch)) continue;
    // The part is looked up again because heads keep only parsed fields; the pixels start right
    // after the fixed head.
    const uint8_t* from = c.SlotPart(first + i).bytes.data() + kSnapshotHeadBytes;
    std::memcpy(img->pixels + at, from, head->thumbnailBytes);
  }
  return {};
}

// --- the blocks ---

SaveError CSaveState::PutBlock(int b, const std::vector<uint8_t>& block, const BlockCodes& codes) {
  Container c(e_.profile.facts.readTableBits);
  const int opened = Open(c);
  if (opened == 1) return WriteFailure(kCode | codes.open);
  if (opened == 2) return WriteFailure(kCode | codes.header);
  std::vector<uint8_t> next;
  // An empty block is refused with the write code, as is a block the container cannot place.
  if (block.empty() || !c.PutBlock(static_cast<Block>(b), block, next))
    return WriteFailure(kCode | codes.write);
  const int step = ReplaceFile(*fs, Path(), next);
  // Only step 4 gets the offset code; every other failing step reports the write code.
  if (step != 0) return WriteFailure(kCode | (step == 4 ? codes.offset : codes.write));
  return {};
}

SaveError CSaveState::WriteSettings() {
  return PutBlock(int(Block::kSettings), MakeSettingsBlock(e_), {0x0100, 0x0101, 0x0102, 0x0103});
}

void CSaveState::ReadSettings() {
  Container c(e_.profile.facts.readTableBits);
  // An unreadable container, a damaged header, or a missing or cut-short block all fall back to
  // the defaults.
  const Container::Part part = Open(c) == 0 ? c.BlockPart(Block::kSettings) : Container::Part{};
  if (part.whole)
    ApplySettingsBlock(e_, part.bytes);
  else
    ApplyDefaultSettings(e_);
}

SaveError CSaveState::WritePersistent(int32_t firstFlag, int32_t flagCount, int32_t firstVariable,
                                      int32_t variableCount) {
  return PutBlock(int(Block::kPersistent),
                  MakePersistentBlock(e_, firstFlag, flagCount, firstVariable, variableCount),
                  {0x0300, 0x0301, 0x0302, 0x0305});
}

void CSaveState::ReadPersistent() {
  Container c(e_.profile.facts.readTableBits);
  if (Open(c) != 0) return;
  const Container::Part part = c.BlockPart(Block::kPersistent);
  if (part.whole) ApplyPersistentBlock(e_, part.bytes);
}

SaveError CSaveState::WriteReadText() {
  SaveError err = PutBlock(int(Block::kReadText), MakeReadTextBlock(e_), {0x0A00, 0x0A01, 0x0A02, 0x0A03});
  // Only a successful write puts the table in step; a failure leaves the flag as it was.
  if (!err) readTextInStep_ = true;
  return err;
}

void CSaveState::ReadReadText() {
  Container c(e_.profile.facts.readTableBits);
  if (Open(c) != 0) return;
  const Container::Part part = c.BlockPart(Block::kReadText);
  if (!part.present) return;
  // A block cut short by the end of the file gives the rows it still holds.
  if (!ApplyReadTextBlock(e_, part.whole ? part.bytes : c.Tail(part.offset))) return;
  // A block that ApplyReadTextBlock refuses leaves the flag unset, so a later rewrite keeps the
  // stored block.
  readTextInStep_ = true;
}

std::optional<std::vector<uint8_t>> CSaveState::ReadTextForRewrite(const Container& c) const {
  const Container::Part stored = c.BlockPart(Block::kReadText);
  // A damaged stored block cannot be copied: the table in memory takes its place.
  if (readTextInStep_ || (stored.present && !stored.whole)) return MakeReadTextBlock(e_);
  return std::nullopt;
}

}  // namespace velka
