#pragma once
// The lifecycle steps of every service, in the order the shell runs them.
// Each subsystem implements its steps in services_<subsystem>.cpp beside this
// file; the shell (app.cpp, game_thread.cpp) only calls these functions.
#include <cstdint>
#include <string>

namespace velka {

class Engine;

// --- start-up on the window thread (InitInstance) ---
// Opens the six archives in order. On failure returns false and sets
// `failedName` to the archive's name (CP932).
bool OpenArchives(Engine& e, std::string& failedName);
// Creates the display object; 0 or the failing result.
uint32_t CreateDisplayObject(Engine& e);
// Creates the device for one try of the display-mode negotiation; 0 on success.
uint32_t CreateDisplayDevice(Engine& e, bool windowed, bool fullColour);
// Initialises the sound device; 0 or the failing result.
int InitSoundDevice(Engine& e);
// Clears the font slots, empties the layer-window and image tables and
// initialises the interpreter.
void InitTables(Engine& e);

// --- the game thread ---
// Velka2: makes the movie player ready; a negative result ends the game thread.
int32_t InitMovie(Engine& e);
// Closes any movie (on leaving the frame loop).
void ShutdownMovie(Engine& e);
// Creates the dungeon view's device resources (result unused).
void InitDungeonView(Engine& e);
// Loads the name and item lists (Velka2). On failure returns the list's result
// and sets `failedFile` to its file name.
int LoadTextLists(Engine& e, std::string& failedFile);
// Seeds the scenario's random numbers (once, from the clock).
void SeedScriptRandom(Engine& e, uint32_t seed);
// Loads START.SNR; 0 or the loader result.
int LoadStartScript(Engine& e);
// Releases the dungeon view's device resources.
void FreeDungeonView(Engine& e);
// Frame steps (the services themselves are rows of frame_services.h).
void UpdateMode(Engine& e, uint32_t elapsed);       // the owner of the game mode
void AdvanceServices(Engine& e, uint32_t elapsed);  // every service, by the elapsed time
bool ServicesNeedRedraw(Engine& e);                 // any service changed the picture
bool ScriptBlocked(Engine& e);                      // the script may not step this frame
bool ScriptMustYield(Engine& e);                    // the script gives way after a step
// Steps the interpreter; true when the scenario ended or failed.
bool StepScript(Engine& e, uint32_t elapsed);
// Instructions executed so far (tells the frame loop whether a pass was idle).
uint64_t ScriptInstructionCount(Engine& e);
// Clears the interpreter's present request after a drawn frame.
void ClearPresentRequest(Engine& e);
// Whether the device can be drawn with now (its cooperative-level test).
bool DisplayUsable(Engine& e);
// Draws one frame: clear, dungeon view, layer windows, present.
void ComposeFrame(Engine& e);
// Restores the device after reactivation; false when it cannot be restored.
bool RestoreDisplay(Engine& e);
void ShowArrowCursor(Engine& e);
void RefreshVolumes(Engine& e);

// --- the window thread, while the game thread is parked ---
bool MoviePlaying(Engine& e);
// Calls CLOSE.SNR from its start unless it is already the current script.
void CallCloseScript(Engine& e);

// --- shutdown, in this order ---
void ReleaseScripts(Engine& e);
void DestroyTables(Engine& e);  // layer windows and images
void DeleteFonts(Engine& e);
void ReleaseDisplay(Engine& e);
void ReleaseSound(Engine& e);  // music and voice, sound table, then the device
void CloseArchives(Engine& e);

}  // namespace velka
