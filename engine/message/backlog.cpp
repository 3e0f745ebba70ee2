/*
 * Keeps the backlog ring. entries_ has capacity_ slots and count_ grows until it reaches
 * capacity_. After that, start_ marks the oldest slot, and GetEntry maps an age to a slot modulo
 * capacity_.
 */
#include "engine/message/backlog.h"

namespace velka {

bool CBacklog::SetCapacity(int32_t n) {
  capacity_ = n;
  entries_.assign(n > 0 ? static_cast<size_t>(n) : 0, BacklogEntry{});
  count_ = start_ = 0;
  return true;
}

void CBacklog::Add(int32_t face, const std::string& voice, const std::string& text) {
  if (!recording || capacity_ <= 0) return;
  BacklogEntry entry{face, voice, text};
  if (count_ < capacity_) {
    entries_[static_cast<size_t>(count_++)] = std::move(entry);
  } else {
    entries_[static_cast<size_t>(start_)] = std::move(entry);
    // A full ring overwrites its oldest slot and advances start_. With capacity 3, a fourth Add
    // sets start_ = 1, so GetEntry(0) returns the second message.
    start_ = (start_ + 1) % capacity_;
  }
}

const BacklogEntry* CBacklog::GetEntry(int32_t i) const {
  if (i < 0 || i >= count_) return nullptr;
  return &entries_[static_cast<size_t>((start_ + i) % capacity_)];
}

void CBacklog::Clear() {
  for (BacklogEntry& entry : entries_) entry = BacklogEntry{};
  count_ = start_ = 0;
}

void CBacklog::Serialize(ByteWriter& w) const { w.U16(recording ? 1 : 0); }

bool CBacklog::Restore(ByteReader& r) {
  uint16_t on = r.U16();
  if (!r.ok() || on > 1) return false;
  recording = on == 1;
  return true;
}

}  // namespace velka
