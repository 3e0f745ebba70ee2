/*
 * Reads a whole save container into a ContainerView for inspection and stops at the first problem,
 * recording its file offset and a message in a ContainerFault. Parser::Run checks the header, the
 * settings, persistent and read-text blocks, then each used slot. A slot's snapshot head is read
 * first, then its records in the program's order; the record readers of the backlog, visited map,
 * layers and controls check their own bytes. Each block and snapshot is claimed as a byte range,
 * so two header entries naming the same bytes are reported as an overlap. A false result always
 * comes with the fault set.
 */
#include "engine/save/container_view.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

#include "engine/core/byte_io.h"
#include "engine/graphics/control.h"
#include "engine/image/gan_format.h"
#include "engine/map/visited_map.h"
#include "engine/message/backlog.h"

namespace velka::inspect {

namespace {

// Every image table entry takes 12 bytes, named or not.
constexpr uint32_t kSavedImageBytes = 12;
constexpr uint32_t kNameBytes = 12;
// Such a slot has no record after its type word.
constexpr int32_t kEmptyControlSlot = -1;  // the type word of a panel slot without a control
// The control panel record's fixed head; ControlPanel asserts its reads add up to it.
constexpr uint32_t kPanelHeaderSize = 48;
// Name 12, four flags, then window, command, time and frame at 4 bytes each: 32.
constexpr uint32_t kAnimationRecordSize = 32;

// Formats into a 256-byte buffer, so a longer message is cut short; the attribute lets the
// compiler check the arguments against the format.
__attribute__((format(printf, 1, 2))) std::string Msg(const char* fmt, ...) {
  char buf[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

enum class RecordKind {
  kBacklog,
  kMessageDisplay,
  kMusic,
  kFlags,
  kVariables,
  kVisitedMap,
  kImageTable,
  kLayers,
  kControlPanel,
  kAnimation
};

// The records of a slot, in the order they are written.
std::span<const RecordKind> RecordOrder(Program program) {
  using enum RecordKind;
  // Velka2 slots also hold the visited map and the animation record: 10 records against VelkaSys's
  // 8.
  static constexpr RecordKind kVelka2[] = {kBacklog,    kMessageDisplay, kMusic,  kFlags,        kVariables,
                                           kVisitedMap, kImageTable,     kLayers, kControlPanel, kAnimation};
  static constexpr RecordKind kVelkaSys[] = {kBacklog,   kMessageDisplay, kMusic,  kFlags,
                                             kVariables, kImageTable,     kLayers, kControlPanel};
  // Any program other than Velka2 reads the VelkaSys order.
  if (program == Program::Velka2) return kVelka2;
  return kVelkaSys;
}

// Used both in fault messages and as the name of each record's place in the view.
const char* RecordName(RecordKind k) {
  switch (k) {
    case RecordKind::kBacklog:
      return "backlog";
    case RecordKind::kMessageDisplay:
      return "message display";
    case RecordKind::kMusic:
      return "music";
    case RecordKind::kFlags:
      return "flags";
    case RecordKind::kVariables:
      return "variables";
    case RecordKind::kVisitedMap:
      return "visited map";
    case RecordKind::kImageTable:
      return "image table";
    case RecordKind::kLayers:
      return "layer windows";
    case RecordKind::kControlPanel:
      return "control panel";
    case RecordKind::kAnimation:
      return "animation";
  }
  return "?";
}

SavedAction ToSaved(const ControlAction& a) { return SavedAction{a.file, a.entry, a.call}; }

// Writes straight into the caller's view and fault; one Parser serves one Run.
class Parser {
 public:
  // The facts decide the read-text layout and the control records' decoration parts.
  Parser(std::span<const uint8_t> bytes, Program program, ContainerView& view, ContainerFault& fault)
      : bytes_(bytes),
        program_(program),
        facts_(program == Program::Velka2 ? kVelka2Facts : kVelkaSysFacts),
        view_(view),
        fault_(fault) {}

  // The view is reset, so nothing of an earlier parse survives a failure; `&&` stops at the first
  // stage that faults.
  bool Run() {
    view_ = ContainerView{};
    view_.program = program_;
    view_.fileSize = bytes_.size();
    return Header() && Settings() && PersistentBlock() && ReadTextBlock() && Slots();
  }

 private:
  // Returns false so that a check can be written as `return Fault(...)`.
  bool Fault(size_t offset, std::string message) {
    fault_ = ContainerFault{offset, std::move(message)};
    return false;
  }
  // Bytes of the file from `offset` on (empty past the end).
  std::span<const uint8_t> From(size_t offset) const {
    // An offset equal to the size gives an empty span as well.
    return offset <= bytes_.size() ? bytes_.subspan(offset) : std::span<const uint8_t>();
  }
  // Reads without a bounds check: the caller must have shown that four bytes exist at `offset`.
  uint32_t U32At(size_t offset) const { return LoadLe32(bytes_.data() + offset); }

  // The offset stored in the header field at `field` names `need` bytes of
  // the file after the header.
  bool CheckPlace(size_t field, uint32_t offset, uint64_t need, const char* what) {
    // Subtracting only once offset ≤ size holds keeps the sum from overflowing: in a 100-byte
    // file, offset 90 with need 16 fails because 16 > 10.
    if (offset < headerSize_)
      return Fault(field, Msg("%s offset %u lies inside the %zu-byte header", what, offset, headerSize_));
    if (offset > bytes_.size() || need > bytes_.size() - offset)
      return Fault(field, Msg("%s at offset %u needs %llu bytes, the file has %zu", what, offset,
                              static_cast<unsigned long long>(need), bytes_.size()));
    return true;
  }

  // Blocks and snapshots each own their bytes: one that overlaps another
  // means two header entries name the same bytes.
  bool Claim(size_t field, uint64_t start, uint64_t end, std::string what) {
    // Ranges are half-open, so [20, 276) and [276, 292) touch without overlapping.
    for (const Extent& e : extents_) {
      if (start < e.end && e.start < end)
        return Fault(field, Msg("%s (bytes %llu-%llu) overlaps %s (bytes %llu-%llu)", what.c_str(),
                                static_cast<unsigned long long>(start), static_cast<unsigned long long>(end),
                                e.what.c_str(), static_cast<unsigned long long>(e.start),
                                static_cast<unsigned long long>(e.end)));
    }
    extents_.push_back(Extent{start, end, std::move(what)});
    return true;
  }

  // Twenty bytes hold the five fixed fields.
  bool Header() {
    if (bytes_.size() < 20)
      return Fault(0, Msg("the header needs at least 20 bytes, the file has %zu", bytes_.size()));
    const int32_t count = static_cast<int32_t>(U32At(0));
    if (count < 0) return Fault(0, Msg("slot count %d is negative", count));
    // Computed in 64 bits: a count of 3 needs 32 bytes.
    const uint64_t size = (uint64_t(count) + 5) * 4;
    if (size > bytes_.size())
      return Fault(0, Msg("slot count %d needs a header of %llu bytes, the file has %zu", count,
                          static_cast<unsigned long long>(size), bytes_.size()));
    headerSize_ = static_cast<size_t>(size);
    view_.slotCount = count;
    view_.settingsOffset = U32At(4);
    view_.persistentOffset = U32At(8);
    view_.readTextOffset = U32At(12);
    view_.lastSaved = static_cast<int32_t>(U32At(16));
    // Zero is accepted even with no slots, as in a fresh container; any other value must be a slot
    // index.
    if (view_.lastSaved != 0 && (view_.lastSaved < 0 || view_.lastSaved >= count))
      return Fault(16, Msg("last saved slot %d is outside the %d slots", view_.lastSaved, count));
    // The header size check above puts every one of these reads inside the file.
    for (int32_t i = 0; i < count; ++i) view_.slotOffsets.push_back(U32At(20 + 4 * size_t(i)));
    return true;
  }

  bool Settings() {
    const uint32_t at = view_.settingsOffset;
    if (at == 0) return true;
    // Faults about where a block lies point at its header field (4, 8 or 12), not at the block.
    if (!CheckPlace(4, at, kSettingCount * 4, "the settings block")) return false;
    std::array<int32_t, kSettingCount> values{};
    for (int i = 0; i < kSettingCount; ++i)
      values[size_t(i)] = static_cast<int32_t>(U32At(at + 4 * size_t(i)));
    view_.settings = values;
    return Claim(4, at, at + kSettingCount * 4, "the settings block");
  }

  // The first flag and first variable may hold any value; only the two counts are checked, and
  // faults point at the count that is wrong.
  bool PersistentBlock() {
    const uint32_t at = view_.persistentOffset;
    if (at == 0) return true;
    if (!CheckPlace(8, at, 16, "the persistent block")) return false;
    ContainerView::Persistent p;
    p.firstFlag = static_cast<int32_t>(U32At(at));
    p.flagCount = static_cast<int32_t>(U32At(at + 4));
    p.firstVariable = static_cast<int32_t>(U32At(at + 8));
    p.variableCount = static_cast<int32_t>(U32At(at + 12));
    if (p.flagCount < 0) return Fault(at + 4, Msg("persistent flag count %d is negative", p.flagCount));
    if (p.variableCount < 0)
      return Fault(at + 12, Msg("persistent variable count %d is negative", p.variableCount));
    // The same rounding as FlagBytes: 9 flags take 2 bytes.
    const uint64_t flagBytes = p.flagCount > 0 ? (uint64_t(p.flagCount) - 1) / 8 + 1 : 0;
    const uint64_t body = flagBytes + uint64_t(p.variableCount) * 4;
    if (body > From(at + 16).size())
      return Fault(at + 4, Msg("persistent block of %d flags and %d variables needs %llu bytes after its "
                               "header, %zu are left",
                               p.flagCount, p.variableCount, static_cast<unsigned long long>(body),
                               From(at + 16).size()));
    // The body was shown to fit, so these reads stay inside the file.
    ByteReader r(From(at + 16));
    const auto bits = r.Bytes(flagBytes);
    p.flagBytes.assign(bits.begin(), bits.end());
    for (int32_t i = 0; i < p.variableCount; ++i) p.values.push_back(r.I32());
    view_.persistent = std::move(p);
    return Claim(8, at, at + 16 + body, "the persistent block");
  }

  // With row bits the block holds a row count and a byte count that must be rows × 128, so 3 rows
  // need 384. Otherwise it holds one length, kept in `t.rows`, followed by that many bytes.
  bool ReadTextBlock() {
    const uint32_t at = view_.readTextOffset;
    if (at == 0) return true;
    const bool rowsOfBits = facts_.readTableBits;
    if (!CheckPlace(12, at, rowsOfBits ? 8 : 4, "the read-text block")) return false;
    ContainerView::ReadText t;
    uint64_t length = 0;
    size_t dataAt = 0;
    if (rowsOfBits) {
      t.rows = static_cast<int32_t>(U32At(at));
      const uint32_t count = U32At(at + 4);
      if (t.rows < 0) return Fault(at, Msg("read-text row count %d is negative", t.rows));
      if (uint64_t(count) != uint64_t(t.rows) * kReadRowBytes)
        return Fault(at + 4, Msg("read-text byte count %u is not %d rows x 128", count, t.rows));
      length = count;
      dataAt = at + 8;
    } else {
      t.rows = static_cast<int32_t>(U32At(at));
      if (t.rows < 0) return Fault(at, Msg("read-text length %d is negative", t.rows));
      length = uint32_t(t.rows);
      dataAt = at + 4;
    }
    const auto data = From(dataAt);
    if (length > data.size())
      return Fault(dataAt, Msg("read-text block needs %llu bytes, %zu are left",
                               static_cast<unsigned long long>(length), data.size()));
    // Copies only the block's own bytes, not the rest of the file.
    t.bytes.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
    view_.readText = std::move(t);
    // The claimed range includes the block's 8- or 4-byte head.
    return Claim(12, at, dataAt + length, "the read-text block");
  }

  // An offset of 0 is an empty slot; slots are checked in index order, so the fault names the
  // lowest bad one.
  bool Slots() {
    for (int32_t i = 0; i < view_.slotCount; ++i) {
      const uint32_t at = view_.slotOffsets[size_t(i)];
      if (at != 0 && !Slot(i, at)) return false;
    }
    return true;
  }

  // `field` is this slot's header entry, where faults about the snapshot's place point. After the
  // place check, the stored size must cover the fixed head and fit the file. The reader is then
  // limited to the snapshot's own bytes, so no record can read past it.
  bool Slot(int32_t index, uint32_t at) {
    const size_t field = 20 + 4 * size_t(index);
    if (!CheckPlace(field, at, kSnapshotHeadSize, Msg("slot %d's snapshot", index).c_str())) return false;
    SlotView s;
    s.index = index;
    s.offset = at;
    s.size = U32At(at);
    if (s.size < kSnapshotFixedSize)
      return Fault(
          at, Msg("slot %d: snapshot size %u is below its %u-byte head", index, s.size, kSnapshotFixedSize));
    if (s.size > From(at).size())
      return Fault(at, Msg("slot %d: snapshot size %u runs past the end of the file (%zu bytes left)", index,
                           s.size, From(at).size()));
    if (!Claim(field, at, uint64_t{at} + s.size, Msg("slot %d's snapshot", index))) return false;
    ByteReader r(bytes_.subspan(at, s.size));
    // The size, already read above.
    r.Skip(4);
    s.date = r.U32();
    s.time = r.U32();
    // Size, date and time (12 bytes) plus this 256-byte text put the thumbnail width at byte 268,
    // where its faults point.
    s.text = r.FixedString(256);
    s.thumbWidth = r.I32();
    s.thumbHeight = r.I32();
    if (s.thumbWidth < 0 || s.thumbHeight < 0)
      return Fault(at + 268,
                   Msg("slot %d: thumbnail size %d x %d is negative", index, s.thumbWidth, s.thumbHeight));
    // Three bytes a pixel in 64 bits: 40 × 30 takes 3600. The subtraction below cannot wrap, since
    // the size was checked against the fixed head.
    const uint64_t thumbBytes = uint64_t(s.thumbWidth) * uint64_t(s.thumbHeight) * 3;
    if (thumbBytes > s.size - kSnapshotFixedSize)
      return Fault(at + 268, Msg("slot %d: a %d x %d thumbnail does not fit the %u-byte snapshot", index,
                                 s.thumbWidth, s.thumbHeight, s.size));
    const auto thumb = r.Bytes(static_cast<size_t>(thumbBytes));
    s.thumbnail.assign(thumb.begin(), thumb.end());
    s.resumeScript = r.FixedString(kNameBytes);
    s.resumeLabel = r.I32();
    for (RecordKind kind : RecordOrder(program_)) {
      const size_t start = r.offset();
      if (!Record(kind, s, r)) {
        // A record that set its own fault keeps it; otherwise the fault names the record and
        // points at its start.
        if (!fault_.message.empty()) return false;
        return Fault(at + start, Msg("slot %d: the %s record is damaged or runs past the snapshot", index,
                                     RecordName(kind)));
      }
      s.records.push_back(RecordPlace{RecordName(kind), static_cast<uint32_t>(at + start),
                                      static_cast<uint32_t>(r.offset() - start)});
    }
    // The records must use the snapshot exactly, with no bytes left over.
    if (!r.AtEnd())
      return Fault(at + r.offset(), Msg("slot %d: %zu bytes after the last record", index, r.remaining()));
    view_.slots.push_back(std::move(s));
    return true;
  }

  // A count of `each`-byte items read at `field` (an offset inside the
  // snapshot) must fit what is left of it.
  bool CheckCount(const SlotView& s, size_t field, uint64_t count, uint64_t each, const ByteReader& r,
                  const char* what) {
    // `count` fits 32 bits and `each` is small, so the product cannot overflow; the fault points
    // at the count field.
    if (count * each <= r.remaining()) return true;
    return Fault(s.offset + field, Msg("slot %d: %s count %llu runs past the snapshot (%zu bytes left)",
                                       s.index, what, static_cast<unsigned long long>(count), r.remaining()));
  }

  // Reads one record at r's position. False without a fault set: the
  // caller reports the record's start.
  bool Record(RecordKind kind, SlotView& s, ByteReader& r) {
    // Records read first and test `r.ok()` after, so a short read fails in one place.
    switch (kind) {
      case RecordKind::kBacklog: {
        CBacklog backlog;
        if (!backlog.Restore(r)) return false;
        s.backlogRecording = backlog.recording;
        return true;
      }
      case RecordKind::kMessageDisplay: {
        // Stored as a 16-bit switch that must be 0 or 1.
        const uint16_t marking = r.U16();
        s.readRow = r.I32();
        s.readReserved = r.I32();
        s.readMarking = marking == 1;
        return r.ok() && marking <= 1;
      }
      case RecordKind::kMusic: {
        s.musicName = r.FixedString(kNameBytes);
        const uint32_t loop = r.U32();
        s.musicLoop = loop == 1;
        return r.ok() && loop <= 1;
      }
      case RecordKind::kFlags: {
        const size_t field = r.offset();
        s.flagCount = r.U32();
        if (!r.ok()) return false;
        // Rounds up: 9 flags take 2 bytes, 0 flags none.
        const uint64_t bytes = (uint64_t(s.flagCount) + 7) / 8;
        if (!CheckCount(s, field, bytes, 1, r, "flag")) return false;
        const auto bits = r.Bytes(static_cast<size_t>(bytes));
        s.flagBytes.assign(bits.begin(), bits.end());
        return true;
      }
      case RecordKind::kVariables: {
        const size_t field = r.offset();
        const uint32_t count = r.U32();
        if (!r.ok() || !CheckCount(s, field, count, 4, r, "variable")) return false;
        // The count was checked against the bytes left first, so a huge count cannot cause a huge
        // allocation.
        s.variables.resize(count);
        for (int32_t& v : s.variables) v = r.I32();
        return r.ok();
      }
      case RecordKind::kVisitedMap: {
        CVisitedMap map;
        if (!map.Restore(r)) return false;
        s.mapWidth = map.width();
        s.mapHeight = map.height();
        s.mapDepth = map.depth();
        s.mapBits = map.data();
        return true;
      }
      case RecordKind::kImageTable:
        return ImageTable(s, r);
      case RecordKind::kLayers:
        return Layers(s, r);
      case RecordKind::kControlPanel:
        return ControlPanel(s, r);
      case RecordKind::kAnimation: {
        const size_t start = r.offset();
        s.animationName = r.FixedString(kNameBytes);
        for (uint8_t& f : s.animationFlags) f = r.U8();
        s.animationWindow = r.I32();
        s.animationCommand = r.I32();
        s.animationTime = r.U32();
        s.animationFrame = r.I32();
        if (!r.ok()) return false;
        for (size_t i = 0; i < 4; ++i)
          if (s.animationFlags[i] > 1)
            return Fault(s.offset + start + 12 + i, Msg("slot %d: animation flag %zu is %u, not 0 or 1",
                                                        s.index, i, s.animationFlags[i]));
        // A program that ended at its last command leaves the index one past it.
        if (s.animationCommand < 0 || s.animationCommand > gan::kCommandCount)
          return Fault(s.offset + start + 20, Msg("slot %d: animation command index %d is outside 0-%d",
                                                  s.index, s.animationCommand, gan::kCommandCount));
        static_assert(kAnimationRecordSize == 32);
        return true;
      }
    }
    return false;
  }

  // A nonzero first byte marks an entry that holds a name. Otherwise the entry holds two skipped
  // bytes, then width, height and pixel kind, the kind at byte 6. A width of 0 leaves the entry's
  // default kind, and a blank image's pixel kind must not exceed 2.
  bool ImageTable(SlotView& s, ByteReader& r) {
    const size_t field = r.offset();
    const uint32_t count = r.U32();
    if (!r.ok() || !CheckCount(s, field, count, kSavedImageBytes, r, "image")) return false;
    for (uint32_t i = 0; i < count; ++i) {
      const size_t at = r.offset();
      const auto bytes = r.Bytes(kSavedImageBytes);
      ByteReader e(bytes);
      SavedImageEntry entry;
      // CheckCount above guarantees each of these 12-byte spans is full.
      if (bytes[0] != 0) {
        entry.kind = SavedImageEntry::kNamed;
        entry.name = e.FixedString(kSavedImageBytes);
      } else {
        e.U16();
        entry.width = e.U16();
        entry.height = e.U16();
        entry.pixelKind = e.U16();
        if (entry.width != 0) {
          entry.kind = SavedImageEntry::kBlank;
          if (entry.pixelKind > 2)
            return Fault(s.offset + at + 6, Msg("slot %d: blank image %u has unknown pixel kind %d", s.index,
                                                i, entry.pixelKind));
        }
      }
      s.images.push_back(std::move(entry));
    }
    return true;
  }

  // The record holds `count` order entries of 4 bytes, then `count` layer records, all covered by
  // one count check. The order must name each storage slot exactly once: 2, 0, 1 passes, while 0,
  // 0 faults at the second entry.
  bool Layers(SlotView& s, ByteReader& r) {
    const size_t field = r.offset();
    const uint32_t count = r.U32();
    if (!r.ok() || !CheckCount(s, field, count, 4 + LayerRecord::kSize, r, "layer")) return false;
    std::vector<bool> named(count, false);
    for (uint32_t i = 0; i < count; ++i) {
      const size_t at = r.offset();
      const int32_t slot = r.I32();
      if (slot < 0 || uint32_t(slot) >= count || named[size_t(slot)])
        return Fault(s.offset + at,
                     Msg("slot %d: layer order entry %u names storage slot %d, which is out of "
                         "range or named twice",
                         s.index, i, slot));
      named[size_t(slot)] = true;
      s.layerOrder.push_back(slot);
    }
    for (uint32_t i = 0; i < count; ++i) {
      const size_t at = r.offset();
      LayerRecord rec;
      if (!rec.Read(r))
        return Fault(s.offset + at,
                     Msg("slot %d: layer %u has an unknown flag, a size no layer can have or a "
                         "corner that is not a number",
                         s.index, i));
      s.layers.push_back(rec);
    }
    return true;
  }

  // The 48-byte head puts the wheel switch at byte 42, where its fault points.
  bool ControlPanel(SlotView& s, ByteReader& r) {
    const size_t start = r.offset();
    s.controlSlots = r.I32();
    s.cancelAction.file = r.FixedString(ControlAction::kFileBytes);
    s.cancelAction.entry = r.I32();
    s.cancelAction.call = r.I32();
    s.wheelAction.file = r.FixedString(ControlAction::kFileBytes);
    s.wheelAction.entry = r.I32();
    s.wheelAction.call = static_cast<int16_t>(r.U16());
    const uint16_t wheelOn = r.U16();
    s.wheelVariable = r.I32();
    if (!r.ok()) return false;
    static_assert(kPanelHeaderSize == 48);
    if (s.controlSlots < 0)
      return Fault(s.offset + start,
                   Msg("slot %d: control slot count %d is negative", s.index, s.controlSlots));
    // Every slot takes at least its four-byte type word.
    if (!CheckCount(s, start, uint32_t(s.controlSlots), 4, r, "control slot")) return false;
    if (wheelOn > 1)
      return Fault(s.offset + start + 42, Msg("slot %d: wheel switch %u is not 0 or 1", s.index, wheelOn));
    s.wheelEnabled = wheelOn == 1;
    // Each control is read by the control's own reader, which checks its
    // record; the environment only picks the program's record layout.
    ControlEnv env;
    env.decorationParts = facts_.controlParts;
    for (int32_t i = 0; i < s.controlSlots; ++i) {
      const size_t at = r.offset();
      const int32_t type = r.I32();
      if (!r.ok()) return false;
      if (type == kEmptyControlSlot) continue;
      // Created with layer -1 and an empty rectangle, which Load then replaces; an unknown type
      // gives null.
      std::unique_ptr<CControl> c = CControl::Create(env, type, -1, Rect{});
      if (c == nullptr)
        return Fault(s.offset + at, Msg("slot %d: control slot %d has unknown type %d", s.index, i, type));
      if (!c->Load(r))
        return Fault(s.offset + at, Msg("slot %d: control slot %d (type %d) is cut short or out of range",
                                        s.index, i, type));
      // Only filled slots are listed, each with its index in the panel.
      s.controls.push_back(SavedControl{i, type, c->layer, c->rect, c->enabled, ToSaved(c->action)});
    }
    return true;
  }

  std::span<const uint8_t> bytes_;
  Program program_;
  const ProgramFacts& facts_;
  ContainerView& view_;
  ContainerFault& fault_;
  // Set by Header and used by CheckPlace for every later part.
  size_t headerSize_ = 0;
  struct Extent {
    uint64_t start, end;  // end exclusive
    std::string what;
  };
  // Every range claimed so far, compared against each new claim.
  std::vector<Extent> extents_;
};

}  // namespace

bool ParseContainer(std::span<const uint8_t> bytes, Program program, ContainerView& view,
                    ContainerFault& fault) {
  // Cleared first, so an empty message means no fault yet; Slot relies on this to tell a record's
  // own fault from none.
  fault = ContainerFault{};
  return Parser(bytes, program, view, fault).Run();
}

// Gives text such as "offset 16: " followed by the message.
std::string FormatFault(const ContainerFault& fault) {
  return "offset " + std::to_string(fault.offset) + ": " + fault.message;
}

}  // namespace velka::inspect
