#pragma once
// The entry point shared by both game programs: reads the command line,
// chooses the real or the virtual platform, and runs the game.
#include <string>

#include "engine/core/profile.h"

namespace velka {

int ProgramMain(const Profile& profile, int argc, char** argv);

// A finished message (CP932) as the text hook writes it: UTF-8 on one line,
// its line feeds turned into spaces.
std::string TextHookLine(const std::string& cp932);

}  // namespace velka
