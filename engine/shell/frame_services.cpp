#include "engine/shell/frame_services.h"

#include "engine/engine.h"

namespace velka {
namespace {

// The rows come in the frame's order: the animation player and the dungeon go
// before the layer windows.
// clang-format off
constexpr FrameService kServices[] = {
    {"animation",
     [](Engine& e, uint32_t elapsed) { e.animation.Update(elapsed); },
     nullptr,
     [](Engine& e) { return e.animation.HoldsScript(); }},
    {"dungeon",
     [](Engine& e, uint32_t elapsed) { e.dungeon.Update(elapsed); },
     [](Engine& e) { return e.dungeon.Dirty(); },
     [](Engine& e) { return e.dungeon.IsMoving(); }},
    {"layer windows",
     [](Engine& e, uint32_t elapsed) { e.windows.UpdateAll(elapsed); },
     [](Engine& e) { return e.windows.NeedsRedraw(); },
     [](Engine& e) { return e.windows.IsBusy(); }},
    {"music fade",
     [](Engine& e, uint32_t elapsed) { e.music.UpdateFade(elapsed); },
     nullptr,
     [](Engine& e) { return e.music.IsFading(); }},
    // Each frame starts with no new movie picture; the script gives way as
    // soon as one arrives, so that it is drawn. A skip fade changes the
    // picture at every step between the movie's frames: while it runs, every
    // frame is drawn.
    {"movie",
     [](Engine& e, uint32_t) { if (e.movie.Playing()) e.movie.ClearNewFrame(); },
     nullptr,
     [](Engine& e) { return e.movie.Playing() && (e.movie.HasNewFrame() || e.movie.Fading()); }},
    // 0201: the picture is shown before the script goes on. The request asks
    // for the frame itself, so a scene with nothing else new is still drawn.
    {"present request",
     nullptr,
     [](Engine& e) { return e.script.presentRequest; },
     [](Engine& e) { return e.script.presentRequest; }},
};
// clang-format on

}  // namespace

std::span<const FrameService> FrameServices() { return kServices; }

}  // namespace velka
