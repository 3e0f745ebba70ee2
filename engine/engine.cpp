#include "engine/engine.h"

namespace velka {

Engine::Engine(const Profile& profile, platform::IHost& host)
    : profile(profile), host(host), strings(profile), gameThread(*this), input(*this) {}

Engine::~Engine() = default;

}  // namespace velka
