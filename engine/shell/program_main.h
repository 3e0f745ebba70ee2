#pragma once
// The entry point shared by both game programs: reads the command line,
// chooses the real or the virtual platform, and runs the game.
#include <functional>
#include <string>

#include "engine/core/profile.h"

namespace velka {

class Engine;

// `attach` is called with the engine before the game starts (the debugger
// attaches there). `--debug-adapter` as the only option runs a debugging
// session instead (engine/debug/).
int ProgramMain(const Profile& profile, int argc, char** argv,
                const std::function<void(Engine&)>& attach = {});

// The folder of the save data, absolute and ending in '/': `option` (the
// --save-dir value, made when missing) or, without one, the current
// directory. Empty with `error` set when it cannot be used.
std::string PrepareSaveDirectory(const std::string& option, std::string& error);

// A finished message (CP932) as the text hook writes it: UTF-8 on one line,
// its line feeds turned into spaces.
std::string TextHookLine(const std::string& cp932);

}  // namespace velka
