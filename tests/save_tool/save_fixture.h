#pragma once
// Save containers built byte by byte for the inspector's tests: a header,
// the three blocks and slot snapshots whose records come from the engine's
// own record writers where they work without a running engine.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/byte_io.h"
#include "engine/core/profile.h"
#include "engine/core/sjis.h"
#include "engine/graphics/control_panel.h"
#include "engine/graphics/window_manager.h"
#include "engine/map/visited_map.h"
#include "engine/message/backlog.h"

namespace velka::test {

// The snapshot's date and time: 4 March 2007, 11:06:47.
inline constexpr uint32_t kDate = (2007u << 16) | (3u << 8) | 4u;
inline constexpr uint32_t kTime = (11u << 16) | (6u << 8) | 47u;

// The records of one slot, in the program's order.
inline std::vector<uint8_t> SlotRecords(Program program) {
  const bool velka2 = program == Program::Velka2;
  std::vector<uint8_t> out;
  ByteWriter w(out);
  CBacklog backlog;
  backlog.recording = true;
  backlog.Serialize(w);
  w.U16(1);  // message display: read marking on, row 2, reserved -1
  w.I32(2);
  w.I32(-1);
  w.FixedString("BGM01.OGG", 12);  // music, looping
  w.U32(1);
  w.U32(10);  // flags: 10, set 1 and 9
  w.U8(0x02);
  w.U8(0x02);
  w.U32(3);  // variables 0, 7, -5
  for (int32_t v : {0, 7, -5}) w.I32(v);
  if (velka2) {
    CVisitedMap map;
    map.Create(9, 2, 2);
    map.SetBit(8, 1, 1);
    map.Serialize(w);
  }
  w.U32(3);  // image table: a named image, a blank 4 x 3 RGB one, an empty one
  w.FixedString("FACE.GGP", 12);
  for (uint16_t v : {0, 4, 3, 1, 0, 0}) w.U16(v);
  w.Zeros(12);
  CWindowManager windows;
  windows.Init(2);
  windows.Swap(0, 1, false);
  windows.Save(w);
  ControlEnv env;
  env.decorationParts = velka2;
  CControlPanel panel(env);
  panel.Init(3);
  panel.CreateControl(1, kSlider, 4, Rect{10, 20, 110, 40});
  panel.SetControlAction(1, "MENU.SNR", 3, 1);
  panel.Save(w);
  if (velka2) {  // animation: WALK.GAN in layer 4, playing and loaded
    w.FixedString("WALK.GAN", 12);
    for (uint8_t f : {1, 0, 1, 0}) w.U8(f);
    for (int32_t v : {4, 2, 150, 3}) w.I32(v);
  }
  return out;
}

// A thumbnail pixel: B, G, R of pixel i.
inline uint8_t ThumbByte(size_t i) { return static_cast<uint8_t>(i * 37 + 11); }

// A whole snapshot: head, thumbnail w x h, resume point, records.
inline std::vector<uint8_t> Snapshot(Program program, int32_t w, int32_t h, const std::string& utf8Text) {
  std::vector<uint8_t> out;
  ByteWriter bw(out);
  bw.U32(0);
  bw.U32(kDate);
  bw.U32(kTime);
  bw.FixedString(Utf8ToCp932(utf8Text), 256);
  bw.I32(w);
  bw.I32(h);
  for (size_t i = 0; i < size_t(w) * size_t(h) * 3; ++i) bw.U8(ThumbByte(i));
  bw.FixedString("MAIN.SNR", 12);
  bw.I32(5);
  bw.Bytes(SlotRecords(program));
  StoreLe32(out.data(), static_cast<uint32_t>(out.size()));
  return out;
}

// A container: the header for `slots` slots, then blocks and snapshots
// appended in the order they are added.
class Container {
 public:
  explicit Container(int32_t slots) {
    ByteWriter w(bytes);
    w.I32(slots);
    w.Zeros(size_t(slots + 4) * 4);
  }
  // Appends `block` and stores its offset in header integer `index`.
  uint32_t Append(int index, const std::vector<uint8_t>& block) {
    const uint32_t at = static_cast<uint32_t>(bytes.size());
    bytes.insert(bytes.end(), block.begin(), block.end());
    StoreLe32(bytes.data() + 4 * index, at);
    return at;
  }
  void SetHeader(int index, uint32_t value) { StoreLe32(bytes.data() + 4 * index, value); }
  std::vector<uint8_t> bytes;
};

inline std::vector<uint8_t> SettingsBlock() {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  for (int k = 0; k < 64; ++k) w.I32(k < 37 ? 1000 + k : 0);
  return out;
}

// Flags 100 + (0..11) with 100, 103 and 111 set; variables 50, 51 = 9, -2.
inline std::vector<uint8_t> PersistentBlock() {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  for (int32_t v : {100, 12, 50, 2}) w.I32(v);
  w.U8(0x09);
  w.U8(0x08);
  w.I32(9);
  w.I32(-2);
  return out;
}

// Velka2: 2 rows, messages 0 and 9 of row 1 read. VelkaSys: 3 row bytes.
inline std::vector<uint8_t> ReadTextBlock(Program program) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  if (program == Program::Velka2) {
    w.I32(2);
    w.U32(256);
    std::vector<uint8_t> rows(256);
    rows[128] = 0x80;
    rows[129] = 0x40;
    w.Bytes(rows);
  } else {
    w.I32(3);
    for (uint8_t b : {0, 7, 255}) w.U8(b);
  }
  return out;
}

// Settings before any slot, then the persistent and read-text blocks, then
// slots 1 (4 x 3 thumbnail) and 3 (no thumbnail) of 5; slot 3 saved last.
inline Container FullContainer(Program program) {
  Container c(5);
  c.Append(1, SettingsBlock());
  c.Append(2, PersistentBlock());
  c.Append(3, ReadTextBlock(program));
  c.Append(6, Snapshot(program, 4, 3, "はじまりの村"));
  c.Append(8, Snapshot(program, 0, 0, ""));
  c.SetHeader(4, 3);
  return c;
}

}  // namespace velka::test
