// Fuzzes the readers of save records. The first byte picks the reader, the
// rest is its record:
//   0: the image table (names fail to load: there is no archive);
//   1: the layer windows (no display: stored layers cannot be created);
//   2: the music;
//   3: the visited-map bits;
//   4: the animation player (names fail to load: there is no archive).
//   5, 6: the control panel (Velka2's and VelkaSys's control records).
//   7: the message display; 8: the backlog; 9: the flags; 10: the variables.
// A reader either takes the record, reading exactly the size it then
// announces, or refuses it and leaves its subsystem as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/audio/sound_device.h"
#include "engine/audio/stream_sound.h"
#include "engine/core/byte_io.h"
#include "engine/engine.h"
#include "engine/files/archive.h"
#include "engine/graphics/control_panel.h"
#include "engine/graphics/window_manager.h"
#include "engine/image/animation.h"
#include "engine/image/image.h"
#include "engine/map/visited_map.h"
#include "engine/message/backlog.h"
#include "engine/message/message_display.h"
#include "engine/script/variables.h"
#include "platform/virtual/virtual_host.h"

using namespace velka;

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

template <typename T>
std::vector<uint8_t> RecordOf(const T& subsystem) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  subsystem.Serialize(w);
  return out;
}

std::vector<uint8_t> RecordOf(const CControlPanel& panel) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  panel.Save(w);
  return out;
}

template <typename T>
std::vector<uint8_t> SerializedRecordOf(const T& record) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  record.Serialize(w);
  return out;
}
std::vector<uint8_t> RecordOf(const CMessageDisplay& d) { return SerializedRecordOf(d); }
std::vector<uint8_t> RecordOf(const CBacklog& b) { return SerializedRecordOf(b); }
std::vector<uint8_t> RecordOf(const FlagBits& f) { return SerializedRecordOf(f); }
std::vector<uint8_t> RecordOf(const IntVars& v) { return SerializedRecordOf(v); }

std::vector<uint8_t> RecordOf(const CWindowManager& windows) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  windows.Save(w);
  return out;
}

// After a reader took a record it read exactly the size it announces and
// writes that many bytes; after it refused one nothing has changed.
template <typename T>
void CheckOutcome(const T& subsystem, bool took, const ByteReader& r, uint32_t size,
                  const std::vector<uint8_t>& before) {
  if (took) {
    Check(r.offset() == size);
    Check(RecordOf(subsystem).size() == size);
  } else {
    Check(RecordOf(subsystem) == before);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  ByteReader r(data + 1, size - 1);
  switch (data[0] % 11) {
    case 0: {
      CImageTable table;
      table.SetCount(2);
      table.CreateBlank(1, 3, 2, GT_RGB);
      const auto before = RecordOf(table);
      const bool took = table.Restore(r);
      CheckOutcome(table, took, r, table.SerializedSize(), before);
      break;
    }
    case 1: {
      CWindowManager windows;
      windows.Init(2);
      windows.GetWindow(1)->SetBackgroundColor(0xFF102030);
      const auto before = RecordOf(windows);
      const bool took = windows.Load(r);
      CheckOutcome(windows, took, r, windows.SaveSize(), before);
      break;
    }
    case 2: {
      static platform::VirtualHost host;
      static CBlockCache cache{std::span<const uint8_t>()};
      static ArchiveArray archives = MakeArchives(cache);
      static CSoundDevice device{host};
      CMusic music(device, archives);
      const auto before = RecordOf(music);
      const bool took = music.Restore(r);
      CheckOutcome(music, took, r, music.SerializedSize(), before);
      break;
    }
    case 3: {
      CVisitedMap map;
      map.Create(9, 2, 2);
      map.SetBit(8, 1, 1);
      const auto before = RecordOf(map);
      const bool took = map.Restore(r);
      CheckOutcome(map, took, r, map.SerializedSize(), before);
      break;
    }
    case 4: {
      CAnimation anim{AnimationSource{}};
      const auto before = RecordOf(anim);
      const bool took = anim.Restore(r);
      CheckOutcome(anim, took, r, anim.SerializedSize(), before);
      break;
    }
    case 5:
    case 6: {
      ControlEnv env;
      env.decorationParts = data[0] % 9 == 5;
      CControlPanel panel(env);
      panel.Init(2);
      panel.CreateControl(0, kSlider, 0, Rect{0, 0, 10, 10});
      const auto before = RecordOf(panel);
      const bool took = panel.Load(r);
      CheckOutcome(panel, took, r, panel.SaveSize(), before);
      break;
    }
    case 7: {
      static platform::VirtualHost host;
      static Engine engine(Velka2Profile(), host);
      CMessageDisplay& display = engine.messageDisplay;
      display.SetReadMarking(true, 2);
      const auto before = RecordOf(display);
      const bool took = display.Restore(r);
      CheckOutcome(display, took, r, display.SerializedSize(), before);
      break;
    }
    case 8: {
      CBacklog backlog;
      backlog.recording = true;
      const auto before = RecordOf(backlog);
      const bool took = backlog.Restore(r);
      CheckOutcome(backlog, took, r, backlog.SerializedSize(), before);
      break;
    }
    case 9: {
      FlagBits flags;
      flags.Resize(11);
      flags.Set(10);
      const auto before = RecordOf(flags);
      const bool took = flags.Restore(r);
      CheckOutcome(flags, took, r, flags.SerializedSize(), before);
      break;
    }
    case 10: {
      IntVars ints;
      ints.Resize(2);
      ints.Set(1, -7);
      const auto before = RecordOf(ints);
      const bool took = ints.Restore(r);
      CheckOutcome(ints, took, r, ints.SerializedSize(), before);
      break;
    }
  }
  return 0;
}
