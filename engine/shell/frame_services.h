#pragma once
// The time-driven services of a frame, in the order the frame loop reaches
// them. A new service is one row of this table: how it advances with the
// elapsed time, whether it changed the picture, and whether the script must
// give way to it for the rest of the frame.
#include <cstdint>
#include <span>

namespace velka {

class Engine;

struct FrameService {
  const char* name;
  // Advances by the milliseconds elapsed since the last frame (or null).
  void (*advance)(Engine& e, uint32_t elapsed);
  // True when the picture changed and a frame must be drawn (or null).
  bool (*needsRedraw)(Engine& e);
  // True while the script must stop stepping for this frame (or null).
  bool (*holdsScript)(Engine& e);
};

// The rows in frame order.
std::span<const FrameService> FrameServices();

}  // namespace velka
