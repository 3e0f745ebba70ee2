#include "engine/engine.h"

#include "engine/save/blocks.h"

namespace velka {

Engine::Engine(const Profile& profile, platform::IHost& host)
    : profile(profile), host(host), strings(profile), gameThread(*this), input(*this) {
  // A new game starts with the settings it would read from an empty container.
  ApplyDefaultSettings(*this);
}

Engine::~Engine() = default;

void Engine::DrawAnimationFrame(int32_t id, const CImage* frame) {
  CWindow* layer = windows.GetWindow(id);
  if (layer == nullptr) return;
  const Rect whole{0, 0, gan::kWidth, gan::kHeight};
  if (frame != nullptr)
    layer->Blit(*frame, Point{0, 0}, whole);
  else
    layer->ClearWithColor(&whole, 0xFF000000);
}

ControlEnv ControlEnvOf(Engine& e) {
  ControlEnv env;
  env.windows = &e.windows;
  env.images = &e.images;
  env.fonts = &e.fonts;
  env.decorationParts = e.profile.facts.controlParts;
  env.setVariable = [&e](int32_t i, int32_t v) { e.script.ints.Set(i, v); };
  // The action's scenario place is entered as a call or a jump; the wait ends.
  env.enterAction = [&e](const ControlAction& a) {
    if (a.call == 1)
      e.script.CallFile(a.file, a.entry);
    else
      e.script.JumpToFile(a.file, a.entry);
    e.gameMode = GameMode::kScript;
  };
  env.endWait = [&e] { e.gameMode = GameMode::kScript; };
  env.keyState = [&e](int vk) { return e.input.KeyState(vk); };
  env.cursor = [&e] {
    platform::Point p = e.input.Cursor();
    return Point{p.x, p.y};
  };
  env.wheel = [&e] { return e.input.Wheel(); };
  env.now = [&e] { return e.host.TimeMs(); };
  return env;
}

}  // namespace velka
