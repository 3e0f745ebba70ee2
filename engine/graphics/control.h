#pragma once
// CControl: an interface control painted into one layer window. A control is
// a rectangle in its layer with a look for each of four paint states, an
// optional action (a place in the scenario entered when it fires), optional
// decoration parts shown while the mouse is over it, and a save record.
//
// The kinds: text button (0), image button (1), press button (2), toggle (3),
// slider (4) and scroll bar (7). Every operation of the base is virtual; a
// kind that does not support one ignores it. Controls reach the rest of the
// engine only through their ControlEnv.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/image/geometry.h"

namespace velka {

class ByteReader;
class ByteWriter;
class CFontSlots;
class CImageTable;
class CWindow;
class CWindowManager;

// A place in the scenario: file, entry (label), entered as a call (1) or a
// jump (0). Entry -1 = no action.
struct ControlAction {
  static constexpr size_t kFileBytes = 12;  // bytes of the file field in a record
  std::string file;
  int32_t entry = -1;
  int32_t call = 0;
  bool Exists() const { return entry != -1; }
  // A call flag other than 0 or 1 clears the entry.
  void Set(const std::string& f, int32_t e, int32_t c) {
    file = f;
    entry = (c == 0 || c == 1) ? e : -1;
    call = c;
  }
  void Write(ByteWriter& w) const;  // file (12 bytes), entry, call flag
};

// What controls and the panel need from the engine.
struct ControlEnv {
  CWindowManager* windows = nullptr;
  CImageTable* images = nullptr;
  CFontSlots* fonts = nullptr;
  // The record layout and decorations of Velka2 (24 parts); else VelkaSys's
  // single hover decoration.
  bool decorationParts = true;
  // Writes an integer variable.
  std::function<void(int32_t index, int32_t value)> setVariable;
  // Enters the scenario at the action (CallFile or JumpToFile) and ends the
  // player's wait (game mode 0). Only called for actions that exist.
  std::function<void(const ControlAction&)> enterAction;
  // Ends the wait without an action (game mode 0).
  std::function<void()> endWait;
  // The input of the last sample: key state per virtual-key code, cursor in
  // game pixels, wheel notches.
  std::function<uint16_t(int vk)> keyState;
  std::function<Point()> cursor;
  std::function<int32_t()> wheel;
  std::function<uint32_t()> now;  // milliseconds (timeGetTime)
};

// Enters `a` through the environment when it exists; true when it ran.
bool RunControlAction(const ControlEnv& env, const ControlAction& a);

enum ControlType : int32_t {
  kTextButton = 0,
  kImageButton = 1,
  kPressButton = 2,
  kToggleButton = 3,
  kSlider = 4,
  kScrollBar = 7,
};

// Paint states.
enum ControlState : int32_t { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };

struct DecorationPart {
  int32_t layer = -1;  // -1 = empty part
  Rect rect;
  int32_t image = -1;
  Point src;
  int32_t mode = 0;  // 0 blit, 1 clear then blend, -1 clear only
};

class CControl {
 public:
  static constexpr int kPartCount = 24;
  static constexpr int32_t kNoFirstPart = 0xFFFF;
  static constexpr int32_t kNoLastPart = -0xFFFF;
  // Record sizes of the base part.
  static constexpr uint32_t kBaseRecordParts = 920;
  static constexpr uint32_t kBaseRecordHover = 80;

  // Makes the kind of `type` (disabled, no action, no parts), or null for a
  // type that makes nothing.
  static std::unique_ptr<CControl> Create(const ControlEnv& env, int32_t type, int32_t layer,
                                          const Rect& rect);

  virtual ~CControl() = default;
  CControl(const CControl&) = delete;
  CControl& operator=(const CControl&) = delete;

  int32_t type() const { return type_; }

  // --- the operations ---
  // A call flag other than 0 or 1 clears the action.
  void SetAction(const std::string& file, int32_t entry, int32_t call);
  virtual void SetTextStyle(int32_t fontSlot, int32_t state, uint32_t colour, uint32_t shadow, bool invert) {}
  virtual void SetText(const std::string& text) {}
  virtual void SetEnabled(int32_t value) { enabled = value; }
  virtual void Paint(int32_t state) = 0;
  void OnEnter() { PaintParts(firstPart, lastPart, true); }
  void OnLeave() { PaintParts(firstPart, lastPart, false); }
  virtual bool OnPress() { return false; }
  virtual bool OnRelease() { return false; }
  virtual void SetImage(int32_t state, int32_t image, Point src, bool blend) {}
  // Index 0-23 (VelkaSys: the hover decoration, any index). False when refused.
  bool SetPart(int32_t index, const DecorationPart& part);
  void ResetParts();
  void PaintParts(int32_t first, int32_t last, bool on);
  virtual void SetVariable(int32_t index) {}
  virtual void SetMaximum(int32_t v) {}
  virtual void SetValue(int32_t v) {}
  virtual void SetThumbImage(int32_t image, bool blend) {}
  virtual void SetThumbRect(int32_t k, const Rect& src) {}
  virtual void SetPage(int32_t page) {}
  void MoveTo(Point p);

  // --- the record ---
  uint32_t SaveSize() const { return BaseSize() + ExtensionSize(); }
  void Save(ByteWriter& w) const;
  // Reads the record after its type word (the panel read it to create this
  // kind). False when it is cut short or out of range; the control is then
  // left half-read and must be thrown away.
  bool Load(ByteReader& r);

  // --- fields ---
  int32_t enabled = 0;
  int32_t layer;
  Rect rect;
  ControlAction action;
  int32_t firstPart = kNoFirstPart;
  int32_t lastPart = kNoLastPart;
  std::array<DecorationPart, kPartCount> parts;  // VelkaSys uses parts[0] only

