/*
 * Types one message's byte code into a layer window a character at a time. Begin resets the state
 * and strips the 4-byte message number. Update runs each frame and uses waiting_ to choose between
 * TypingStep, which draws, and ClickWait, which animates the click icon until an advance. Finish
 * passes the text gathered in shown_ to the backlog and returns to script mode. Text runs may hold
 * '$' tags, which ExpandTag turns into full-width numbers or list names; these are queued in
 * pending_ and typed one character at a time. A read table records which message numbers were
 * shown, so skip and Shift can pass read text.
 */
#include "engine/message/message_display.h"

#include <algorithm>
#include <limits>
#include <new>

#include "engine/core/safe_format.h"
#include "engine/core/sjis.h"
#include "engine/engine.h"
#include "engine/graphics/word_wrap.h"
#include "platform/messages.h"

namespace velka {
namespace {

namespace vk = platform::vk;

// Saturates 64-bit timer arithmetic to int32, so adding or subtracting elapsed milliseconds never
// wraps.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Decimal digits at the start of `s`, 0 when none; large values saturate.
int64_t LeadingNumber(std::string_view s) {
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    // Capping at INT32_MAX on each step keeps v * 10 from overflowing: "99999999999" yields
    // 2147483647.
    v = std::min<int64_t>(v * 10 + (c - '0'), std::numeric_limits<int32_t>::max());
  }
  return v;
}

}  // namespace

// Converts the leading digits, '-' and, with hexLetters, A-F (after upper-casing) to two-byte
// Shift-JIS full-width characters. It stops at the first other character, so "-12" gives 81 7C, 82
// 50, 82 51.
std::string FullWidth(std::string_view text, bool hexLetters) {
  std::string out;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '-') {
      out += "\x81\x7C";
    } else if (c >= '0' && c <= '9') {
      out += '\x82';
      out += static_cast<char>(0x4F + (c - '0'));
    } else if (hexLetters && c >= 'A' && c <= 'F') {
      out += '\x82';
      out += static_cast<char>(0x60 + (c - 'A'));
    } else {
      break;
    }
  }
  return out;
}

CMessageDisplay::CMessageDisplay(Engine& e) : e_(e) {}

const MessageSettings& CMessageDisplay::settings() const { return e_.messageSettings; }
bool CMessageDisplay::Tags() const { return e_.profile.facts.messageTags; }

// --- setters ---

void CMessageDisplay::SetTextArea(int32_t layer, const Rect& rect, int32_t lineHeight) {
  textLayer_ = layer;
  textRect_ = rect;
  lineHeight_ = lineHeight;
  // A new text area puts the pen back at its top-left corner.
  pen_.y = rect.top;
  PenToLineStart();
}

bool CMessageDisplay::SetFaceArea(int32_t layer, const Rect& rect, int32_t image, int32_t count) {
  // A count above kMaxCells is refused and the old area is kept. A negative count gives an area
  // with no cells, which BlitCell then never draws.
  if (count > kMaxCells) return false;
  faceArea_ = Area{layer, rect, image, std::vector<Point>(count > 0 ? size_t(count) : 0)};
  return true;
}

bool CMessageDisplay::SetIconArea(int32_t layer, const Rect& rect, int32_t image, int32_t count) {
  if (count > kMaxCells) return false;
  iconArea_ = Area{layer, rect, image, std::vector<Point>(count > 0 ? size_t(count) : 0)};
  return true;
}

void CMessageDisplay::SetFaceCell(int32_t i, Point p) {
  // An index outside the area's cells is ignored.
  if (i >= 0 && size_t(i) < faceArea_.cells.size()) faceArea_.cells[size_t(i)] = p;
}

void CMessageDisplay::SetIconCell(int32_t i, Point p) {
  if (i >= 0 && size_t(i) < iconArea_.cells.size()) iconArea_.cells[size_t(i)] = p;
}

void CMessageDisplay::SetFont(int32_t slot, uint32_t colour, uint32_t shadow) {
  fontSlot_ = slot;
  textColour_ = colour;
  shadowColour_ = shadow;
}

