/*
 * Saves and restores the message display's read-text table. With readTableBits the block holds a
 * row count, a byte count and the bytes; otherwise it holds only the byte count and the bytes.
 */
#include <algorithm>

#include "engine/core/byte_io.h"
#include "engine/engine.h"
#include "engine/save/blocks.h"

namespace velka {

namespace {
// The bytes per row are the row's bit count divided by eight.
constexpr uint32_t kRowBytes = CMessageDisplay::kReadRowBits / 8;
}  // namespace

std::vector<uint8_t> MakeReadTextBlock(const Engine& e) {
  const std::vector<uint8_t>& table = e.messageDisplay.readTable();
  std::vector<uint8_t> out;
  ByteWriter w(out);
  // The row count is the table size divided by kRowBytes, rounded down.
  if (e.profile.facts.readTableBits) w.U32(static_cast<uint32_t>(table.size() / kRowBytes));
  w.U32(static_cast<uint32_t>(table.size()));
  w.Bytes(table);
  return out;
}

bool ApplyReadTextBlock(Engine& e, std::span<const uint8_t> block) {
  ByteReader r(block);
  if (e.profile.facts.readTableBits) {
    const int32_t rows = r.I32();
    const uint32_t count = r.U32();
    // The byte count must equal rows times kRowBytes, computed in 64 bits so the product cannot
    // overflow.
    if (!r.ok() || rows < 0 || rows > kMaxReadRows || uint64_t(count) != uint64_t(rows) * kRowBytes)
      return false;
    if (!e.messageDisplay.SetReadRows(rows)) return false;
    // A block shorter than its count copies only the bytes it holds; the rest of the resized table
    // stays as SetReadRows left it.
    const size_t held = std::min<size_t>(count, r.remaining());
    if (held > 0) r.CopyTo(e.messageDisplay.readTableBytes().data(), held);
    return true;
  }
  const uint32_t length = r.U32();
  if (!r.ok()) return false;
  std::vector<uint8_t>& table = e.messageDisplay.readTableBytes();
  // Here the table keeps its size. The copy is the smallest of the stored length, the table size
  // and the bytes left, so neither buffer is overrun.
  const size_t n = std::min<size_t>({length, table.size(), r.remaining()});
  r.CopyTo(table.data(), n);
  return true;
}

}  // namespace velka
