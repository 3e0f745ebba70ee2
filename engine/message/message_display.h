#pragma once
// CMessageDisplay: shows the story text. Command 0908 hands it a message (a
// u32 message number, then byte code); while the game mode is 2 the frame
// loop calls Update, which drives the control panel, types the message into
// the text layer character by character with the speaker's face and voice,
// waits for the player at click waits (animating the click-wait icon),
// follows Control, Shift, Return and clicks and the auto and skip modes, and
// at the end adds the message to the backlog and hands the frame back to the
// interpreter (game mode 0).
//
// Message byte code, one byte per code followed by its operands:
//   0x00 end; 0x02 click wait; 0x03 clear the text area; 0x04 b face;
//   0x06 new line; 0x0A u32 integer variable typed in full-width digits;
//   0x13 12-byte voice file name; 0xFF u16 n, then n bytes of Shift-JIS text;
//   any other code does nothing.
// Inside a text run "$n" / "$N" is a new line and another "$" starts a tag:
// "$%fmt@arg" (a printf integer format), "$C<n>" / "$C@<var>" (an entry of
// the name list) and "$I..." (the item list). VelkaSys has no tags.
//
// The message bytes are copied at Begin: an action run during the message
// may load other scripts and drop the one the message came from.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/byte_io.h"
#include "engine/image/geometry.h"

namespace velka {

class CTextFont;
class Engine;
struct MessageSettings;

// `text` (CP932) converted to Shift-JIS full-width characters, upper case
// first: "-" and the digits, and the letters A to F when `hexLetters`;
// conversion stops at the first other character.
std::string FullWidth(std::string_view text, bool hexLetters);

// A "$" tag of a text run (Velka2), as collected before it is expanded.
struct MessageTag {
  char kind = '\0';    // the first field's first character: '%', 'C', 'I' or another
  std::string format;  // the first field (a '%' tag's printf format)
  std::string number;  // the field holding the integer of a '%', 'C' or 'I' tag
};
// Collects the tag whose "$" is p[0] from the `left` bytes of the run: up to
// two fields, the second begun by "@", ending at a "$", a Shift-JIS lead byte,
// the run's end or a second "@". Returns the bytes the tag spans, or 0 when
// the bytes make no tag (no field, or a '%', 'C' or 'I' tag missing its integer).
size_t CollectTag(const uint8_t* p, size_t left, MessageTag& tag);
// A tag's integer field: "@" and digits name an integer variable (`variable`
// true, `value` its index); otherwise its leading decimal digits (0 when none).
struct TagNumber {
  bool variable = false;
  int64_t value = 0;
};
TagNumber ReadTagNumber(std::string_view field);

// One item of a text run: a character, a "$n" new line or a tag.
struct RunItem {
  enum Kind { kChar, kNewLine, kTag } kind = kChar;
  size_t length = 0;
  std::string text;  // the character, or the tag's text
};

class CMessageDisplay {
 public:
  static constexpr uint32_t kSaveSize = 10;
  static constexpr int32_t kReadRowBits = 1024;
  static constexpr int32_t kIconFrameMs = 200;

  explicit CMessageDisplay(Engine& e);

  // Starts the message whose byte code (u32 number, then codes) is `code`;
  // the bytes are copied. False only when read marking is on and the number
  // is 1024 or more (Velka2; VelkaSys never fails).
  bool Begin(std::span<const uint8_t> code);
  // One frame of game mode 2.
  void Update(uint32_t ms);

  // --- setters of the message commands ---
  void SetTextArea(int32_t layer, const Rect& rect, int32_t lineHeight);
  // Cell tables hold at most this many cells: a face number is a byte, and
  // no click-wait icon has anywhere near as many frames.
  static constexpr int32_t kMaxCells = 0x10000;
  // A negative count leaves the table empty; a count above kMaxCells is
  // refused (false) and changes nothing.
  bool SetFaceArea(int32_t layer, const Rect& rect, int32_t image, int32_t count);
  bool SetIconArea(int32_t layer, const Rect& rect, int32_t image, int32_t count);
  // An index outside the table is ignored.
  void SetFaceCell(int32_t i, Point p);
  void SetIconCell(int32_t i, Point p);
  void SetFont(int32_t slot, uint32_t colour, uint32_t shadow);
  void SetSkipTarget(const std::string& script, int32_t label);
  // The read table becomes n rows of unread messages; false when no memory is left.
  bool SetReadRows(int32_t n);
  void SetReadMarking(bool on, int32_t row = 0);
  // Tests and marks message `b` of row `r` of the read table: its old state.
  // Outside the table: false, and nothing is marked.
  bool TestAndMark(int32_t r, int32_t b);

