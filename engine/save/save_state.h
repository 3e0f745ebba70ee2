#pragma once
// CSaveState: the save container of the scenario's group 0x0A commands. It
// remembers the container's path and slot count and holds the snapshot that
// TakeSnapshot builds and WriteSlot stores.
//
// Every change of the container is crash-safe: the file is read whole, its
// next bytes are made in memory exactly as the format prescribes, written to
// path + "_", flushed and renamed over the container, so after any failure
// the container holds either all of its old bytes or all of the new ones.
// Appends, in-place overwrites and the compacting rewrite all go this way.
//
// Slots reach up to the larger of the stored and the declared count: a slot
// outside it is refused before the file is touched (reads: the header-read
// code; WriteSlot: 0x010A0601). A declared slot beyond the stored count is an
// empty slot to ListSlots and LoadSlot; WriteSlot into it enlarges the
// container through the rewrite.
//
// Every size, count and offset read from the file is checked before use;
// a damaged slot fails its load with 30010 before anything in the running
// game changes.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velka {

class Engine;
class IFileSystem;
class Container;

// A failure: the string-table text and the error code (text 0: none).
struct SaveError {
  int textId = 0;
  uint32_t code = 0;
  explicit operator bool() const { return textId != 0; }
};

struct SaveTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// "yy/mm/dd hh:mm:ss" for a snapshot's packed date and time.
std::string FormatSaveDate(uint32_t date, uint32_t time);

class CSaveState {
 public:
  static constexpr int32_t kDefaultSlotCount = 10;
  // The largest slot count DeclareContainer accepts (a 256 KiB header).
  static constexpr int32_t kMaxSlotCount = 0x10000;

  explicit CSaveState(Engine& e);

  // The state of a starting scenario: container "SAVE" with 10 slots, no snapshot.
  void Reset();

  // Where the container's bytes go (the disk unless a test replaces it).
  IFileSystem* fs;
  // Local time for new snapshots.
  std::function<SaveTime()> clock;

  std::string Path() const;
  int32_t slotCount() const { return slotCount_; }
  const std::vector<uint8_t>& snapshot() const { return snapshot_; }
  int32_t thumbnailImage() const { return thumbnailImage_; }

  // --- the operations of the commands ---
  SaveError DeclareContainer(const std::string& name, int32_t slots);
  SaveError TakeSnapshot(int32_t image, int32_t w, int32_t h);
  void DiscardSnapshot();
  void DescribeSnapshot(int32_t stringIndex);
  SaveError WriteSlot(int32_t k);
  // Restores slot k and runs "Load.SNR", or starts "START.SNR" when the slot
  // is empty. On success the interpreter's place has been set.
  SaveError LoadSlot(int32_t k);
  SaveError ListSlots(int32_t first, int32_t count, int32_t image, int32_t dateBase, int32_t textBase,
                      int32_t flagBase);
  void LastSavedSlot(int32_t variable);
  SaveError WriteSettings();
  void ReadSettings();
  SaveError WritePersistent(int32_t firstFlag, int32_t flagCount, int32_t firstVariable,
                            int32_t variableCount);
  void ReadPersistent();
  SaveError WriteReadText();
  void ReadReadText();

 private:
  // Reads and parses the container: 0, 1 (cannot be read) or 2 (damaged header).
  int Open(Container& c) const;
  // Slots reach up to the larger of the stored and the declared count; those
  // beyond the stored count are empty until WriteSlot grows the container.
  int32_t SlotLimit(const Container& c) const;
  // Replaces a block with `block`. The codes of the operation: opening,
  // reading the header, writing the block (also: the block cannot be made or
  // placed) and committing its offset (the rename).
  struct BlockCodes {
    uint32_t open, header, write, offset;
  };
  SaveError PutBlock(int b, const std::vector<uint8_t>& block, const BlockCodes& codes);
  // The read-text block the rewrite stores: the table in memory when it is
  // in step with the container or the stored block is damaged, else nullopt
  // (the stored block is kept).
  std::optional<std::vector<uint8_t>> ReadTextForRewrite(const Container& c) const;

  Engine& e_;
  std::string name_;
  int32_t slotCount_ = kDefaultSlotCount;
  std::vector<uint8_t> snapshot_;  // empty: none
  int32_t thumbnailImage_ = -1;
  // The table in memory was read from this container or written to it: the
  // rewrite stores it; otherwise the rewrite keeps the stored block, which a
  // scenario that never read it would lose.
  bool readTextInStep_ = false;
};

}  // namespace velka
