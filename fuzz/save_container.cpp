// Fuzzes the save container parser with the input as a whole container, read
// in both programs' layouts. The parser either takes the container, with
// every slot and record inside the file and the records filling each
// snapshot, or refuses it with a fault inside the file and a message.
// Seeds: fuzz/corpus/save_container/, written by the save tool's tests
// (VELKA_WRITE_SAVE_SEEDS=DIR velka_tests_save_tool).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/core/profile.h"
#include "engine/save/container_view.h"

using namespace velka;
using namespace velka::inspect;

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  for (Program program : {Program::Velka2, Program::VelkaSys}) {
    ContainerView view;
    ContainerFault fault;
    if (!ParseContainer(bytes, program, view, fault)) {
      Check(fault.offset <= size && !fault.message.empty());
      continue;
    }
    Check(view.slotOffsets.size() == size_t(view.slotCount));
    for (const SlotView& s : view.slots) {
      Check(uint64_t{s.offset} + s.size <= size);
      Check(s.thumbnail.size() == size_t(s.thumbWidth) * size_t(s.thumbHeight) * 3);
      uint64_t next = uint64_t{s.offset} + kSnapshotFixedSize + s.thumbnail.size();
      for (const RecordPlace& r : s.records) {
        Check(r.offset == next);
        next += r.size;
      }
      Check(next == uint64_t{s.offset} + s.size);
    }
  }
  return 0;
}
