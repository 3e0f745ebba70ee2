/*
 * Checks a save container's header, blocks and slot snapshots against the file's bytes, and builds
 * the container's next bytes without touching the disk. Parse keeps the bytes and the slot count.
 * BlockPart and SlotPart turn a header offset into a Part that is absent, damaged or whole.
 * PutBlock and PutSlot copy the current bytes, then write over an old part that is whole and large
 * enough, or append the new one and point its header field at it. Rewrite lays the header, the
 * blocks and every slot out afresh when neither fits.
 */
#include "engine/save/container.h"

#include <cstring>
#include <limits>

#include "engine/core/byte_io.h"

namespace velka {
namespace {

// Offsets are 32-bit header integers, so a file larger than this could not address its own end.
constexpr uint64_t kMaxFileBytes = std::numeric_limits<uint32_t>::max();

// Five fixed fields plus one offset per slot, computed in 64 bits so that a large slot count
// cannot wrap: 3 slots give 32 bytes.
uint64_t HeaderBytes(int32_t slots) { return (uint64_t(kHeaderFields) + uint64_t(slots)) * 4; }

// Appends `part` to `out` and returns its offset.
uint32_t Append(std::vector<uint8_t>& out, std::span<const uint8_t> part) {
  // The offset is the size before the insert; every caller first checks that the result stays
  // within kMaxFileBytes, so the cast keeps the value.
  const uint32_t at = static_cast<uint32_t>(out.size());
  out.insert(out.end(), part.begin(), part.end());
  return at;
}

// `i` must lie inside the header that `out` already holds.
void SetField(std::vector<uint8_t>& out, int32_t i, uint32_t v) { StoreLe32(out.data() + 4 * size_t(i), v); }

}  // namespace

// A negative count gives a header of no slots; the zeroed header leaves every block absent, every
// slot empty and the slot saved last at 0.
std::vector<uint8_t> EmptyContainer(int32_t slots) {
  std::vector<uint8_t> out(HeaderBytes(slots > 0 ? slots : 0), 0);
  StoreLe32(out.data(), static_cast<uint32_t>(slots > 0 ? slots : 0));
  return out;
}

// Rounds up to whole bytes: 8 flags take 1 byte, 9 flags take 2, and a zero or negative count
// takes none.
uint32_t FlagBytes(int32_t count) { return count > 0 ? uint32_t(count - 1) / 8 + 1 : 0; }

// The slot count is read as signed and a negative one is refused; the object keeps its previous
// bytes unless every check passes.
bool Container::Parse(std::vector<uint8_t> bytes) {
  if (bytes.size() < HeaderBytes(0) || bytes.size() > kMaxFileBytes) return false;
  const int32_t slots = static_cast<int32_t>(LoadLe32(bytes.data()));
  if (slots < 0 || HeaderBytes(slots) > bytes.size()) return false;
  bytes_ = std::move(bytes);
  slotCount_ = slots;
  return true;
}

uint32_t Container::Field(int32_t i) const { return LoadLe32(bytes_.data() + 4 * size_t(i)); }

// BlockPart calls this only for an offset inside the file, so `left` is at least 1. A persistent
// block of 10 flags and 3 variables needs 16 + 2 + 12 = 30 bytes. The read-text sizes are not
// compared with `left` here; PartAt does that.
std::optional<uint32_t> Container::BlockSize(Block b, uint32_t offset) const {
  const uint64_t left = bytes_.size() - offset;  // offset was checked against the file
  const uint8_t* p = bytes_.data() + offset;
  switch (b) {
    case Block::kSettings:
      return kSettingsBytes;
    case Block::kPersistent: {
      if (left < 16) return std::nullopt;
      const int32_t flags = static_cast<int32_t>(LoadLe32(p + 4));
      const int32_t vars = static_cast<int32_t>(LoadLe32(p + 12));
      if (flags < 0 || vars < 0) return std::nullopt;
      const uint64_t size = 16 + uint64_t(FlagBytes(flags)) + 4 * uint64_t(vars);
      if (size > left) return std::nullopt;
      return static_cast<uint32_t>(size);
    }
    case Block::kReadText: {
      if (readTextRows_) {
        if (left < 8) return std::nullopt;
        const int32_t rows = static_cast<int32_t>(LoadLe32(p));
        const uint32_t count = LoadLe32(p + 4);
        if (rows < 0 || uint64_t(count) != uint64_t(rows) * 128) return std::nullopt;
        return 8 + count;
      }
      if (left < 4) return std::nullopt;
      const int32_t length = static_cast<int32_t>(LoadLe32(p));
      if (length < 0) return std::nullopt;
      return 4 + static_cast<uint32_t>(length);
    }
  }
  // Reached only for a value outside the three blocks.
  return std::nullopt;
}

// A nonzero offset makes the part present; it is whole only when its size is known and offset plus
// size, summed in 64 bits, stays inside the file. A present part that is not whole carries an
// empty span.
Container::Part Container::PartAt(uint32_t offset, std::optional<uint32_t> size) const {
  Part part;
  part.offset = offset;
  part.present = offset != 0;
  if (!part.present || !size || uint64_t(offset) + *size > bytes_.size()) return part;
  part.whole = true;
  part.bytes = std::span<const uint8_t>(bytes_.data() + offset, *size);
  return part;
}

// The enum's value is the index of the block's header field (1 to 3).
Container::Part Container::BlockPart(Block b) const {
  const uint32_t offset = Field(static_cast<int32_t>(b));
  // A block inside the header or beyond the end of the file is damage.
  const bool placed = offset >= HeaderBytes(slotCount_) && offset < bytes_.size();
  return PartAt(offset, placed ? BlockSize(b, offset) : std::nullopt);
}

std::span<const uint8_t> Container::Tail(uint32_t offset) const {
  if (offset < HeaderBytes(slotCount_) || offset >= bytes_.size()) return {};
  return std::span<const uint8_t>(bytes_).subspan(offset);
}

// `k` must be below the stored slot count, since its header field is read. A snapshot's first four
// bytes hold its own size, and a stored size below kSnapshotMinBytes marks the slot as damaged.
Container::Part Container::SlotPart(int32_t k) const {
  const uint32_t offset = Field(kHeaderFields + k);
  std::optional<uint32_t> size;
  if (offset >= HeaderBytes(slotCount_) && uint64_t(offset) + 4 <= bytes_.size()) {
    const uint32_t stored = LoadLe32(bytes_.data() + offset);
    if (stored >= kSnapshotMinBytes) size = stored;
  }
  return PartAt(offset, size);
}

// In place, any bytes of a longer old block stay behind the new one. When the block is appended,
// the old bytes stay in the file, and only the header field now points past them.
bool Container::PutBlock(Block b, std::span<const uint8_t> block, std::vector<uint8_t>& out) const {
  const Part old = BlockPart(b);
  if (!old.present || !old.whole || old.bytes.size() < block.size()) {
    if (bytes_.size() + block.size() > kMaxFileBytes) return false;
    out = bytes_;
    SetField(out, static_cast<int32_t>(b), Append(out, block));
    return true;
  }
  out = bytes_;
  std::memcpy(out.data() + old.offset, block.data(), block.size());
  return true;
}

Container::SlotWrite Container::PlanSlot(int32_t k, size_t newSize) const {
  if (k >= slotCount_) return SlotWrite::kRewrite;  // the header must grow
  const Part old = SlotPart(k);
  if (!old.present) return SlotWrite::kAppend;
  // A damaged stored snapshot is replaced through the rewrite too.
  return old.whole && old.bytes.size() >= newSize ? SlotWrite::kInPlace : SlotWrite::kRewrite;
}

// Only an empty slot is appended here: a damaged or too small stored snapshot returns false and is
// left to Rewrite, as PlanSlot reports.
bool Container::PutSlot(int32_t k, std::span<const uint8_t> snapshot, std::vector<uint8_t>& out) const {
  const Part old = SlotPart(k);
  if (old.present && old.whole && old.bytes.size() >= snapshot.size()) {
    out = bytes_;
    std::memcpy(out.data() + old.offset, snapshot.data(), snapshot.size());
  } else {
    if (old.present || bytes_.size() + snapshot.size() > kMaxFileBytes) return false;
    out = bytes_;
    SetField(out, kHeaderFields + k, Append(out, snapshot));
  }
  SetField(out, 4, static_cast<uint32_t>(k));
  return true;
}

// Parts are laid out with no gaps: the header, then the settings, persistent and read-text blocks,
// then the slots in index order. The slot count never shrinks below the stored one.
bool Container::Rewrite(int32_t slots, int32_t k, std::span<const uint8_t> snapshot,
                        const std::optional<std::vector<uint8_t>>& readText, std::vector<uint8_t>& out,
                        int32_t& failedPart) const {
  if (slots < slotCount_) slots = slotCount_;
  out = EmptyContainer(slots);
  SetField(out, 4, static_cast<uint32_t>(k));
  uint64_t total = out.size();
  auto place = [&](int32_t field, std::span<const uint8_t> part) {
    total += part.size();
    if (total > kMaxFileBytes) return false;
    SetField(out, field, Append(out, part));
    return true;
  };
  for (Block b : {Block::kSettings, Block::kPersistent, Block::kReadText}) {
    // Set before each part, so a false return names the part that failed.
    failedPart = static_cast<int32_t>(b);
    // A given read-text table replaces the stored block even when that block is absent or damaged.
    if (b == Block::kReadText && readText) {
      if (!place(failedPart, *readText)) return false;
      continue;
    }
    const Part old = BlockPart(b);
    // An absent block keeps the fresh header's 0.
    if (!old.present) continue;
    if (!old.whole || !place(failedPart, old.bytes)) return false;
  }
  for (int32_t i = 0; i < slots; ++i) {
    failedPart = -1 - i;
    if (i == k) {
      if (!place(kHeaderFields + i, snapshot)) return false;
      continue;
    }
    // Slots beyond the stored count, other than `k`, stay empty.
    if (i >= slotCount_) continue;
    const Part old = SlotPart(i);
    if (!old.present) continue;
    if (!old.whole || !place(kHeaderFields + i, old.bytes)) return false;
  }
  failedPart = 0;
  return true;
}

}  // namespace velka
