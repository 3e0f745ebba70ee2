#include "engine/engine.h"

namespace velka {

Engine::Engine(const Profile& profile, platform::IHost& host)
    : profile(profile), host(host), strings(profile), gameThread(*this), input(*this) {}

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

}  // namespace velka
