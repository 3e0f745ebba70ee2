#pragma once
// Plain words for the log beside a start-up error box. The boxes keep their
// fixed texts and codes; these notes tell a game maker what the box means
// for the folder the program was started in.
#include <string>

namespace velka {

class Engine;

// When the name or item list (velka2) cannot be loaded: `file` and the list's load result.
std::string TextListFailureNote(const Engine& e, const std::string& file, int result);
// When START.SNR cannot be loaded: the loader result.
std::string StartScriptFailureNote(const Engine& e, int result);

}  // namespace velka
