/*
 * Keeps an owned table of controls indexed by slot, plus a key-to-slot map, a cancel action and a
 * wheel action, and runs the frames of a wait for the player. Enter paints every control and
 * records the one under the mouse. Update is then called once per frame and checks, in order, the
 * deadline, mapped keys, the right button, the wheel and finally mouse hover, press and release;
 * it returns true as soon as something ends the wait. hovered_ and hoverState_ (0 nothing, 1
 * hovered, 2 held down) are shared by Enter, Update and every method that removes controls.
 * SaveState and RestoreState stash enabled flags and actions in four rows, and Save and Load write
 * and read the whole table as one block.
 */
#include "engine/graphics/control_panel.h"

#include <algorithm>

#include "engine/core/byte_io.h"
#include "engine/graphics/window_manager.h"

namespace velka {
namespace {

constexpr int kLeftButton = 1;
constexpr int kRightButton = 2;
// Save writes it as the whole four-byte record of an empty slot. Load skips any record whose type
// reads back as this value, so no control type may equal it.
constexpr int32_t kEmptySlot = -1;  // an empty slot in the save block

}  // namespace

// Every key starts at kKeyNothing (-2). Update skips such keys because the value is below
// kKeyCancel.
CControlPanel::CControlPanel(ControlEnv env) : env_(std::move(env)) { keyMap_.fill(kKeyNothing); }

bool CControlPanel::Init(int32_t n) {
  // The range is checked before Destroy, so a refused call leaves the panel untouched.
  if (n < 0 || n > kMaxSlots) return false;
  Destroy();
  controls_.resize(static_cast<size_t>(n));
  keyMap_.fill(kKeyNothing);
  // Each saved row gets n zeros, so RestoreState indexes line up with the new table.
  for (auto& row : savedEnabled_) row.assign(static_cast<size_t>(n), 0);
  return true;
}

// The key map, wheelVariable_ and the saved cancel and wheel rows are left as they are; Init
// refills the key map itself.
void CControlPanel::Destroy() {
  controls_.clear();
  for (auto& row : savedEnabled_) row.clear();
  cancel_.entry = -1;
  wheel_.entry = -1;
  wheelEnabled_ = false;
  hovered_ = -1;
  hoverState_ = 0;
}

CControl* CControlPanel::Get(int32_t slot) const {
  // Negative and past-the-end slots give null, so callers can pass hovered_ even when it is -1.
  if (slot < 0 || slot >= count()) return nullptr;
  return controls_[static_cast<size_t>(slot)].get();
}

void CControlPanel::CheckHovered() {
  if (Get(hovered_) == nullptr) {
    hovered_ = -1;
    hoverState_ = 0;
  }
}

bool CControlPanel::CreateControl(int32_t slot, int32_t type, int32_t layer, const Rect& rect) {
  if (slot < 0 || slot >= count()) return false;
  auto& c = controls_[static_cast<size_t>(slot)];
  c.reset();
  // The old control is destroyed before the new one is made. Create may give null, which leaves
  // the slot empty.
  c = CControl::Create(env_, type, layer, rect);
  // The slot's previous control loses the hover without OnLeave being called.
  if (hovered_ == slot) hovered_ = -1, hoverState_ = 0;
  return true;
}

bool CControlPanel::DeleteControl(int32_t slot) {
  if (slot < 0 || slot >= count()) return false;
  controls_[static_cast<size_t>(slot)].reset();
  CheckHovered();
  return true;
}

bool CControlPanel::SetControlAction(int32_t slot, const std::string& file, int32_t entry, int32_t call) {
  if (slot < -1 || slot >= count()) return false;
  if (slot == -1) {
    cancel_.Set(file, entry, call);
    return true;
  }
  // An existing but empty slot still answers true, with nothing set.
  if (CControl* c = Get(slot)) c->SetAction(file, entry, call);
  return true;
}

void CControlPanel::SetWheelAction(int32_t variable, const std::string& file, int32_t entry, int32_t call) {
  wheelVariable_ = variable;
  wheel_.Set(file, entry, call);
}

void CControlPanel::SetKey(int32_t vk, int32_t slot) {
  if (vk < 0 || vk >= kKeyCount) return;
  // The slot is not checked here. Update ignores entries outside kKeyCancel .. count-1 when it
  // reads them.
  keyMap_[static_cast<size_t>(vk)] = slot;
}

void CControlPanel::SetEnabledRange(int32_t first, int32_t last, int32_t value) {
  // first is clamped to 0 and the loop stops at count-1. With 10 slots, first=-5 and last=100
  // visit 0..9; first > last visits nothing.
  for (int32_t i = std::max(first, 0); i <= last && i < count(); ++i)
    if (CControl* c = Get(i)) c->SetEnabled(value);
}

void CControlPanel::DeleteRange(int32_t first, int32_t last) {
  for (int32_t i = std::max(first, 0); i <= last && i < count(); ++i)
    controls_[static_cast<size_t>(i)].reset();
  CheckHovered();
}

void CControlPanel::ResetPartsRange(int32_t first, int32_t last) {
  for (int32_t i = std::max(first, 0); i <= last && i < count(); ++i)
    if (CControl* c = Get(i)) c->ResetParts();
}

void CControlPanel::SaveState(int32_t row) {
  if (row < 0 || row >= kRows) return;
  const auto r = static_cast<size_t>(row);
  // The row is overwritten whole. Empty slots record 0.
  savedEnabled_[r].assign(controls_.size(), 0);
  for (size_t i = 0; i < controls_.size(); ++i) {
    if (!controls_[i]) continue;
    savedEnabled_[r][i] = controls_[i]->enabled;
    controls_[i]->enabled = 0;  // the field itself: a toggle keeps its checked flag
  }
  savedCancel_[r] = cancel_;
  cancel_.entry = -1;
  savedWheel_[r] = SavedWheel{wheel_, wheelVariable_, wheelEnabled_};
  wheel_.entry = -1;
  wheelVariable_ = -1;
  wheelEnabled_ = false;
}

void CControlPanel::RestoreState(int32_t row) {
  if (row < 0 || row >= kRows) return;
  const auto r = static_cast<size_t>(row);
  // Only the shorter of the table and the row is restored. Slots added since SaveState keep their
  // current flag.
  for (size_t i = 0; i < controls_.size() && i < savedEnabled_[r].size(); ++i)
    if (controls_[i]) controls_[i]->enabled = savedEnabled_[r][i];
  cancel_ = savedCancel_[r];
  wheel_ = savedWheel_[r].action;
  wheelVariable_ = savedWheel_[r].variable;
  wheelEnabled_ = savedWheel_[r].enabled;
  RepaintAll();
}

void CControlPanel::RepaintAll() {
  for (auto& c : controls_)
    if (c) c->Paint(c->enabled ? kNormal : kDisabled);
}

bool CControlPanel::KeyDown(int vk) const { return env_.keyState && env_.keyState(vk) != 0; }

int32_t CControlPanel::ControlUnderMouse() const {
  if (env_.windows == nullptr || !env_.cursor) return -1;
  // Without the window manager or a cursor hook, no control is ever under the mouse.
  Point p = env_.cursor();
  // The hit test answers a storage slot, which is compared with the layer
  // ids of the controls (they differ once layers have been swapped).
  const int32_t layerSlot = env_.windows->HitTest(p);
  if (layerSlot < 0) return -1;
  for (int32_t i = 0; i < count(); ++i) {
    const CControl* c = Get(i);
    // Slots are scanned in order, so where enabled controls overlap, the lowest slot wins.
    if (c && c->enabled && c->layer == layerSlot && c->rect.Contains(p)) return i;
  }
  return -1;
}

void CControlPanel::Enter(int32_t timeLimit) {
  if (timeLimit == -1) {
    deadline_ = 0;
  } else {
    // The sum wraps in 32 bits. For example, now=0xFFFFFF00 plus 256 gives 0, which is then bumped
    // to 1.
    deadline_ = (env_.now ? env_.now() : 0) + static_cast<uint32_t>(timeLimit);
    if (deadline_ == 0) deadline_ = 1;  // 0 means no limit
  }
  hovered_ = ControlUnderMouse();
  hoverState_ = hovered_ < 0 ? 0 : KeyDown(kLeftButton) ? 2 : 1;
  rightDown_ = false;
  // Callers check Get(i) first; this lambda dereferences the control without a check.
  auto stateOf = [&](int32_t i) {
    const CControl* c = Get(i);
    if (!c->enabled) return int32_t{kDisabled};
    return i == hovered_ ? hoverState_ : int32_t{kNormal};
  };
  if (env_.decorationParts) {
    // Controls are painted in four passes by state: all normal ones, then disabled, hover and
    // pressed. Where controls overlap, the later passes are drawn over the earlier ones.
    for (int32_t pass : {kNormal, kDisabled, kHover, kPressed})
      for (int32_t i = 0; i < count(); ++i)
        if (Get(i) && stateOf(i) == pass) Get(i)->Paint(pass);
  } else {
    for (int32_t i = 0; i < count(); ++i)
      if (Get(i)) Get(i)->Paint(stateOf(i));
  }
  if (CControl* h = Get(hovered_)) h->OnEnter();
}

void CControlPanel::PaintHovered(int32_t state) {
  if (CControl* h = Get(hovered_)) h->Paint(state);
}

bool CControlPanel::Update() {
  CheckHovered();
  // The time limit, by the signed difference so that it survives the clock's wrap.
  if (deadline_ != 0 && env_.now && static_cast<int32_t>(env_.now() - deadline_) > 0) {
    deadline_ = 0;
    if (env_.endWait) env_.endWait();
    return true;
  }
  // Keys mapped to controls or to the cancel action.
  for (int k = 0; k < kKeyCount; ++k) {
    const int32_t m = keyMap_[static_cast<size_t>(k)];
    // This skips kKeyNothing and slots that no longer exist.
    if (m < kKeyCancel || m >= count()) continue;
    const uint16_t s = env_.keyState ? env_.keyState(k) : 0;
    // The low bit of the key's state fires the mapped control's release, or the cancel action for
    // kKeyCancel.
    if (s & 1) {
      if (m == kKeyCancel) {
        if (RunControlAction(env_, cancel_)) return true;
      } else if (CControl* c = Get(m); c && c->enabled) {
        c->Paint(kPressed);
        PaintHovered(kNormal);
        if (c->OnRelease()) return true;
      }
    }
    // A nonzero state also presses the control, so a key with its low bit set that did not end the
    // wait both releases and presses in one frame. The cancel mapping (m = -1) is excluded here.
    if (s != 0 && m >= 0) {
      if (CControl* c = Get(m); c && c->enabled) {
        c->Paint(kPressed);
        PaintHovered(kNormal);
        c->OnPress();
      }
    }
  }
  // The right button runs the cancel action when it is let go.
  if (KeyDown(kRightButton)) {
    rightDown_ = true;
  } else if (rightDown_) {
    rightDown_ = false;
    if (RunControlAction(env_, cancel_)) return true;
  }
  // The wheel.
  const int32_t notches = env_.wheel ? env_.wheel() : 0;
  if (notches != 0 && wheelEnabled_) {
    // The notch count is stored only for a variable above 0. The wheel action runs either way.
    if (wheelVariable_ > 0 && env_.setVariable) env_.setVariable(wheelVariable_, notches);
    if (RunControlAction(env_, wheel_)) return true;
  }
  const int32_t under = ControlUnderMouse();
  CControl* hovered = Get(hovered_);
  // While the left button is held, hovered_ never moves. The press counts only over the control
  // already hovered; moving off it drops the state to 0.
  if (KeyDown(kLeftButton)) {
    if (hovered != nullptr && under == hovered_) {
      if (hoverState_ != 2) hovered->Paint(kPressed);
      hoverState_ = 2;
      if (hovered->OnPress()) hovered->Paint(kPressed);
    } else if (hoverState_ != 0) {
      PaintHovered(kNormal);
      hoverState_ = 0;
    }
    return false;
  }
  if (under == hovered_) {
    if (hovered != nullptr && hoverState_ == 2) {
      // Releasing over the pressed control fires it; true ends the wait.
      if (hovered->OnRelease()) {
        hoverState_ = 1;
        return true;
      }
      hovered->Paint(kHover);
      hoverState_ = 1;
    }
    return false;
  }
  // The hover has moved. The old control is painted normal and told it was left, then the new one
  // (if any) is painted hover and entered.
  if (hovered != nullptr) {
    hovered->Paint(kNormal);
    hovered->OnLeave();
  }
  hovered_ = under;
  if (CControl* now = Get(under)) {
    now->Paint(kHover);
    now->OnEnter();
    hoverState_ = 1;
  } else {
    hoverState_ = 0;
  }
  return false;
}

// --- the save block ---

uint32_t CControlPanel::SaveSize() const {
  // This must match what Save writes: the header, then each control's own size, or 4 bytes for an
  // empty slot.
  uint32_t n = kHeaderSize;
  for (const auto& c : controls_) n += c ? c->SaveSize() : 4;
  return n;
}

void CControlPanel::Save(ByteWriter& w) const {
  w.I32(count());
  cancel_.Write(w);
  w.FixedString(wheel_.file, ControlAction::kFileBytes);
  w.I32(wheel_.entry);
  // The wheel's call and on flag are written as 16 bits each.
  w.U16(static_cast<uint16_t>(wheel_.call));
  w.U16(wheelEnabled_ ? 1 : 0);
  w.I32(wheelVariable_);
  for (const auto& c : controls_) {
    if (c)
      c->Save(w);
    else
      w.I32(kEmptySlot);
  }
}

// The header goes into locals and the controls into a new vector. Panel state is replaced only
// after everything has read, so any false return leaves the panel unchanged.
bool CControlPanel::Load(ByteReader& r) {
  const int32_t n = r.I32();
  ControlAction cancel, wheel;
  cancel.file = r.FixedString(ControlAction::kFileBytes);
  cancel.entry = r.I32();
  cancel.call = r.I32();
  wheel.file = r.FixedString(ControlAction::kFileBytes);
  wheel.entry = r.I32();
  wheel.call = static_cast<int16_t>(r.U16());
  const uint16_t wheelOn = r.U16();
  const int32_t wheelVariable = r.I32();
  // Every slot takes at least four bytes.
  if (!r.ok() || n < 0 || n > kMaxSlots || static_cast<size_t>(n) > r.remaining() / 4 || wheelOn > 1)
    return false;
  std::vector<std::unique_ptr<CControl>> controls(static_cast<size_t>(n));
  for (auto& c : controls) {
    const int32_t type = r.I32();
    if (!r.ok()) return false;
    if (type == kEmptySlot) continue;
    // The control is created with layer -1 and an empty rect, then its own Load reads the rest of
    // its record.
    c = CControl::Create(env_, type, -1, Rect{});
    if (c == nullptr || !c->Load(r)) return false;  // an unknown type cannot be stepped over
  }
  controls_ = std::move(controls);
  // Existing saved entries are kept; new slots get 0. The key map is untouched.
  for (auto& row : savedEnabled_) row.resize(controls_.size(), 0);
  cancel_ = cancel;
  wheel_ = wheel;
  wheelEnabled_ = wheelOn != 0;
  wheelVariable_ = wheelVariable;
  // Any previously hovered control is dropped without OnLeave.
  hovered_ = -1;
  hoverState_ = 0;
  return true;
}

}  // namespace velka
