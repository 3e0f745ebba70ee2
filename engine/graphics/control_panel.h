#pragma once
// CControlPanel: the one table of interface controls. While the scenario
// waits for the player's choice (game mode 1) the frame loop calls Update
// once per frame: it repaints controls as the mouse enters, presses and
// leaves them, maps keys to controls, runs the cancel action on a right-click
// release, the wheel action when the wheel turns, and ends the wait when a
// control fires or the time limit passes. The message display runs the same
// Update while text is shown.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphics/control.h"

namespace velka {

class CControlPanel {
 public:
  static constexpr int kKeyCount = 256;
  static constexpr int kRows = 4;
  static constexpr int32_t kKeyNothing = -2;
  static constexpr int32_t kKeyCancel = -1;
  // More slots than this are refused (the slot table is allocated whole).
  static constexpr int32_t kMaxSlots = 0x10000;
  // Bytes of the block before the slots.
  static constexpr uint32_t kHeaderSize = 48;

  explicit CControlPanel(ControlEnv env);
  CControlPanel(const CControlPanel&) = delete;
  CControlPanel& operator=(const CControlPanel&) = delete;

  // Destroy, then n empty slots, every key mapped to nothing. False (and
  // nothing changes) for n outside 0 .. kMaxSlots.
  bool Init(int32_t n);
  // Deletes every control and row; no cancel or wheel action, wheel off.
  void Destroy();
  int32_t count() const { return static_cast<int32_t>(controls_.size()); }

  // Deletes the slot's control and makes the new kind there (types 5 and 6
  // leave the slot empty). False for a bad slot.
  bool CreateControl(int32_t slot, int32_t type, int32_t layer, const Rect& rect);
  bool DeleteControl(int32_t slot);
  // Slot -1 sets the cancel action. False for a slot outside -1 .. count-1.
  bool SetControlAction(int32_t slot, const std::string& file, int32_t entry, int32_t call);
  // A call flag other than 0 or 1 clears the wheel entry; the wheel's on flag stays.
  void SetWheelAction(int32_t variable, const std::string& file, int32_t entry, int32_t call);
  void SetWheelEnabled(bool on) { wheelEnabled_ = on; }
  // Key codes outside 0-255 are ignored.
  void SetKey(int32_t vk, int32_t slot);

  // The control in `slot`, or null (a slot outside the table or an empty one).
  CControl* Get(int32_t slot) const;
  // Runs `op` on the slot's control: false for a bad or empty slot.
  template <class Op>
  bool Forward(int32_t slot, Op&& op) {
    CControl* c = Get(slot);
    if (c == nullptr) return false;
    op(*c);
    return true;
  }

  // Inclusive ranges; each existing control.
  void SetEnabledRange(int32_t first, int32_t last, int32_t value);
  void DeleteRange(int32_t first, int32_t last);
  void ResetPartsRange(int32_t first, int32_t last);

  // Row 0-3: remember and switch off every control, the cancel and the wheel
  // action; RestoreState brings them back and repaints. Other rows do nothing.
  void SaveState(int32_t row);
  void RestoreState(int32_t row);
  void RepaintAll();

  // Starts the wait: time limit in ms or -1 for none; finds the control under
  // the mouse and paints every control in its state.
  void Enter(int32_t timeLimit);
  // One frame of the wait; true when it ended.
  bool Update();

  // The save block.
  uint32_t SaveSize() const;
  void Save(ByteWriter& w) const;
  // Re-creates every control from the block. False, and nothing changes,
  // when the block is cut short or damaged (an unknown control type, a
  // record out of range).
  bool Load(ByteReader& r);

  const ControlAction& cancelAction() const { return cancel_; }
  const ControlAction& wheelAction() const { return wheel_; }
  int32_t wheelVariable() const { return wheelVariable_; }
  bool wheelEnabled() const { return wheelEnabled_; }
  int32_t hovered() const { return hovered_; }
  int32_t hoverState() const { return hoverState_; }
  uint32_t deadline() const { return deadline_; }
  int32_t keyMap(int vk) const { return keyMap_[static_cast<size_t>(vk & 0xFF)]; }
  const ControlEnv& env() const { return env_; }

 private:
  struct SavedWheel {
    ControlAction action;
    int32_t variable = -1;
    bool enabled = false;
  };
  // The first enabled control (lowest slot) under the mouse, or -1.
  int32_t ControlUnderMouse() const;
  // Repaints the hovered control (when there is one) in `state`.
  void PaintHovered(int32_t state);
  bool KeyDown(int vk) const;
  // Forgets the hovered control when its slot is gone or empty.
  void CheckHovered();

  ControlEnv env_;
  uint32_t deadline_ = 0;
  std::vector<std::unique_ptr<CControl>> controls_;
  std::array<std::vector<int32_t>, kRows> savedEnabled_;
  std::array<int32_t, kKeyCount> keyMap_{};
  ControlAction cancel_;
  std::array<ControlAction, kRows> savedCancel_;
  ControlAction wheel_;
  int32_t wheelVariable_ = -1;
  bool wheelEnabled_ = false;
  std::array<SavedWheel, kRows> savedWheel_;
  int32_t hovered_ = -1;
  int32_t hoverState_ = 0;
  bool rightDown_ = false;
};

}  // namespace velka
