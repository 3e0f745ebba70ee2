#pragma once
// CWindowManager: the table of layer windows the scenario addresses by layer
// id, their drawing order, the frame loop's questions (redraw? transitions
// running?), mouse hit-testing and the layer block of a saved game.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphics/window.h"

namespace velka {

class CWindowManager {
 public:
  CWindowManager() = default;
  CWindowManager(CDisplay* display, CImageTable* images) : display_(display), images_(images) {}
  CWindowManager(const CWindowManager&) = delete;
  CWindowManager& operator=(const CWindowManager&) = delete;

  void Bind(CDisplay* display, CImageTable* images);
  CDisplay* display() const { return display_; }

  // Destroys every layer and makes n constructed ones in order 0 .. n-1. 0.
  int Init(int32_t n);
  int32_t Count() const { return static_cast<int32_t>(windows_.size()); }
  // The layer shown at position `id`; null when there is none.
  CWindow* GetWindow(int32_t id);
  // The layer in storage slot `slot`; null when there is none.
  CWindow* Slot(int32_t slot);
  const std::vector<int32_t>& Order() const { return order_; }
  // 1, or 0 for a bad id.
  int Swap(int32_t a, int32_t b, bool redraw);
  void DrawAll();
  void UpdateAll(uint32_t elapsed);
  void StartAll();
  void SkipAll();
  bool IsBusy() const;
  bool NeedsRedraw() const;
  // The storage slot of the top visible, hit-testable layer under `p` (game
  // pixels), with `p` made layer-local; -1 when none.
  int32_t HitTest(Point& p) const;

  // The layer block of a saved game: the count (u32), the order (count u32),
  // then one LayerRecord per storage slot.
  uint32_t SaveSize() const;
  void Save(ByteWriter& w) const;
  // Replaces every layer with those of the block (layers of width 0 stay
  // constructed and hidden). False, and nothing changes, when the block is
  // cut short or damaged (an order that does not name every slot once, a
  // record out of range).
  bool Load(ByteReader& r);

  bool redrawAll = true;

 private:
  CDisplay* display_ = nullptr;
  CImageTable* images_ = nullptr;
  std::vector<std::unique_ptr<CWindow>> windows_;
  std::vector<int32_t> order_;
};

}  // namespace velka
