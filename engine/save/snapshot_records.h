#pragma once
// The subsystem records of a saved slot, in their fixed order: backlog,
// message display, music, flags, variables, visited-map bits (Velka2), image
// table, layer windows, control panel, animation (Velka2). Each record is its
// owner's own save record.
#include <cstdint>
#include <span>

#include "engine/core/byte_io.h"

namespace velka {

class Engine;

// Bytes the records take now.
uint32_t RecordsSize(const Engine& e);
// Writes every record; the image table leaves out image `leaveOutImage`.
void WriteRecords(const Engine& e, ByteWriter& w, int32_t leaveOutImage);
// True when `records` holds every record whole and in range, back to back
// and nothing after them. Each record is read into a scratch copy of its
// owner (names blanked where reading them would load or play something), so
// the running game is not touched.
bool CheckRecords(Engine& e, std::span<const uint8_t> records);
// Restores every record into the running game, in order; records that
// passed CheckRecords.
void ApplyRecords(Engine& e, std::span<const uint8_t> records);

}  // namespace velka
