#pragma once
// `--debug-adapter`: the program speaks the Debug Adapter Protocol on
// standard input and output, and plays the game a launch request names.
#include <functional>

#include "engine/core/profile.h"

namespace velka {

class Engine;

// Runs one session; the program's exit status.
int RunDebugAdapter(const Profile& profile);

}  // namespace velka
