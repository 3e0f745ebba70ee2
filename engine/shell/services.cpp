// The lifecycle steps of the services, as the shell runs them. Each function
// forwards to the subsystem that owns the step.
#include "engine/shell/services.h"

#include "engine/engine.h"

namespace velka {

// --- files ---
bool OpenArchives(Engine& e, std::string& failedName) {
  for (int id = 0; id < kArchiveCount; ++id) {
    CArchive& a = e.archives[id];
    // A member that cannot be opened by a caller that does not report its own
    // errors shows text 30004 with the requested name.
    a.SetFailureReporter([&e](std::string_view name) {
      if (e.reporter) e.reporter->ReportError(e.strings.Format(text_id::kOpenFailed, name), kMemberOpenErrorCode);
    });
    if (!a.Open(e.baseDir, ArchiveName(id))) {
      failedName = ArchiveName(id);
      return false;
    }
  }
  return true;
}
void CloseArchives(Engine& e) {
  for (CArchive& a : e.archives) a.Release();
}
int LoadTextLists(Engine& e, std::string& failedFile) {
  if (!e.profile.IsVelka2()) return 0;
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
uint32_t CreateDisplayObject(Engine& e) { return 0; }
uint32_t CreateDisplayDevice(Engine& e, bool windowed, bool fullColour) { return 0; }
bool DisplayUsable(Engine& e) { return true; }
void ComposeFrame(Engine& e) {}
bool RestoreDisplay(Engine& e) { return true; }
void ShowArrowCursor(Engine& e) {}
void ReleaseDisplay(Engine& e) {}

// --- sound ---
int InitSoundDevice(Engine& e) { return 0; }
void RefreshVolumes(Engine& e) {}
void ReleaseSound(Engine& e) {}

// --- tables: fonts, layer windows, images, interpreter ---
void InitTables(Engine& e) {
  e.fonts.DeleteAll();  // the four font slots start empty
  e.script.Init();
}
void DestroyTables(Engine& e) {}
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
  e.gameMode = 0;
}
void ReleaseScripts(Engine& e) { e.script.Release(); }

// --- frame steps of the time-driven services ---
void UpdateMode(Engine& e, uint32_t elapsed) {}
void AdvanceServices(Engine& e, uint32_t elapsed) {}
bool ServicesNeedRedraw(Engine& e) { return false; }
bool ScriptBlocked(Engine& e) { return false; }
bool ScriptMustYield(Engine& e) { return false; }

// --- dungeon and movie ---
void InitDungeonView(Engine& e) {}
void FreeDungeonView(Engine& e) {}
bool MoviePlaying(Engine& e) { return false; }

}  // namespace velka
