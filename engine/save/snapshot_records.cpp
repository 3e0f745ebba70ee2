#include "engine/save/snapshot_records.h"

#include <cstring>
#include <vector>

#include "engine/engine.h"

namespace velka {
namespace {

bool MapAndAnimation(const Engine& e) { return e.profile.facts.slotMapAndAnimation; }

// A fixed-size record whose first 12 bytes are a file name, copied with the
// name blanked: the scratch reader checks the other fields without opening
// the file.
template <typename T>
bool CheckBlankedName(ByteReader& r, uint32_t size, T& scratch) {
  const std::span<const uint8_t> rec = r.Bytes(size);
  if (!r.ok()) return false;
  std::vector<uint8_t> copy(rec.begin(), rec.end());
  std::memset(copy.data(), 0, 12);
  ByteReader cr(copy);
  return scratch.Restore(cr) && cr.AtEnd();
}

// The image table's record, copied with every file name blanked: the scratch
// table checks the count and the blank images' sizes without opening (and
// reporting) the pictures, which only the restore loads.
bool CheckImageTable(ByteReader& r) {
  constexpr size_t kEntryBytes = 12;
  ByteReader peek = r;
  const uint32_t count = peek.U32();
  if (!peek.ok() || uint64_t{count} * kEntryBytes > peek.remaining()) return false;
  const std::span<const uint8_t> rec = r.Bytes(4 + size_t{count} * kEntryBytes);
  std::vector<uint8_t> copy(rec.begin(), rec.end());
  for (size_t at = 4; at < copy.size(); at += kEntryBytes)
    if (copy[at] != 0) std::memset(copy.data() + at, 0, kEntryBytes);
  ByteReader cr(copy);
  CImageTable images;
  return images.Restore(cr) && cr.AtEnd();
}

}  // namespace

uint32_t RecordsSize(const Engine& e) {
  uint32_t n = e.backlog.SerializedSize() + e.messageDisplay.SerializedSize() + e.music.SerializedSize() +
               e.script.flags.SerializedSize() + e.script.ints.SerializedSize() + e.images.SerializedSize() +
               e.windows.SaveSize() + e.controlPanel.SaveSize();
  if (MapAndAnimation(e)) n += e.visitedMap.SerializedSize() + e.animation.SerializedSize();
  return n;
}

void WriteRecords(const Engine& e, ByteWriter& w, int32_t leaveOutImage) {
  e.backlog.Serialize(w);
  e.messageDisplay.Serialize(w);
  e.music.Serialize(w);
  e.script.flags.Serialize(w);
  e.script.ints.Serialize(w);
  if (MapAndAnimation(e)) e.visitedMap.Serialize(w);
  e.images.Serialize(w, leaveOutImage);
  e.windows.Save(w);
  e.controlPanel.Save(w);
  if (MapAndAnimation(e)) e.animation.Serialize(w);
}

bool CheckRecords(Engine& e, std::span<const uint8_t> records) {
  ByteReader r(records);
  CBacklog backlog;
  CMessageDisplay display(e);
  CMusic music(e.soundDevice, e.archives);
  FlagBits flags;
  IntVars ints;
  if (!backlog.Restore(r) || !display.Restore(r) || !CheckBlankedName(r, CMusic::kSaveSize, music) ||
      !flags.Restore(r) || !ints.Restore(r))
    return false;
  if (MapAndAnimation(e)) {
    CVisitedMap map;
    if (!map.Restore(r)) return false;
  }
  if (!CheckImageTable(r)) return false;
  {
    CWindowManager windows;  // no display: nothing is created on the device
    if (!windows.Load(r)) return false;
  }
  ControlEnv env;
  env.decorationParts = e.profile.facts.controlParts;
  CControlPanel panel(env);
  if (!panel.Load(r)) return false;
  if (MapAndAnimation(e)) {
    CAnimation animation{AnimationSource{}};
    if (!CheckBlankedName(r, CAnimation::kRecordSize, animation)) return false;
  }
  return r.AtEnd();
}

void ApplyRecords(Engine& e, std::span<const uint8_t> records) {
  ByteReader r(records);
  e.backlog.Restore(r);
  e.messageDisplay.Restore(r);
  e.music.Restore(r);
  e.script.flags.Restore(r);
  e.script.ints.Restore(r);
  if (MapAndAnimation(e)) e.visitedMap.Restore(r);
  e.images.Restore(r);
  e.windows.Load(r);
  e.controlPanel.Load(r);
  // An animation whose file no longer loads is left unloaded; its loader
  // has reported the file.
  if (MapAndAnimation(e)) e.animation.Restore(r);
}

}  // namespace velka
