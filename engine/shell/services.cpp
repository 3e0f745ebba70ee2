// The lifecycle steps of the services, as the shell runs them. Each function
// forwards to the subsystem that owns the step.
#include "engine/shell/services.h"

#include "engine/core/log.h"
#include "engine/core/start_trace.h"
#include "engine/engine.h"
#include "engine/shell/frame_services.h"

namespace velka {

// --- files ---
bool OpenArchives(Engine& e, std::string& failedName) {
  for (int id = 0; id < kArchiveCount; ++id) {
    CArchive& a = e.archives[id];
    // A member that cannot be opened by a caller that does not report its own
    // errors shows text 30004 with the requested name.
    a.SetFailureReporter([&e](std::string_view name) {
      e.reporter.ReportError(e.strings.Format(text_id::kOpenFailed, name), kMemberOpenErrorCode);
    });
    if (!a.Open(e.baseDir, ArchiveName(id))) {
      LogDiag("archive %s: %s", ArchiveName(id), a.OpenError().c_str());
      failedName = ArchiveName(id);
      return false;
    }
  }
  MarkStart("archives opened");
  return true;
}
void CloseArchives(Engine& e) {
  for (CArchive& a : e.archives) a.Release();
}
int LoadTextLists(Engine& e, std::string& failedFile) {
  if (!e.profile.facts.textLists) return 0;
  struct {
    CTextList& list;
    const char* file;
  } const lists[] = {{e.nameList, "NAMELIST.TXT"}, {e.itemList, "ITEMLIST.TXT"}};
  for (const auto& l : lists) {
    if (int r = l.list.Load(e.archives[kArchiveData], l.file); r != 0) {
      failedFile = l.file;
      return r;
    }
  }
  return 0;
}

// --- display ---
uint32_t CreateDisplayObject(Engine& e) {
  e.display.Bind(&e.host, &e.reporter);
  return static_cast<uint32_t>(e.display.CreateDirect3D());
}
uint32_t CreateDisplayDevice(Engine& e, bool windowed, bool fullColour) {
  return static_cast<uint32_t>(e.display.CreateDevice(windowed, fullColour));
}
bool DisplayUsable(Engine& e) { return e.display.Usable(); }
void ComposeFrame(Engine& e) { e.display.Compose(); }
bool RestoreDisplay(Engine& e) { return e.display.Restore(); }
void ShowArrowCursor(Engine& e) { e.display.ShowArrowCursor(); }
void ReleaseDisplay(Engine& e) { e.display.Release(); }

// --- sound ---
int InitSoundDevice(Engine& e) { return e.soundDevice.Initialize(); }
void RefreshVolumes(Engine& e) {
  e.music.RefreshVolume();
  e.voice.RefreshVolume();
  e.sounds.RefreshVolume();
}
void ReleaseSound(Engine& e) {
  e.music.Unload();
  e.voice.Unload();
  e.sounds.Clear();
  e.soundDevice.Release();
}

// --- tables: fonts, layer windows, images, interpreter ---
void InitTables(Engine& e) {
  e.fonts.DeleteAll();  // the four font slots start empty
  e.windows.Init(0);
  e.images.SetCount(0);
  e.display.drawLayers = [&e] { e.windows.DrawAll(); };
  e.script.Init();
}
void DestroyTables(Engine& e) {
  e.windows.Init(0);
  e.images.SetCount(0);
}
void DeleteFonts(Engine& e) { e.fonts.DeleteAll(); }

// --- interpreter ---
int LoadStartScript(Engine& e) { return e.script.Load("START.SNR"); }
void SeedScriptRandom(Engine& e, uint32_t seed) { SeedRandom(e, seed); }
bool StepScript(Engine& e, uint32_t elapsed) { return e.script.Step(elapsed); }
uint64_t ScriptInstructionCount(Engine& e) { return e.script.instructionCount(); }
void ClearPresentRequest(Engine& e) { e.script.presentRequest = false; }
void CallCloseScript(Engine& e) {
  if (e.script.CurrentName() == "CLOSE.SNR") return;
  e.script.CallFile("CLOSE.SNR", -1);
  e.gameMode = GameMode::kScript;
}
void ReleaseScripts(Engine& e) { e.script.Release(); }

// --- frame steps ---
void UpdateMode(Engine& e, uint32_t elapsed) {
  switch (e.gameMode.load()) {
    case GameMode::kScript:
      break;
    case GameMode::kChoiceScreen:
      e.controlPanel.Update();
      break;
    case GameMode::kMessage:
      e.messageDisplay.Update(elapsed);
      break;
  }
}
void AdvanceServices(Engine& e, uint32_t elapsed) {
  for (const FrameService& s : FrameServices())
    if (s.advance) s.advance(e, elapsed);
}
bool ServicesNeedRedraw(Engine& e) {
  for (const FrameService& s : FrameServices())
    if (s.needsRedraw && s.needsRedraw(e)) return true;
  return false;
}
// The animation's script wait (0D05) holds the interpreter while it plays.
bool ScriptBlocked(Engine& e) { return e.animation.HoldsScript(); }
bool ScriptMustYield(Engine& e) {
  for (const FrameService& s : FrameServices())
    if (s.holdsScript && s.holdsScript(e)) return true;
  return false;
}

// --- dungeon and movie ---
void InitDungeonView(Engine& e) {
  e.dungeon.InitView();  // a view without buffers draws nothing; nothing is reported
  e.display.drawDungeon = [&e] { e.dungeon.DrawView(); };
}
void FreeDungeonView(Engine& e) {
  e.display.drawDungeon = nullptr;
  e.dungeon.FreeView();
}
bool MoviePlaying(Engine& e) { return e.movie.Playing(); }
int32_t InitMovie(Engine& e) { return e.profile.facts.movieWait ? e.movie.Init() : 0; }
void ShutdownMovie(Engine& e) { e.movie.Shutdown(); }

}  // namespace velka
