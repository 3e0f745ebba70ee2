// CWindowManager: the layer table, drawing order, frame-loop questions,
// hit-testing and the layer block of saved games.
#include "engine/graphics/window_manager.h"

#include "engine/core/byte_io.h"

namespace velka {

// Keeps the pointers for the layers Init makes later, and passes them to every layer that already
// exists.
void CWindowManager::Bind(CDisplay* display, CImageTable* images) {
  display_ = display;
  images_ = images;
  for (auto& w : windows_) w->Bind(display, images);
}

// Destroying a dirty layer asks for a full redraw, since NeedsRedraw can no longer see that
// layer's flag once it is gone.
int CWindowManager::Init(int32_t n) {
  for (auto& w : windows_) {
    if (w->dirty) redrawAll = true;
    w->Destroy();
  }
  windows_.clear();
  order_.clear();
  // A negative count makes an empty table.
  if (n < 0) n = 0;
  windows_.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    windows_.push_back(std::make_unique<CWindow>());
    windows_.back()->Bind(display_, images_);
    // At first, position i shows slot i.
    order_.push_back(i);
  }
  return 0;
}

CWindow* CWindowManager::GetWindow(int32_t id) {
  if (id < 0 || id >= Count()) return nullptr;
  // Positions and storage slots differ after Swap or Load, so id is first looked up in order_.
  return Slot(order_[static_cast<size_t>(id)]);
}

CWindow* CWindowManager::Slot(int32_t slot) {
  if (slot < 0 || slot >= Count()) return nullptr;
  return windows_[static_cast<size_t>(slot)].get();
}

int CWindowManager::Swap(int32_t a, int32_t b, bool redraw) {
  if (a < 0 || a >= Count() || b < 0 || b >= Count()) return 0;
  std::swap(order_[static_cast<size_t>(a)], order_[static_cast<size_t>(b)]);
  // After the swap, GetWindow(a) is the layer that was at b. A redraw is needed when either layer
  // is visible, because their stacking changed.
  if (redraw && (GetWindow(a)->visible || GetWindow(b)->visible)) redrawAll = true;
  return 1;
}

void CWindowManager::DrawAll() {
  // Position 0 is drawn first, so higher positions end up on top; HitTest walks the same order
  // from the top down.
  for (int32_t i = 0; i < Count(); ++i) GetWindow(i)->Draw();
  redrawAll = false;
}

void CWindowManager::UpdateAll(uint32_t elapsed) {
  for (auto& w : windows_) w->Update(elapsed);
}

void CWindowManager::StartAll() {
  for (auto& w : windows_) w->Start();
}

void CWindowManager::SkipAll() {
  for (auto& w : windows_) w->Skip();
}

bool CWindowManager::IsBusy() const {
  for (const auto& w : windows_) {
    if (w->Busy()) return true;
  }
  return false;
}

bool CWindowManager::NeedsRedraw() const {
  if (redrawAll) return true;
  for (const auto& w : windows_) {
    if (w->dirty) return true;
  }
  return false;
}

int32_t CWindowManager::HitTest(Point& p) const {
  if (p.x < 0 || p.x >= 800 || p.y < 0 || p.y >= 600) return -1;
  for (int32_t i = Count() - 1; i >= 0; --i) {
    int32_t slot = order_[static_cast<size_t>(i)];
    const CWindow& w = *windows_[static_cast<size_t>(slot)];
    if (!w.visible || !w.hitTestable) continue;
    // Corner 0 and the layer's size; moved or skewed corners are not followed.
    Point origin = w.GetPosition();
    Rect r{origin.x, origin.y, origin.x + w.width, origin.y + w.height};
    if (r.Contains(p)) {
      // A layer at (100, 50) hit at (130, 70) leaves p as (30, 20).
      p.x -= origin.x;
      p.y -= origin.y;
      return slot;
    }
  }
  return -1;
}

uint32_t CWindowManager::SaveSize() const {
  // The count word, plus one order entry and one record per layer: 3 layers take 4 + 3 * (4 +
  // LayerRecord::kSize) bytes.
  return static_cast<uint32_t>(Count()) * (4 + LayerRecord::kSize) + 4;
}

void CWindowManager::Save(ByteWriter& w) const {
  w.U32(static_cast<uint32_t>(Count()));
  // The order goes by position and the records by storage slot, which is the layout Load reads
  // back.
  for (int32_t slot : order_) w.I32(slot);
  for (const auto& win : windows_) win->SaveRecord().Write(w);
}

bool CWindowManager::Load(ByteReader& r) {
  const uint32_t n = r.U32();
  // A count the block cannot hold is damage, not a request for a huge table.
  if (!r.ok() || uint64_t{n} * (4 + LayerRecord::kSize) > r.remaining()) {
    r.Fail();
    return false;
  }
  // The order must name every slot once, or GetWindow would reach outside
  // the table or show one layer twice.
  std::vector<int32_t> order(n);
  // Catches repeats: with n = 3, the order 2, 0, 2 fails at its third entry.
  std::vector<bool> named(n, false);
  for (int32_t& slot : order) {
    slot = r.I32();
    if (slot < 0 || uint32_t(slot) >= n || named[size_t(slot)]) {
      r.Fail();
      return false;
    }
    named[size_t(slot)] = true;
  }
  // Every record is read before anything changes, so a failure here leaves the current layers in
  // place.
  std::vector<LayerRecord> records(n);
  for (LayerRecord& rec : records) {
    if (!rec.Read(r)) return false;
  }
  // Init rebuilds the table in identity order, which the checked order then replaces.
  Init(static_cast<int32_t>(n));
  order_ = std::move(order);
  for (size_t s = 0; s < n; ++s) windows_[s]->LoadRecord(records[s]);
  return true;
}

}  // namespace velka