void CMessageDisplay::SetSkipTarget(const std::string& script, int32_t label) {
  skipScript_ = script;
  skipLabel_ = label;
}

// --- the read table ---

bool CMessageDisplay::SetReadRows(int32_t n) {
  // With readTableBits, each row is a bitmap of kReadRowBits message numbers. Otherwise a row is
  // one byte holding the highest relative number shown.
  size_t rowBytes = e_.profile.facts.readTableBits ? kReadRowBits / 8 : 1;
  // A count too large to allocate returns false instead of throwing, and readRows_ changes only on
  // success.
  try {
    readTable_.assign(n > 0 ? size_t(n) * rowBytes : 0, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  readRows_ = n > 0 ? n : 0;
  return true;
}

void CMessageDisplay::SetReadMarking(bool on, int32_t row) {
  readMarking_ = on;
  if (!on) return;
  readRow_ = row;
  // VelkaSys keeps the base of its relative message numbers here; -1 until
  // the first message sets it.
  reserved_ = e_.profile.facts.readTableBits ? 0 : -1;
}

// Returns whether number b of row r was already read, and marks it read. Bit mode example: b = 10
// is bit 0x80 >> 2 = 0x20 of the row's byte 1. In byte mode, any number at or below the stored
// highest counts as read.
bool CMessageDisplay::TestAndMark(int32_t r, int32_t b) {
  if (r < 0 || r >= readRows_) return false;
  if (e_.profile.facts.readTableBits) {
    if (b < 0 || b >= kReadRowBits) return false;
    uint8_t& byte = readTable_[size_t(r) * (kReadRowBits / 8) + size_t(b / 8)];
    uint8_t bit = static_cast<uint8_t>(0x80 >> (b % 8));
    bool was = (byte & bit) != 0;
    byte |= bit;
    return was;
  }
  // One byte per row: the highest relative number shown so far.
  uint8_t& byte = readTable_[size_t(r)];
  uint8_t rel = static_cast<uint8_t>(std::clamp(b, 0, 255));
  if (byte >= rel) return true;
  byte = rel;
  return false;
}

// --- a message ---

bool CMessageDisplay::Begin(std::span<const uint8_t> code) {
  face_ = -1;
  voice_.clear();
  shown_.clear();
  waiting_ = false;
  charTimer_ = 0;
  runLeft_ = 0;
  inWord_ = false;
  ByteReader r(code);
  uint32_t n = r.U32();
  bool fail = false;
  alreadyRead_ = false;
  if (readMarking_) {
    if (e_.profile.facts.readTableBits) {
      // A number past the row's last bit is marked as the last bit, and Begin then returns false.
      alreadyRead_ = TestAndMark(readRow_, n >= uint32_t(kReadRowBits) ? kReadRowBits - 1 : int32_t(n));
      fail = n >= uint32_t(kReadRowBits);
    } else {
      // The first message sets the base to n - 1, so it becomes relative number 1. Later numbers
      // are n - base, capped at 255 and floored at 0: base 99 and n = 130 give 31.
      if (reserved_ == -1) reserved_ = Clamp32(int64_t(n) - 1);
      int64_t rel = std::min<int64_t>(int64_t(n) - reserved_, 255);
      alreadyRead_ = TestAndMark(readRow_, static_cast<int32_t>(std::max<int64_t>(rel, 0)));
    }
  }
  // Drops the number so cursor_ indexes the code after it. A code shorter than 4 bytes becomes
  // empty and finishes at once.
  code_.assign(code.begin() + std::min<size_t>(code.size(), 4), code.end());
  active_ = true;
  cursor_ = 0;
  widgetsReset_ = true;
  pending_.clear();
  lastText_.clear();
  autoTimer_ = 0;
  return !fail;
}

void CMessageDisplay::Update(uint32_t ms) {
  // The control panel is entered again after Begin, and after any frame that the panel took. A
  // frame in which its Update returns true neither types nor waits.
  if (widgetsReset_) {
    e_.controlPanel.Enter(-1);
    widgetsReset_ = false;
  }
  if (e_.controlPanel.Update()) {
    widgetsReset_ = true;
    return;
  }
  if (waiting_)
    ClickWait(ms);
  else
    TypingStep(ms);
}

// Reads one item of a run starting at p, where left bytes remain. With tags on, "$n" or "$N" is a
// line break and a '$' accepted by CollectTag is a tag carrying its expansion. Anything else is
// one character, two bytes for a Shift-JIS lead byte when both lie in the run. The length is
// always at least 1.
RunItem CMessageDisplay::ScanRun(const uint8_t* p, size_t left) const {
  RunItem item;
  if (Tags() && p[0] == '$') {
    if (left >= 2 && (p[1] == 'n' || p[1] == 'N')) {
      item.kind = RunItem::kNewLine;
      item.length = 2;
      return item;
    }
    if (size_t k = ExpandTag(p, left, item.text); k > 0) {
      item.kind = RunItem::kTag;
      item.length = k;
      return item;
    }
  }
  item.length = IsSjisLeadByte(p[0]) && left >= 2 ? 2 : 1;
  item.text.assign(reinterpret_cast<const char*>(p), item.length);
  return item;
}

void CMessageDisplay::TypingStep(uint32_t ms) {
  autoTimer_ = Clamp32(int64_t(autoTimer_) - ms);
  const CInput& in = e_.input;
  bool noHover = e_.controlPanel.hovered() < 0;
  // A click while a control panel widget is hovered is not a message click.
  bool click = noHover && in.Pressed(vk::kLButton);
  // Enter or a click stops skip mode and jumps to the skip target. Without a target, the message
  // simply goes on typing.
  if (skipMode && (in.Pressed(vk::kReturn) || click)) {
    skipMode = false;
    if (CallSkipTarget()) return;  // the rest of the message is abandoned
  }
  bool instant = false;
  // When instant is set, this step types without delays. While skipping it is on for all text when
  // skipReadOnly is 0, else only for read messages. Otherwise it follows Enter, a click, held
  // Control, or held Shift on read text.
  if (skipMode) instant = settings().skipReadOnly == 0 || alreadyRead_;
  if (!instant) {
    instant = click || in.Pressed(vk::kReturn) || in.KeyState(vk::kControl) != 0;
    if (!instant && in.KeyState(vk::kShift) != 0) instant = alreadyRead_;
  }
  if (charTimer_ > 0) {
    if (instant) {
      charTimer_ = 0;
    } else {
      charTimer_ = std::max<int32_t>(Clamp32(int64_t(charTimer_) - ms), 0);
      if (charTimer_ > 0) return;
    }
  }
  // Each pass either reads one control byte (when no run or queued text is left) or types one
  // character. The loop returns at a typing delay, a click wait, a full page or the end.
  for (;;) {
    if (runLeft_ == 0 && pending_.empty()) {
      if (Left() == 0) return Finish();
      uint8_t c = code_[cursor_++];
      switch (c) {
        case 0x00:
          return Finish();
        case 0x02: {
          // The auto-advance wait grows by autoSpeed * autoBase / 5000 and is never less than that
          // share. For example, autoSpeed 50 and autoBase 1000 give 10 even after the timer went
          // negative.
          int32_t a = Clamp32(int64_t(settings().autoSpeed) * autoBase / 5000);
          autoTimer_ = std::max(Clamp32(int64_t(autoTimer_) + a), a);
          BeginWait();
          return;
        }
        case 0x03:
          if (CWindow* w = e_.windows.GetWindow(textLayer_)) w->Clear(&textRect_, true);
          pen_.y = textRect_.top;
          PenToLineStart();
          // A new page inside a message starts a new line of the text kept for
          // the backlog (unless the last page ended with one), so the pages
          // are not run together.
          if (!shown_.empty() && shown_.back() != '\n') shown_ += '\n';
          break;
        case 0x04:
          // A truncated operand ends the message instead of reading past code_.
          if (Left() < 1) return Finish();
          face_ = code_[cursor_++];
          if (e_.windows.GetWindow(faceArea_.layer)) {
            ClearArea(faceArea_);
            // The face byte is used directly as a cell index; BlitCell ignores indexes past the
            // area's cells.
            BlitCell(faceArea_, size_t(face_));
          }
          break;
        case 0x06:
          if (NewLine()) return;
          break;
        case 0x0A:
          if (Left() < 4) return Finish();
          // Reads a little-endian variable number and queues the variable's value as full-width
          // text, which the typing branch below drains.
          pending_ = NumberText(e_.script.ints.Get(LoadLe32(&code_[cursor_])));
          cursor_ += 4;
          break;
        case 0x13: {
          if (Left() < 12) return Finish();
          const char* p = reinterpret_cast<const char*>(&code_[cursor_]);
          std::string name(p, strnlen(p, 12));
          cursor_ += 12;
          // A name without an extension gets ".OGG". The voice plays only when typing is not
          // instant, but voice_ keeps the name for the backlog either way.
          if (name.find('.') == std::string::npos) name += ".OGG";
          voice_ = name;
          if (!instant) {
            e_.voice.PlayVoice(name);
            e_.voice.Play(false);
          }
          break;
        }
        case 0xFF:
          if (Left() < 2) return Finish();
          // The run length is capped by the bytes left after the length field, so a run never
          // reaches past code_.
          runLeft_ = std::min<size_t>(LoadLe16(&code_[cursor_]), Left() - 2);
          cursor_ += 2;
          break;
        default:
          break;
      }
      continue;
    }
    // Each typed character adds autoSpeed * autoBase / 25000 to the auto wait, a fifth of a click
    // wait's share.
    const int64_t perChar = int64_t(settings().autoSpeed) * autoBase / 25000;
    autoTimer_ = Clamp32(int64_t(autoTimer_) + perChar);
    std::string ch;
    if (!pending_.empty()) {
      size_t n = IsSjisLeadByte(uint8_t(pending_[0])) && pending_.size() >= 2 ? 2 : 1;
      ch = pending_.substr(0, n);
      pending_.erase(0, n);
    } else {
      RunItem item = ScanRun(&code_[cursor_], runLeft_);
      cursor_ += item.length;
      runLeft_ -= item.length;
      if (item.kind == RunItem::kNewLine) {
        if (NewLine()) return;
        continue;
      }
      if (item.kind == RunItem::kTag) {
        // The expanded tag text goes to pending_ and is typed character by character. A tag of
        // another kind expands to nothing.
        pending_ = std::move(item.text);
        continue;
      }
      ch = std::move(item.text);
    }
    CWindow* w = e_.windows.GetWindow(textLayer_);
    CTextFont* font = e_.fonts.Get(fontSlot_);
    const bool draws = w && font && font->IsCreated();
    if (draws && settings().WordWrap()) {
      // Right after a wrap, a leading space is recorded in shown_ but not drawn.
      if (wrappedLine_ && ch == " ") {  // a space that would start a wrapped line is not drawn
        shown_ += ch;
        continue;
      }
      if (BreaksBeforeWord(*font, ch)) {
        wrappedLine_ = true;
        if (NextLine()) {
          // The page is full: the word starts the next page, after the click.
          pending_.insert(0, ch);
          // The character was already counted toward the auto timer above. That count is undone
          // because the character is typed again after the wait.
          autoTimer_ = Clamp32(int64_t(autoTimer_) - perChar);
          return;
        }
      }
    }
    shown_ += ch;
    if (draws) {
      font->DrawToWindow(*w, pen_, textColour_, shadowColour_, ch);
      // inWord_ records whether the last drawn character was a one-byte word character, so
      // BreaksBeforeWord measures only at a word's start.
      inWord_ = ch.size() == 1 && IsWordByte(uint8_t(ch[0]));
      wrappedLine_ = false;
      // When less than one font size is left on the line, the pen moves down. Marking the line as
      // wrapped makes a following space be dropped.
      if (textRect_.right - pen_.x < font->size()) {
        wrappedLine_ = true;
        if (NextLine()) return;
      }
    }
    if (instant) continue;
    // Each character waits typingDelay * typingPercent / 1000 ms. A zero delay keeps typing within
    // this call.
    charTimer_ = Clamp32(int64_t(settings().typingDelay) * typingPercent / 1000);
    if (charTimer_ > 0) return;
  }
}

// Builds the word that starts with first. It takes the word characters still queued in pending_,
// then those of the rest of the current run, without moving cursor_.
std::string CMessageDisplay::UpcomingWord(const std::string& first) const {
  std::string word = first;
  size_t n = WordLength(pending_);
  word.append(pending_, 0, n);
  if (n < pending_.size()) return word;
  // The rest of the run, with its tags expanded, up to the first character
  // that is no word character.
  for (size_t at = cursor_, left = runLeft_; left > 0;) {
    RunItem item = ScanRun(&code_[at], left);
    if (item.kind == RunItem::kNewLine) break;
    n = WordLength(item.text);
    word.append(item.text, 0, n);
    if (n < item.text.size()) break;
    at += item.length;
    left -= item.length;
  }
  return word;
}

bool CMessageDisplay::BreaksBeforeWord(CTextFont& font, const std::string& ch) const {
  if (inWord_ || ch.size() != 1 || !IsWordByte(uint8_t(ch[0])) || pen_.x <= textRect_.left) return false;
  WordWidth w = MeasureWord(font, UpcomingWord(ch));
  // A word stays on its line when typing it breaks no line before its last
  // character; one that would not fit a whole line either stays too.
  auto fitsFrom = [&](int64_t x) { return int64_t{textRect_.right} - (x + w.total - w.last) >= font.size(); };
  return !fitsFrom(pen_.x) && fitsFrom(textRect_.left);
}

bool CMessageDisplay::NextLine() {
  pen_.x = textRect_.left;
  pen_.y += lineHeight_;
  // The page is full when less than one line height remains below the new pen position. The click
  // wait starts, and the caller must return.
  if (textRect_.bottom - pen_.y < lineHeight_) {
    BeginWait();
    return true;
  }
  return false;
}

bool CMessageDisplay::NewLine() {
  shown_ += '\n';
  PenToLineStart();
  return NextLine();
}

void CMessageDisplay::PenToLineStart() {
  pen_.x = textRect_.left;
  inWord_ = false;
  wrappedLine_ = false;
}

void CMessageDisplay::BeginWait() {
  waiting_ = true;
  iconTime_ = 0;
  clickArmed_ = false;
}

void CMessageDisplay::ClickWait(uint32_t ms) {
  CWindow* icon = e_.windows.GetWindow(iconArea_.layer);
  autoTimer_ = Clamp32(int64_t(autoTimer_) - ms);
  const CInput& in = e_.input;
  // The wait ends on any of these: the auto timer run out in auto mode once the voice has stopped;
  // skipping (all text, or only read text when skipReadOnly is set); held Control; held Shift on
  // read text; Enter; or releasing a left button pressed during the wait while no widget was
  // hovered.
  bool advance = (autoTimer_ < 0 && autoMode && !e_.voice.IsPlaying()) ||
                 (skipMode && (settings().skipReadOnly == 0 || alreadyRead_)) ||
                 in.KeyState(vk::kControl) != 0 || (in.KeyState(vk::kShift) != 0 && alreadyRead_) ||
                 in.Pressed(vk::kReturn) || (clickArmed_ && in.KeyState(vk::kLButton) == 0);
  if (!advance) {
    if (!clickArmed_ && e_.controlPanel.hovered() < 0 && in.Pressed(vk::kLButton)) clickArmed_ = true;
    iconTime_ = Clamp32(int64_t(iconTime_) + ms);
    // Frame iconTime_ / kIconFrameMs is shown, and a whole cycle is subtracted once it passes the
    // last cell. With no cells, frame 0 is passed and BlitCell draws nothing.
    size_t frame = size_t(iconTime_ / kIconFrameMs);
    if (frame >= iconArea_.cells.size()) {
      iconTime_ -= static_cast<int32_t>(iconArea_.cells.size()) * kIconFrameMs;
      frame = 0;
    }
    if (icon) BlitCell(iconArea_, frame);
    return;
  }
  e_.voice.Stop(true);  // a click cuts the voice
  waiting_ = false;
  // The following typing starts from an auto wait of autoSpeed * autoBase / 1000.
  autoTimer_ = Clamp32(int64_t(settings().autoSpeed) * autoBase / 1000);
  if (icon) icon->Clear(&iconArea_.rect, true);
}

void CMessageDisplay::Finish() {
  // An empty message is neither recorded nor reported. lastText_ is kept only while the backlog
  // records and the profile asks for it.
  if (!shown_.empty()) {
    e_.backlog.Add(face_, voice_, shown_);
    if (e_.backlog.recording && e_.profile.facts.messageLastText) lastText_ = shown_;
    if (onFinished) onFinished(face_, shown_);
  }
  e_.gameMode = GameMode::kScript;
}

void CMessageDisplay::ClearArea(const Area& a) const {
  if (CWindow* w = e_.windows.GetWindow(a.layer)) w->Clear(&a.rect, true);
}

void CMessageDisplay::BlitCell(const Area& a, size_t cell) const {
  CWindow* w = e_.windows.GetWindow(a.layer);
  const CImage* image = e_.images.Get(a.image);
  if (w && image && cell < a.cells.size()) w->Blit(*image, a.cells[cell], a.rect);
}

// --- tags and numbers ---

std::string CMessageDisplay::NumberText(int32_t value) const {
  // std::to_string yields only digits and '-', so FullWidth converts the whole number.
  return FullWidth(std::to_string(value), Tags());
}

int32_t CMessageDisplay::TagInteger(std::string_view field) const {
  TagNumber n = ReadTagNumber(field);
  return n.variable ? e_.script.ints.Get(n.value) : static_cast<int32_t>(n.value);
}

TagNumber ReadTagNumber(std::string_view field) {
  // '@' followed by a digit names an integer variable: "@12" reads variable 12. Anything else is a
  // literal, 0 when it has no leading digits.
  if (field.size() >= 2 && field[0] == '@' && field[1] >= '0' && field[1] <= '9')
    return {true, LeadingNumber(field.substr(1))};
  return {false, LeadingNumber(field)};
}

// Splits the bytes after '$' into a format field and, after an '@', a number field. It stops at
// another '$', a Shift-JIS lead byte, a second '@' (which is consumed) or the run's end, so ASCII
// text following a tag belongs to the tag. Returns the bytes used, counting the '$', or 0 when no
// tag is formed.
size_t CollectTag(const uint8_t* p, size_t left, MessageTag& tag) {
  std::string fields[2];
  bool started[2] = {false, false};
  int current = 0;
  size_t i = 1;
  while (i < left) {
    uint8_t b = p[i];
    if (b == '$' || IsSjisLeadByte(b)) break;
    if (b == '@') {
      ++i;
      if (current == 1) break;  // a second "@" ends the tag
      current = 1;
      started[1] = true;
      fields[1] += '@';
      continue;
    }
    started[current] = true;
    fields[current] += static_cast<char>(b);
    ++i;
  }
  int count = (started[0] ? 1 : 0) + (started[1] ? 1 : 0);
  if (count == 0) return 0;
  tag.kind = fields[0].empty() ? '\0' : fields[0][0];
  tag.format = fields[0];
  tag.number.clear();
  if (tag.kind == '%') {
    // A '%' tag needs the '@' field, as in "$%d@5", whose value is variable 5.
    if (count < 2) return 0;
    tag.number = fields[1];
  } else if (tag.kind == 'C' || tag.kind == 'I') {
    // Without an '@' field, the number is the text after the letter. So "$C3" names entry 3, while
    // "$C@3" names the entry held in variable 3.
    tag.number = count == 2 ? fields[1] : fields[0].substr(1);
    if (tag.number.empty()) return 0;
  }
  return i;
}

size_t CMessageDisplay::ExpandTag(const uint8_t* p, size_t left, std::string& text) const {
  MessageTag tag;
  size_t k = CollectTag(p, left, tag);
  if (k == 0) return 0;
  text.clear();
  if (tag.kind == '%') {
    int32_t v = TagInteger(tag.number);
    // The value is formatted with the tag's own format field through SafeFormat. Hex letters are
    // converted too, so output from a hexadecimal format also turns full-width.
    text = FullWidth(SafeFormat(tag.format, std::span<const int32_t>(&v, 1)), true);
  } else if (tag.kind == 'C' || tag.kind == 'I') {
    const CTextList& list = tag.kind == 'C' ? e_.nameList : e_.itemList;
    text = list.Get(TagInteger(tag.number));
  }
  return k;
}

// --- other requests ---

void CMessageDisplay::ClearWindows() {
  if (CWindow* w = e_.windows.GetWindow(textLayer_)) {
    w->Clear(&textRect_, true);
    pen_.y = textRect_.top;
    PenToLineStart();
  }
  face_ = -1;
  ClearArea(faceArea_);
  lastText_.clear();
}

bool CMessageDisplay::CallSkipTarget() {
  // Without a target (0907 never ran) there is nowhere to go.
  if (skipLabel_ < 0) return false;
  e_.script.CallFile(skipScript_, skipLabel_);
  e_.gameMode = GameMode::kScript;
  return true;
}

bool CMessageDisplay::StopSkipAtChoice() {
  // Applies only when choices do not pass skip mode: skipping stops at a choice and jumps to the
  // skip target.
  if (settings().skipThroughChoices || !skipMode) return false;
  skipMode = false;
  return CallSkipTarget();
}

std::string CMessageDisplay::CurrentText() const {
  // Returns the finished text when kept. Otherwise it walks the active message's code from its
  // start, skipping face and voice operands and expanding numbers, runs and tags, without drawing
  // or moving the cursor.
  if (!lastText_.empty()) return lastText_;
  std::string out;
  if (!active_) return out;
  size_t i = 0;
  while (i < code_.size()) {
    // left counts the bytes after the operation byte, so the operand reads below stay inside
    // code_.
    size_t left = code_.size() - i - 1;
    switch (code_[i++]) {
      case 0x00:
        return out;
      case 0x03:
        if (!out.empty()) out += '\n';
        break;
      case 0x04:
        i += std::min<size_t>(1, left);
        break;
      case 0x13:
        i += std::min<size_t>(12, left);
        break;
      case 0x06:
        out += '\n';
        break;
      case 0x0A:
        if (left < 4) return out;
        out += NumberText(e_.script.ints.Get(LoadLe32(&code_[i])));
        i += 4;
        break;
      case 0xFF: {
        if (left < 2) return out;
        size_t run = std::min<size_t>(LoadLe16(&code_[i]), left - 2);
        i += 2;
        for (size_t end = i + run; i < end;) {
          RunItem item = ScanRun(&code_[i], end - i);
          i += item.length;
          out += item.kind == RunItem::kNewLine ? std::string("\n") : item.text;
        }
        break;
      }
      default:
        break;
    }
  }
  return out;
}

// --- the save record ---

void CMessageDisplay::Serialize(ByteWriter& w) const {
  // The save record holds u16 marking (1 or 0), i32 read row and i32 relative-number base. The
  // message in progress is not saved.
  w.U16(readMarking_ ? 1 : 0);
  w.I32(readRow_);
  w.I32(reserved_);
}

bool CMessageDisplay::Restore(ByteReader& r) {
  uint16_t marking = r.U16();
  int32_t row = r.I32();
  int32_t reserved = r.I32();
  if (!r.ok() || marking > 1) return false;
  readMarking_ = marking == 1;
  readRow_ = row;
  reserved_ = reserved;
  // A restored display carries no message in progress. Only the read-marking state comes from the
  // record.
  active_ = false;
  code_.clear();
  cursor_ = 0;
  runLeft_ = 0;
  pending_.clear();
  waiting_ = false;
  return true;
}

}  // namespace velka
