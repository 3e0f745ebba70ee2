#pragma once
// The sound side of the interpreter: the wait-state and 0009 hooks.
namespace velka {

class Engine;

// Installs the interpreter's sound hooks: effect channel playing (wait state
// 1), voice playing and its skip (wait state 4), and the music fade (wait
// state 2 and command 0009). Start-up calls it with the sound device.
void InstallSoundHooks(Engine& e);

}  // namespace velka
