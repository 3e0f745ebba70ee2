#pragma once
// The engine object: every process-wide service of one running game, built in
// the order the services depend on each other and destroyed in reverse. A test
// builds a fresh Engine with the platform and profile of its choice.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/audio/sound_device.h"
#include "engine/audio/stream_sound.h"
#include "engine/core/error.h"
#include "engine/core/profile.h"
#include "engine/core/states.h"
#include "engine/core/string_table.h"
#include "engine/dungeon/dungeon.h"
#include "engine/files/archive.h"
#include "engine/files/block_cache.h"
#include "engine/files/text_list.h"
#include "engine/graphics/control_panel.h"
#include "engine/graphics/display.h"
#include "engine/graphics/font.h"
#include "engine/graphics/window_manager.h"
#include "engine/image/animation.h"
#include "engine/image/image.h"
#include "engine/map/visited_map.h"
#include "engine/message/backlog.h"
#include "engine/message/message_display.h"
#include "engine/message/message_settings.h"
#include "engine/movie/movie.h"
#include "engine/save/save_state.h"
#include "engine/script/group04_integers.h"
#include "engine/script/script.h"
#include "engine/shell/game_thread.h"
#include "engine/shell/input.h"
#include "platform/host.h"

namespace velka {

class Engine;
// The control panel's view of the engine: layers, images, fonts, input, the
// clock, the integer variables and the way into the scenario.
ControlEnv ControlEnvOf(Engine& e);

class Engine {
 public:
  Engine(const Profile& profile, platform::IHost& host);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Copies an animation frame into layer `id` at (0, 0), or fills the frame's
  // rectangle with opaque black when `frame` is null.
  void DrawAnimationFrame(int32_t id, const CImage* frame);

  const Profile& profile;
  platform::IHost& host;
  StringTable strings;
  // Shows error boxes from any thread once the shell has attached itself.
  ErrorReporterSlot reporter;

  // --- process-wide values ---
  std::atomic<GameMode> gameMode{GameMode::kScript};  // g_GameMode
  std::string baseDir;                                // g_BaseDir, CP932, ends in '/'
  std::string helpFile;                               // g_HelpFile, CP932
  std::mutex helpFileLock;  // helpFile: set on the game thread, read on the window thread
  int fullscreen = 0;       // g_Fullscreen
  int colour16 = 0;         // g_Colour16
  // The folder of the save container and the screenshots, ends in '/': the
  // program's --save-dir, else the game folder (baseDir once started).
  std::string saveDirectory;
  PendingError pendingError;

  // --- services, in construction order (destroyed in reverse) ---
  CBlockCache blockCache{profile.cipherKey};  // deciphered blocks of enciphered archives
  CDisplay display;                           // the adapter object, the device and the frame composition
  CSoundDevice soundDevice{host};             // the mixer and the audio output (g_SoundDevice)
  ArchiveArray archives = MakeArchives(blockCache);  // indexed by ArchiveId
  CGameThread gameThread;
  // The maze, the party's movement and the view (its visited bits are wired
  // once the visited map exists).
  CDungeon dungeon{profile.facts,
                   DungeonLinks{&display, &windows, &images, &archives[kArchiveData],
                                [this](int channel) { sounds.Play(channel, false); },
                                [this](int layer, int x, int y) { visitedMap.ClearBit(x, y, layer); }}};
  CWindowManager windows{&display, &images};  // the layer windows
  CImageTable images{ImageSource{&archives[kArchiveGrp], profile.facts.imageCellTables, &reporter, &strings}};
  // The GAN animation player (Velka2); it draws its frames whole into a layer window.
  CAnimation animation{
      AnimationSource{&archives[kArchiveGrp], &reporter, &strings,
                      [this](int32_t id, const CImage* frame) { DrawAnimationFrame(id, frame); }}};
  CMovie movie{host, windows, soundDevice};  // the movie player (g_Movie, Velka2)
  CInput input;
  CScript script{*this};  // the interpreter; owns the integer variables, flags and string variables
  CFontSlots fonts;       // the four font slots of the scenario
  ScenarioRandom random;  // the scenario's random numbers, seeded once at start
  CTextList nameList;     // NAMELIST.TXT (Velka2)
  CTextList itemList;     // ITEMLIST.TXT (Velka2)
  CMusic music{soundDevice, archives};              // g_Music
  CVoice voice{soundDevice, archives};              // g_Voice
  CSoundTable sounds{soundDevice, archives};        // the effect channels (g_SoundTable)
  CVisitedMap visitedMap;                           // the visited-map bits (Velka2)
  CControlPanel controlPanel{ControlEnvOf(*this)};  // the controls of the choice screen
  MessageSettings messageSettings;        // message display settings 1 to 4, before the display exists
  CBacklog backlog;                       // the last finished messages (g_Backlog)
  CMessageDisplay messageDisplay{*this};  // types the story text in game mode 2 (g_MessageDisplay)
  CSaveState save{*this};                 // the save container, its path and the snapshot
};

}  // namespace velka
