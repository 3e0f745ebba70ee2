// CWindowManager: the layer table, drawing order, frame-loop questions,
// hit-testing and the layer block of saved games.
#include "engine/graphics/window_manager.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace velka {

void CWindowManager::Bind(CDisplay* display, CImageTable* images) {
  display_ = display;
  images_ = images;
  for (auto& w : windows_) w->Bind(display, images);
}

int CWindowManager::Init(int32_t n) {
  for (auto& w : windows_) {
    if (w->dirty) redrawAll = true;
    w->Destroy();
  }
  windows_.clear();
  order_.clear();
  if (n < 0) n = 0;
  windows_.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    windows_.push_back(std::make_unique<CWindow>());
    windows_.back()->Bind(display_, images_);
    order_.push_back(i);
  }
  return 0;
}

CWindow* CWindowManager::GetWindow(int32_t id) {
  if (id < 0 || id >= Count()) return nullptr;
  return Slot(order_[static_cast<size_t>(id)]);
}

CWindow* CWindowManager::Slot(int32_t slot) {
  if (slot < 0 || slot >= Count()) return nullptr;
  return windows_[static_cast<size_t>(slot)].get();
}

int CWindowManager::Swap(int32_t a, int32_t b, bool redraw) {
  if (a < 0 || a >= Count() || b < 0 || b >= Count()) return 0;
  std::swap(order_[static_cast<size_t>(a)], order_[static_cast<size_t>(b)]);
  if (redraw && (GetWindow(a)->visible || GetWindow(b)->visible)) redrawAll = true;
  return 1;
}

void CWindowManager::DrawAll() {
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
      p.x -= origin.x;
      p.y -= origin.y;
      return slot;
    }
  }
  return -1;
}

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t Get32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

void CWindowManager::Save(std::vector<uint8_t>& out) const {
  Put32(out, static_cast<uint32_t>(Count()));
  for (int32_t slot : order_) Put32(out, static_cast<uint32_t>(slot));
  for (const auto& wp : windows_) {
    const CWindow& w = *wp;
    Put32(out, (w.visible ? 1u : 0u) | (w.alphaBlend ? 2u : 0u) | (w.hitTestable ? 4u : 0u));
    Put32(out, static_cast<uint32_t>(w.width));
    Put32(out, static_cast<uint32_t>(w.height));
    for (float x : w.cornerX) Put32(out, std::bit_cast<uint32_t>(x));
    for (float y : w.cornerY) Put32(out, std::bit_cast<uint32_t>(y));
    Put32(out, w.color);
    Put32(out, static_cast<uint32_t>(w.backgroundImage));
    Put32(out, static_cast<uint32_t>(w.backgroundX));
    Put32(out, static_cast<uint32_t>(w.backgroundY));
    Put32(out, w.backgroundColor);
  }
}

bool CWindowManager::Load(const uint8_t* data, size_t size) {
  if (size < 4) return false;
  const int32_t n = static_cast<int32_t>(Get32(data));
  if (n < 0 || uint64_t(n) * 68 > size - 4) return false;
  // Every order entry must name a slot, or GetWindow would reach outside the table.
  for (int32_t i = 0; i < n; ++i) {
    int32_t slot = static_cast<int32_t>(Get32(data + 4 + 4 * size_t(i)));
    if (slot < 0 || slot >= n) return false;
  }
  Init(n);
  for (int32_t i = 0; i < n; ++i) order_[size_t(i)] = static_cast<int32_t>(Get32(data + 4 + 4 * size_t(i)));
  const uint8_t* rec = data + 4 + 4 * size_t(n);
  for (int32_t s = 0; s < n; ++s, rec += 64) {
    auto v = [rec](int k) { return Get32(rec + 4 * k); };
    const int32_t w = static_cast<int32_t>(v(1)), h = static_cast<int32_t>(v(2));
    if (w <= 0) continue;
    CWindow& win = *windows_[size_t(s)];
    if (win.Create(0, 0, w, h, 256) != 0 || win.width == 0) continue;
    for (int c = 0; c < 4; ++c) {
      win.cornerX[size_t(c)] = std::bit_cast<float>(v(3 + c));
      win.cornerY[size_t(c)] = std::bit_cast<float>(v(7 + c));
    }
    win.RebuildVertices(v(11));
    win.backgroundImage = static_cast<int32_t>(v(12));
    win.backgroundX = static_cast<int32_t>(v(13));
    win.backgroundY = static_cast<int32_t>(v(14));
    win.backgroundColor = v(15);
    win.alphaBlend = (v(0) & 2) != 0;
    win.hitTestable = (v(0) & 4) != 0;
    win.Clear(nullptr, true);
    win.SetVisible((v(0) & 1) != 0);
  }
  return true;
}

}  // namespace velka
