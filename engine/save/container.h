#pragma once
// The save container's bytes in memory, with every offset, size and count of
// its header and blocks checked against the file before use, and the
// operations that make the container's next bytes. Nothing here touches the
// disk: the save state reads the file whole, asks for the new bytes and
// replaces the file with them in one rename.
//
// Layout (little-endian 32-bit integers): a header of slot count + 5
// integers: the slot count, the offsets of the settings, persistent and
// read-text blocks (0 = absent), the slot saved last, and one offset per slot
// (0 = empty). Blocks and snapshots lie after the header in the order they
// were first written.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velka {

// The header integers that hold block offsets.
enum class Block { kSettings = 1, kPersistent = 2, kReadText = 3 };

constexpr int32_t kHeaderFields = 5;      // before the slot offsets
constexpr uint32_t kSettingsBytes = 256;  // 64 integers
constexpr uint32_t kSnapshotHeadBytes = 276;
// The head, the resume point's 12-byte name and its label index: no snapshot is smaller.
constexpr uint32_t kSnapshotMinBytes = kSnapshotHeadBytes + 16;

// A fresh container's bytes: the header of `slots` empty slots.
std::vector<uint8_t> EmptyContainer(int32_t slots);

// Bytes of a persistent block's flag bit array for `count` flags.
uint32_t FlagBytes(int32_t count);

class Container {
 public:
  // `readTextRows`: the read-text block holds 128-byte rows after a row count
  // and a byte count (else a byte count and that many bytes).
  explicit Container(bool readTextRows) : readTextRows_(readTextRows) {}

  // Takes the file's bytes; false when they do not hold the header its slot
  // count announces.
  bool Parse(std::vector<uint8_t> bytes);
  int32_t slotCount() const { return slotCount_; }
  uint32_t Field(int32_t i) const;
  const std::vector<uint8_t>& bytes() const { return bytes_; }

  // The bytes of a block or a slot, when it is present and lies whole inside
  // the file; nullopt when absent; an empty span inside when damaged.
  struct Part {
    bool present = false;
    bool whole = false;
    uint32_t offset = 0;
    std::span<const uint8_t> bytes;
  };
  Part BlockPart(Block b) const;
  // The file's bytes from `offset` to its end (empty for an offset inside
  // the header or beyond the file): what a block cut short still holds.
  std::span<const uint8_t> Tail(uint32_t offset) const;
  // Slot `k` (inside the stored slot count).
  Part SlotPart(int32_t k) const;

  // --- the next container (each returns false when the result would not
  //     fit 32-bit offsets or a part it must copy is damaged) ---
  // Block `b` replaced by `block`: in place when it fits the old one, else
  // appended anew (so it never overlaps what follows it).
  bool PutBlock(Block b, std::span<const uint8_t> block, std::vector<uint8_t>& out) const;
  // How a snapshot of `newSize` bytes goes into slot k: appended to an empty
  // slot, over a stored one at least as large, else (also for a slot beyond
  // the stored count or a damaged one) through the rewrite.
  enum class SlotWrite { kAppend, kInPlace, kRewrite };
  SlotWrite PlanSlot(int32_t k, size_t newSize) const;
  // Append or in-place write of slot k (k inside the stored count), with k as
  // the slot saved last.
  bool PutSlot(int32_t k, std::span<const uint8_t> snapshot, std::vector<uint8_t>& out) const;
  // The whole container written anew with `slots` slots (at least the stored
  // count): the settings and persistent blocks copied, the read-text block
  // from `readText` (or copied when nullopt), every used slot copied and slot
  // k holding `snapshot`. `failedPart` names what could not be copied:
  // the block, or -1 - i for slot i.
  // The header's field 4 (the slot saved last) becomes k in both.
  bool Rewrite(int32_t slots, int32_t k, std::span<const uint8_t> snapshot,
               const std::optional<std::vector<uint8_t>>& readText, std::vector<uint8_t>& out,
               int32_t& failedPart) const;

 private:
  std::optional<uint32_t> BlockSize(Block b, uint32_t offset) const;
  Part PartAt(uint32_t offset, std::optional<uint32_t> size) const;

  bool readTextRows_;
  std::vector<uint8_t> bytes_;
  int32_t slotCount_ = 0;
};

}  // namespace velka
