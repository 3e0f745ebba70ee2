#pragma once
// The small state numbers the subsystems share, with the values the scenario
// and the save file use.
namespace velka {

// g_GameMode: who owns the frame.
enum class GameMode : int {
  kScript = 0,        // the interpreter runs
  kChoiceScreen = 1,  // the control panel waits for the player's choice
  kMessage = 2,       // the message display types a message
};

// The interpreter's wait states.
enum class WaitState : int {
  kNone = 0,
  kSoundEffect = 1,  // an effect channel plays (0505)
  kTransitions = 2,  // layer transitions or the music fade run (000A)
  kTimer = 3,        // the wait timer runs (000C)
  kVoice = 4,        // the voice plays (0508)
  kDungeonMove = 5,  // the party moves (0804)
  kMovie = 6,        // a movie plays (0E00)
};

}  // namespace velka
