#pragma once
// The programs' icon, drawn by code: the window icon at start-up and the
// PNG icons installed for the desktop come from this one drawing.
#include <cstdint>
#include <vector>

namespace velka::platform {

constexpr int kIconSize = 64;  // the window icon's size

// A `size` × `size` icon, 0xAARRGGBB, rows top to bottom: a pale "V" on a
// rounded square of deep blue, edges smoothed.
std::vector<uint32_t> DrawIcon(int size);

}  // namespace velka::platform