 protected:
  CControl(const ControlEnv& env, int32_t type, int32_t layer, const Rect& rect);

  uint32_t BaseSize() const { return env_.decorationParts ? kBaseRecordParts : kBaseRecordHover; }
  virtual uint32_t ExtensionSize() const = 0;
  virtual void SaveExtension(ByteWriter& w) const = 0;
  virtual bool LoadExtension(ByteReader& r) = 0;

  // Runs the action when there is one; true when it ran (fired).
  bool RunAction();
  // The control's layer, or null.
  CWindow* Layer() const;
  // Draws `image` (when it exists) into `dest` of the control's layer from
  // `src`: with `blend` clear then blend, else copy.
  void DrawImage(int32_t image, Point src, const Rect& dest, bool blend) const;
  void SetVar(int32_t index, int32_t value) const;
  Point Mouse() const;  // the cursor in the layer's pixels

  const ControlEnv& env_;
  int32_t type_;
};

// An image look per state: kinds 1 to 4.
class CImageButton : public CControl {
 public:
  CImageButton(const ControlEnv& env, int32_t type, int32_t layer, const Rect& rect)
      : CControl(env, type, layer, rect) {}
  void SetImage(int32_t state, int32_t image, Point src, bool blend) override;
  void Paint(int32_t state) override;
  bool OnPress() override { return type_ == kPressButton && RunAction(); }
  bool OnRelease() override { return type_ != kPressButton && RunAction(); }

  std::array<int32_t, 4> image{-1, -1, -1, -1};
  std::array<Point, 4> source{};
  std::array<uint8_t, 4> blend{};

 protected:
  static constexpr uint32_t kImageExtension = 52;
  uint32_t ExtensionSize() const override { return kImageExtension; }
  void SaveExtension(ByteWriter& w) const override;
  bool LoadExtension(ByteReader& r) override;
};

class CTextButton : public CControl {
 public:
  CTextButton(const ControlEnv& env, int32_t layer, const Rect& rect)
      : CControl(env, kTextButton, layer, rect) {}
  void SetTextStyle(int32_t fontSlot, int32_t state, uint32_t colour, uint32_t shadow, bool invert) override;
  void SetText(const std::string& t) override { text = t.substr(0, kTextBytes - 1); }
  void Paint(int32_t state) override;
  bool OnRelease() override { return RunAction(); }

  static constexpr size_t kTextBytes = 128;
  std::string text;
  std::array<int8_t, 4> fontSlot{};
  std::array<uint32_t, 4> colour{};
  std::array<uint32_t, 4> shadow{};
  std::array<uint8_t, 4> invert{};

 protected:
  uint32_t ExtensionSize() const override { return 168; }
  void SaveExtension(ByteWriter& w) const override;
  bool LoadExtension(ByteReader& r) override;
};

class CToggleButton : public CImageButton {
 public:
  CToggleButton(const ControlEnv& env, int32_t layer, const Rect& rect)
      : CImageButton(env, kToggleButton, layer, rect) {}
  void SetEnabled(int32_t value) override;
  void SetVariable(int32_t index) override { variable = index; }
  void Paint(int32_t state) override;
  bool OnRelease() override;

  int32_t variable = -1;
  bool checked = false;

 protected:
  uint32_t ExtensionSize() const override { return kImageExtension + 4; }
  void SaveExtension(ByteWriter& w) const override;
  bool LoadExtension(ByteReader& r) override;
};

class CSlider : public CImageButton {
 public:
  CSlider(const ControlEnv& env, int32_t layer, const Rect& rect) : CImageButton(env, kSlider, layer, rect) {}
  void SetVariable(int32_t index) override { variable = index; }
  void SetMaximum(int32_t v) override { maximum = v; }
  void SetValue(int32_t v) override { value = v; }
  void Paint(int32_t state) override;
  bool OnPress() override;
  bool OnRelease() override { return false; }

  int32_t variable = -1;
  int32_t maximum = 0;
  int32_t value = 1;

 protected:
  uint32_t ExtensionSize() const override { return kImageExtension + 12; }
  void SaveExtension(ByteWriter& w) const override;
  bool LoadExtension(ByteReader& r) override;
};

class CScrollBar : public CControl {
 public:
  // Thumb pieces: k 0-2 top cap, 3-5 bottom cap, 6-8 middle segment, for
  // states 0, 1, 2.
  static constexpr int kThumbRects = 9;

  CScrollBar(const ControlEnv& env, int32_t layer, const Rect& rect)
      : CControl(env, kScrollBar, layer, rect) {}
  void SetVariable(int32_t index) override { variable = index; }
  void SetMaximum(int32_t v) override;  // the total
  void SetValue(int32_t v) override;    // the position
  void SetTotal(int32_t v) { SetMaximum(v); }
  void SetPosition(int32_t v) { SetValue(v); }
  void SetThumbImage(int32_t image, bool blend) override;
  void SetThumbRect(int32_t k, const Rect& src) override;
  void SetPage(int32_t p) override;
  void Paint(int32_t state) override;
  bool OnPress() override;

  int32_t thumbImage = -1;
  int32_t thumbBlend = 0;
  std::array<Rect, kThumbRects> thumbRects{};
  int32_t total = 0;
  int32_t position = 0;
  int32_t page = 0;
  int32_t variable = -1;
  int32_t dragOffset = -1;  // -1 = not dragging
  int32_t lastState = 0;
  int32_t thumbPos = 0;
  int32_t thumbLength = 0;

  // Limits the position and derives the thumb's place and length.
  void ComputeThumb();

 protected:
  uint32_t ExtensionSize() const override { return 168; }
  void SaveExtension(ByteWriter& w) const override;
  bool LoadExtension(ByteReader& r) override;
};

}  // namespace velka
