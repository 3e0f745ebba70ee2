#pragma once
// CBacklog: a ring of the last finished messages (face, voice, text) that the
// scenario reads back to show a message history. Messages are added only
// while recording is on; once the ring is full the oldest entry is replaced.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/byte_io.h"

namespace velka {

struct BacklogEntry {
  int32_t face = -1;
  std::string voice;
  std::string text;
};

class CBacklog {
 public:
  static constexpr uint32_t kSaveSize = 2;

  // Drops every entry; n entries fit from now on (0 or less: none are kept).
  bool SetCapacity(int32_t n);
  void Add(int32_t face, const std::string& voice, const std::string& text);
  int32_t Count() const { return count_; }
  int32_t capacity() const { return capacity_; }
  // Entry i counted from the oldest; null when i is outside 0 .. Count()-1.
  const BacklogEntry* GetEntry(int32_t i) const;
  void Clear();

  bool recording = false;

  // The save record: u16 recording (1 or 0); the entries are not saved.
  uint32_t SerializedSize() const { return kSaveSize; }
  void Serialize(ByteWriter& w) const;
  // False, changing nothing, when the record is short or its flag is not 0 or 1.
  bool Restore(ByteReader& r);

 private:
  std::vector<BacklogEntry> entries_;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
  int32_t start_ = 0;
};

}  // namespace velka