  void ClearWindows();
  // Ends skip mode at a choice; true when it jumped to the skip target.
  bool StopSkipAtChoice();
  // The text a save stores as the slot's text line.
  std::string CurrentText() const;

  int32_t typingPercent = 100;
  int32_t autoBase = 2000;
  bool autoMode = false;
  bool skipMode = false;
  // Called with each finished message (CP932), for the text hook.
  std::function<void(int32_t face, const std::string& text)> onFinished;

  // --- readings ---
  bool waiting() const { return waiting_; }
  bool readMarking() const { return readMarking_; }
  int32_t readRow() const { return readRow_; }
  int32_t reserved() const { return reserved_; }
  bool alreadyRead() const { return alreadyRead_; }
  int32_t face() const { return face_; }
  const std::string& voice() const { return voice_; }
  const std::string& shownText() const { return shown_; }
  const std::string& lastText() const { return lastText_; }
  Point pen() const { return pen_; }
  int32_t autoTimer() const { return autoTimer_; }
  const std::vector<uint8_t>& readTable() const { return readTable_; }
  // The table's bytes, for the save container's read-text block (its size
  // follows SetReadRows).
  std::vector<uint8_t>& readTableBytes() { return readTable_; }
  const std::vector<Point>& faceCells() const { return faceArea_.cells; }
  const std::vector<Point>& iconCells() const { return iconArea_.cells; }
  uint32_t textColour() const { return textColour_; }
  uint32_t shadowColour() const { return shadowColour_; }

  // The save record: u16 read marking (1 or 0), i32 read row, i32 reserved.
  uint32_t SerializedSize() const { return kSaveSize; }
  void Serialize(ByteWriter& w) const;
  // False, changing nothing, when the record is short or its flag is not 0 or 1;
  // otherwise also forgets the current message.
  bool Restore(ByteReader& r);

 private:
  struct Area {
    int32_t layer = -1;
    Rect rect;
    int32_t image = -1;
    std::vector<Point> cells;
  };
  const MessageSettings& settings() const;
  bool Tags() const;
  void TypingStep(uint32_t ms);
  void ClickWait(uint32_t ms);
  void BeginWait();
  void Finish();
  void ClearArea(const Area& a) const;
  void BlitCell(const Area& a, size_t cell) const;
  // Code byte at the cursor, or 0 (the end) beyond the copied bytes.
  size_t Left() const { return code_.size() - cursor_; }
  // A new line of the message (code 0x06 or "$n"); true when the page is
  // full (a click wait began).
  bool NewLine();
  // The pen moves down a line, to its left end; true when the page is full.
  bool NextLine();
  // The pen's x goes to the left of the text area, where no word is open.
  void PenToLineStart();
  // Word wrapping: the half-width word that `first` (just taken) begins, up
  // to the first other character of the pending text and the run; and
  // whether the line breaks before it.
  std::string UpcomingWord(const std::string& first) const;
  bool BreaksBeforeWord(CTextFont& font, const std::string& ch) const;
  // Expands the tag at the "$" `p` with `left` bytes of the run from it: the
  // bytes it consumes (0: no tag) and its text.
  size_t ExpandTag(const uint8_t* p, size_t left, std::string& text) const;
  int32_t TagInteger(std::string_view field) const;
  // The run item at `p` with `left` bytes of the run from it.
  RunItem ScanRun(const uint8_t* p, size_t left) const;
  std::string NumberText(int32_t value) const;
  bool CallSkipTarget();

  Engine& e_;
  std::vector<uint8_t> code_;  // the message's codes (after its number)
  bool active_ = false;
  size_t cursor_ = 0;
  int32_t textLayer_ = -1;
  Rect textRect_;
  int32_t lineHeight_ = 0;
  int32_t fontSlot_ = 0;
  uint32_t textColour_ = 0xFFFFFFFF;
  uint32_t shadowColour_ = 0xFF000000;
  Area faceArea_;
  Area iconArea_;
  std::string skipScript_;
  int32_t skipLabel_ = -1;
  std::vector<uint8_t> readTable_;
  int32_t readRows_ = 0;
  bool readMarking_ = false;
  int32_t readRow_ = 0;
  int32_t reserved_ = 0;
  bool alreadyRead_ = false;
  bool waiting_ = false;
  int32_t charTimer_ = 0;
  int32_t iconTime_ = 0;
  int32_t autoTimer_ = 0;
  size_t runLeft_ = 0;
  Point pen_;
  bool inWord_ = false;       // the last character drawn belongs to a half-width word
  bool wrappedLine_ = false;  // the pen's line began at an automatic break
  bool clickArmed_ = false;
  std::string pending_;
  bool widgetsReset_ = false;
  int32_t face_ = -1;
  std::string voice_;
  std::string shown_;
  std::string lastText_;
};

}  // namespace velka
