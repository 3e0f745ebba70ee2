#pragma once
// A read-only, fully checked view of a save container's bytes: the header,
// the settings, persistent and read-text blocks and every used slot with its
// snapshot head and its subsystem records decoded.
//
// Every offset, size and count is checked against the file and the record
// that holds it before it is used; the first fault stops the parse with the
// byte offset (from the start of the file) of the field or structure that is
// out of place and a message saying why. Nothing is ever read outside the
// bytes given. The view copies what it decodes; it does not keep the bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/profile.h"
#include "engine/graphics/window.h"
#include "engine/image/geometry.h"

// Its own namespace keeps these names apart from the engine's save code.
namespace velka::inspect {

// A place in the scenario as a control or the panel stores it.
struct SavedAction {
  std::string file;
  int32_t entry = -1;
  int32_t call = 0;
};

struct SavedControl {
  int32_t slot = 0;
  int32_t type = 0;
  int32_t layer = 0;
  Rect rect;
  int32_t enabled = 0;
  SavedAction action;
};

// One entry of the image-table record.
struct SavedImageEntry {
  enum Kind { kEmpty, kNamed, kBlank };
  Kind kind = kEmpty;
  std::string name;                              // kNamed: the member name
  int32_t width = 0, height = 0, pixelKind = 0;  // kBlank
};

// Where one record of a slot lies in the file.
struct RecordPlace {
  const char* name;
  uint32_t offset;
  uint32_t size;
};

struct SlotView {
  int32_t index = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
  uint32_t date = 0;  // year << 16 | month << 8 | day
  uint32_t time = 0;  // hour << 16 | minute << 8 | second
  std::string text;   // CP932, up to the first zero byte of its 256
  int32_t thumbWidth = 0, thumbHeight = 0;
  std::vector<uint8_t> thumbnail;  // w x h x 3 bytes B, G, R, rows top to bottom
  std::string resumeScript;
  int32_t resumeLabel = 0;

  std::vector<RecordPlace> records;  // in file order
  bool backlogRecording = false;
  bool readMarking = false;
  int32_t readRow = 0;
  int32_t readReserved = 0;
  std::string musicName;
  bool musicLoop = false;
  uint32_t flagCount = 0;
  std::vector<uint8_t> flagBytes;  // bit i: byte i / 8, bit i mod 8
  std::vector<int32_t> variables;
  // Visited-map bits (Velka2): W, H, D and the volume, empty without data.
  int32_t mapWidth = 0, mapHeight = 0, mapDepth = 0;
  std::vector<uint8_t> mapBits;
  std::vector<SavedImageEntry> images;
  std::vector<int32_t> layerOrder;
  std::vector<LayerRecord> layers;
  // The control panel.
  int32_t controlSlots = 0;
  SavedAction cancelAction;
  SavedAction wheelAction;
  bool wheelEnabled = false;
  int32_t wheelVariable = -1;
  std::vector<SavedControl> controls;  // used slots only
  // The animation player (Velka2).
  std::string animationName;
  std::array<uint8_t, 4> animationFlags{};  // playing, paused, loaded, finish request
  int32_t animationWindow = 0, animationCommand = 0, animationFrame = 0;
  uint32_t animationTime = 0;
};

struct ContainerView {
  Program program = Program::Velka2;
  size_t fileSize = 0;
  int32_t slotCount = 0;
  uint32_t settingsOffset = 0, persistentOffset = 0, readTextOffset = 0;
  int32_t lastSaved = 0;
  std::vector<uint32_t> slotOffsets;

  std::optional<std::array<int32_t, 64>> settings;

  struct Persistent {
    int32_t firstFlag = 0, flagCount = 0, firstVariable = 0, variableCount = 0;
    std::vector<uint8_t> flagBytes;  // bit i of the range: byte i / 8, bit i mod 8
    std::vector<int32_t> values;
  };
  std::optional<Persistent> persistent;

  // Velka2: rows of 128 bytes (bit b of a row: byte b / 8, bit 7 - b mod 8).
  // VelkaSys: one byte per row.
  struct ReadText {
    int32_t rows = 0;
    std::vector<uint8_t> bytes;
  };
  std::optional<ReadText> readText;

  std::vector<SlotView> slots;  // used slots in slot order
};

struct ContainerFault {
  size_t offset = 0;
  std::string message;
};

// Bytes of a slot snapshot before the thumbnail and the size of the fixed
// fields around it (head, resume name and label).
inline constexpr uint32_t kSnapshotHeadSize = 276;
inline constexpr uint32_t kSnapshotFixedSize = 292;
inline constexpr int kSettingCount = 64;
inline constexpr uint32_t kReadRowBytes = 128;

// Parses `bytes` as the container of `program`. False, with `fault` set, on
// the first fault; `view` then holds what was read before it.
bool ParseContainer(std::span<const uint8_t> bytes, Program program, ContainerView& view,
                    ContainerFault& fault);

// The fault as one line: "offset N: message".
std::string FormatFault(const ContainerFault& fault);

}  // namespace velka::inspect
