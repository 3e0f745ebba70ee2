// Fuzzes the control panel's save block. The first byte picks the record
// layout (even: 24 decoration parts, odd: one hover decoration), the rest is
// the block. The panel either takes the block, reading exactly the size it
// then announces and painting every control without a fault, or refuses it
// and keeps what it had.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/byte_io.h"
#include "engine/graphics/control_panel.h"
#include "engine/graphics/window_manager.h"
#include "engine/image/image.h"

using namespace velka;

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

std::vector<uint8_t> BlockOf(const CControlPanel& panel) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  panel.Save(w);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  CWindowManager windows;
  windows.Init(2);
  CImageTable images;
  images.SetCount(2);
  images.CreateBlank(1, 8, 8, GT_ARGB);
  ControlEnv env;
  env.windows = &windows;
  env.images = &images;
  env.decorationParts = (data[0] & 1) == 0;
  env.cursor = [] { return Point{4, 4}; };
  CControlPanel panel(env);
  panel.Init(2);
  panel.CreateControl(1, kImageButton, 0, Rect{0, 0, 8, 8});
  const auto before = BlockOf(panel);
  ByteReader r(data + 1, size - 1);
  if (panel.Load(r)) {
    Check(r.offset() == panel.SaveSize());
    Check(BlockOf(panel).size() == panel.SaveSize());
    // Whatever the block held, painting and a frame of the wait stay in bounds.
    panel.Enter(-1);
    for (int32_t i = 0; i < panel.count(); ++i)
      panel.Forward(i, [](CControl& c) {
        for (int32_t s = -1; s <= 4; ++s) c.Paint(s);
        c.OnEnter();
        c.OnPress();
        c.OnLeave();
      });
    panel.Update();
  } else {
    Check(BlockOf(panel) == before);
  }
  return 0;
}
