// Command group 0x09: the message display's areas, faces, click-wait icon,
// typing and auto speeds, skip target, read marking and font, the start of a
// message (0908), and the backlog.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/script/command_table.h"
#include "engine/script/layer_operands.h"
#include "engine/script/script.h"

namespace velka {
namespace {

Rect ReadRect(CScript& s) {
  Rect r;
  r.left = s.ReadValue();
  r.top = s.ReadValue();
  r.right = s.ReadValue();
  r.bottom = s.ReadValue();
  return r;
}

// 0900 value layer, values left, top, right, bottom, value line height.
bool TextArea(Engine& e, CScript& s) {
  int32_t layer = s.ReadValue();
  Rect r = ReadRect(s);
  int32_t lineHeight = s.ReadValue();
  if (!s.stop()) e.messageDisplay.SetTextArea(layer, r, lineHeight);
  return true;
}

// 0901 / 0903 value layer, values left, top, right, bottom, value image, value count.
template <bool (CMessageDisplay::*Set)(int32_t, const Rect&, int32_t, int32_t)>
bool PictureArea(Engine& e, CScript& s) {
  int32_t layer = s.ReadValue();
  Rect r = ReadRect(s);
  int32_t image = s.ReadValue();
  int32_t count = s.ReadValue();
  // A table larger than any game uses is a script fault, not memory to find.
  if (!s.stop() && !(e.messageDisplay.*Set)(layer, r, image, count)) return s.CommandErrorHere(0);
  return true;
}

// 0902 / 0904 value i, value x, value y. A cell beyond the count that
// msg.face or msg.icon gave is not kept.
template <void (CMessageDisplay::*Set)(int32_t, Point),
          const std::vector<Point>& (CMessageDisplay::*Cells)() const>
bool PictureCell(Engine& e, CScript& s) {
  int32_t i = s.ReadValue();
  Point p;
  p.x = s.ReadValue();
  p.y = s.ReadValue();
  if (s.stop()) return true;
  const size_t count = (e.messageDisplay.*Cells)().size();
  if (i < 0 || static_cast<size_t>(i) >= count)
    s.WarnHere("cell count", "cell " + std::to_string(i) + " is outside the " + std::to_string(count) +
                                 " cells its area command declared: it is not kept");
  (e.messageDisplay.*Set)(i, p);
  return true;
}

// 0905 value v: scale of the per-character delay.
bool TypingSpeed(Engine& e, CScript& s) {
  int32_t v = s.ReadValue();
  if (!s.stop()) e.messageDisplay.typingPercent = v;
  return true;
}

// 0906 value v: auto-advance time base.
bool AutoBase(Engine& e, CScript& s) {
  int32_t v = s.ReadValue();
  if (!s.stop()) e.messageDisplay.autoBase = v;
  return true;
}

// 0907 label: the skip target in the current script.
bool SkipTarget(Engine& e, CScript& s) {
  uint16_t label = s.ReadU16();
  if (!s.stop()) e.messageDisplay.SetSkipTarget(s.CurrentName(), label);
  return true;
}

// 0908 u32 number, message codes: begin a message; the interpreter waits in
// game mode 2 until the display has finished it.
bool Message(Engine& e, CScript& s) {
  if (s.CallDepth() == 0) s.MarkResumePoint();
  std::span<const uint8_t> code = s.RemainingOperands();
  bool begun = e.messageDisplay.Begin(code);
  s.SkipOperands(code.size());
  if (!begun) return s.CommandErrorHere(0);
  e.gameMode = GameMode::kMessage;
  return true;
}

// 0909 u16 n: the read table gets n rows.
bool ReadRows(Engine& e, CScript& s) {
  uint16_t n = s.ReadU16();
  if (s.stop()) return true;
  if (!e.messageDisplay.SetReadRows(n)) return s.CommandErrorHere(0);
  return true;
}

// 090A value row: read marking on in that row.
bool ReadMarkingOn(Engine& e, CScript& s) {
  int32_t row = s.ReadValue();
  if (!s.stop()) e.messageDisplay.SetReadMarking(true, row);
  return true;
}

// 090B: read marking off.
bool ReadMarkingOff(Engine& e, CScript&) {
  e.messageDisplay.SetReadMarking(false);
  return true;
}

// 090C u16 n: backlog capacity.
bool BacklogCapacity(Engine& e, CScript& s) {
  uint16_t n = s.ReadU16();
  if (s.stop()) return true;
  if (!e.backlog.SetCapacity(n)) return s.CommandErrorHere(0);
  return true;
}

// 090D / 090E: backlog recording on and off.
template <bool On>
bool BacklogRecording(Engine& e, CScript&) {
  e.backlog.recording = On;
  return true;
}

// 090F value font slot, colour A, R, G, B, shadow colour A, R, G, B.
bool Font(Engine& e, CScript& s) {
  int32_t slot = s.ReadValue();
  uint32_t colour = layer_operands::ReadColour(s);
  uint32_t shadow = layer_operands::ReadColour(s);
  if (!s.stop()) e.messageDisplay.SetFont(slot, colour, shadow);
  return true;
}

// 0910 u16: no effect.
bool Nothing(Engine&, CScript& s) {
  s.ReadU16();
  return true;
}

// 0911: empty the backlog.
bool BacklogClear(Engine& e, CScript&) {
  e.backlog.Clear();
  return true;
}

// 0912 value kind, value variable: variable = auto mode (0) or skip mode (1).
bool GetMode(Engine& e, CScript& s) {
  int32_t kind = s.ReadValue();
  int32_t var = s.ReadValue();
  if (s.stop()) return true;
  if (kind == 0) s.ints.Set(var, e.messageDisplay.autoMode ? 1 : 0);
  if (kind == 1) s.ints.Set(var, e.messageDisplay.skipMode ? 1 : 0);
  return true;
}

// 0913 value kind, value v: auto mode (0) or skip mode (1) = v != 0.
bool SetMode(Engine& e, CScript& s) {
  int32_t kind = s.ReadValue();
  int32_t v = s.ReadValue();
  if (s.stop()) return true;
  if (kind == 0) e.messageDisplay.autoMode = v != 0;
  if (kind == 1) e.messageDisplay.skipMode = v != 0;
  return true;
}

// 0914 value variable: variable = backlog entries held.
bool BacklogCount(Engine& e, CScript& s) {
  int32_t var = s.ReadValue();
  if (!s.stop()) s.ints.Set(var, e.backlog.Count());
  return true;
}

// 0915 values first, count, text base, number base, voice base, flag base:
// copies backlog entries into variables; a missing entry gives an empty
// text, face -1, no voice and a cleared flag.
bool BacklogGet(Engine& e, CScript& s) {
  int32_t first = s.ReadValue();
  int32_t count = s.ReadValue();
  int32_t textBase = s.ReadValue();
  int32_t numberBase = s.ReadValue();
  int32_t voiceBase = s.ReadValue();
  int32_t flagBase = s.ReadValue();
  if (s.stop()) return true;
  static const BacklogEntry kMissing;
  for (int64_t k = 0; k < count; ++k) {
    const BacklogEntry* entry =
        e.backlog.GetEntry(static_cast<int32_t>(std::clamp<int64_t>(first + k, -1, INT32_MAX)));
    if (entry == nullptr) entry = &kMissing;
    s.strs.Set(textBase + k, entry->text);
    s.ints.Set(numberBase + k, entry->face);
    s.strs.Set(voiceBase + k, entry->voice);
    s.flags.Assign(flagBase + k, !entry->voice.empty());
  }
  return true;
}

// 0916: clear the text and face areas.
bool ClearWindows(Engine& e, CScript&) {
  e.messageDisplay.ClearWindows();
  return true;
}

}  // namespace

std::span<const CommandInfo> Group09Commands() {
  // clang-format off
  static const CommandInfo kRows[] = {
      {0x0900, "msg.text", "vvvvvv", "", kInBoth, TextArea,
       "layer, left, top, right, bottom, lineheight", "Set where message text is typed and its line height.",
       ""},
      {0x0901, "msg.face", "vvvvvvv", "", kInBoth, PictureArea<&CMessageDisplay::SetFaceArea>,
       "layer, left, top, right, bottom, image, count", "Set where the speaker's face is drawn, the image of faces and their count.",
       "0x01090100 the count is beyond any game's need"},
      {0x0902, "msg.facecell", "vvv", "", kInBoth, PictureCell<&CMessageDisplay::SetFaceCell, &CMessageDisplay::faceCells>,
       "face, x, y", "Set where a face starts in the face image.",
       ""},
      {0x0903, "msg.icon", "vvvvvvv", "", kInBoth, PictureArea<&CMessageDisplay::SetIconArea>,
       "layer, left, top, right, bottom, image, count", "Set where the click-wait icon is drawn, its image and its frame count.",
       "0x01090300 the count is beyond any game's need"},
      {0x0904, "msg.iconcell", "vvv", "", kInBoth, PictureCell<&CMessageDisplay::SetIconCell, &CMessageDisplay::iconCells>,
       "frame, x, y", "Set where an icon frame starts in its image.",
       ""},
      {0x0905, "msg.speed", "v", "", kInBoth, TypingSpeed,
       "percent", "Scale the typing delay per character.",
       ""},
      {0x0906, "msg.autobase", "v", "", kInBoth, AutoBase,
       "ms", "Set the auto-advance time base.",
       ""},
      {0x0907, "msg.skiptarget", "l", "", kInBoth, SkipTarget,
       "target", "Set the label that skip mode jumps to from a message.",
       ""},
      {0x0908, "msg", "M", "", kInBoth, Message,
       "message", "Show a message and wait until the player has read it.",
       "0x01090800 message number 1024 or above while read marking is on (Velka2)"},
      {0x0909, "msg.readrows", "w", "", kInBoth, ReadRows,
       "rows", "Size the read-text table (1024 messages a row).",
       "0x01090900 out of memory"},
      {0x090A, "msg.readon", "v", "", kInBoth, ReadMarkingOn,
       "row", "Mark messages as read in this row from now on.",
       ""},
      {0x090B, "msg.readoff", "", "", kInBoth, ReadMarkingOff,
       "", "Stop marking messages as read.",
       ""},
      {0x090C, "log.capacity", "w", "", kInBoth, BacklogCapacity,
       "count", "Set how many messages the backlog keeps.",
       "0x01090C00 out of memory"},
      {0x090D, "log.on", "", "", kInBoth, BacklogRecording<true>,
       "", "Record finished messages in the backlog.",
       ""},
      {0x090E, "log.off", "", "", kInBoth, BacklogRecording<false>,
       "", "Stop recording the backlog.",
       ""},
      {0x090F, "msg.font", "vvvvvvvvv", "", kInBoth, Font,
       "font, alpha, red, green, blue, shadowalpha, shadowred, shadowgreen, shadowblue", "Set the message text's font slot, colour and shadow colour.",
       ""},
      {0x0910, "msg.nop", "w", "", kInBoth, Nothing,
       "ignored", "Do nothing.",
       ""},
      {0x0911, "log.clear", "", "", kInBoth, BacklogClear,
       "", "Empty the backlog.",
       ""},
      {0x0912, "msg.getmode", "vv", "", kInBoth, GetMode,
       "kind, variable", "Read auto mode (kind 0) or skip mode (kind 1) into a variable.",
       ""},
      {0x0913, "msg.setmode", "vv", "", kInBoth, SetMode,
       "kind, on", "Turn auto mode (kind 0) or skip mode (kind 1) on or off.",
       ""},
      {0x0914, "log.count", "v", "", kInBoth, BacklogCount,
       "variable", "Read the number of backlog entries into a variable.",
       ""},
      {0x0915, "log.get", "vvvvvv", "", kInBoth, BacklogGet,
       "first, count, textbase, facebase, voicebase, flagbase", "Copy backlog entries into string and integer variables and flags.",
       ""},
      {0x0916, "msg.clearwindows", "", "", kInVelka2, ClearWindows,
       "", "Clear the text and face areas.",
       ""},
  };
  // clang-format on
  return kRows;
}

}  // namespace velka
