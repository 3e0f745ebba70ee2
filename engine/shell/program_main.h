#pragma once
// The entry point shared by both game programs: reads the command line,
// chooses the real or the virtual platform, and runs the game.
#include "engine/core/profile.h"

namespace velka {

int ProgramMain(const Profile& profile, int argc, char** argv);

}  // namespace velka
