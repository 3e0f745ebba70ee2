/*
 * Runs the window thread's side of the program. WinMain takes the single-instance lock, brings up
 * the window, archives, display, sound and tables, and starts the game thread. It then feeds host
 * messages to WindowProc until GetMessage fails, and shuts down after joining the game thread.
 * Every error box goes through ReportError: with a window, the text is stored under errorLock_ and
 * UM_SHOWERROR shows it. An error the game thread leaves in pendingError is reported only after
 * Shutdown.
 */
#include "engine/shell/app.h"

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/sjis.h"
#include "engine/engine.h"
#include "engine/files/file_reader.h"
#include "engine/shell/services.h"

namespace velka {

using platform::Message;
namespace fs = std::filesystem;

namespace {
// The client point of a mouse message: signed 16-bit x and y in lParam.
platform::Point ClientPoint(intptr_t lParam) {
  // Casting each half to int16_t turns 0xFFFF into -1, so a point left of or above the client area
  // stays negative.
  return platform::Point{static_cast<int16_t>(lParam & 0xFFFF),
                         static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
}
}  // namespace

void ParseGameCommandLine(const std::string& commandLine, int& fullscreen, int& colour16) {
  size_t pos = 0;
  // "/f  /16" yields "/f", then an empty token that ends the loop, so "/16" is never seen; a
  // trailing space also ends it this way.
  while (pos <= commandLine.size()) {
    size_t space = commandLine.find(' ', pos);
    std::string token = commandLine.substr(pos, space == std::string::npos ? std::string::npos : space - pos);
    if (token.empty()) break;
    if (token == "/f" || token == "/F")
      fullscreen = 1;
    else if (token == "/w" || token == "/W")
      fullscreen = 0;
    else if (token == "/16")
      colour16 = 1;
    else if (token == "/32")
      colour16 = 0;
    if (space == std::string::npos) break;
    pos = space + 1;
  }
}

std::string MakeBaseDir(const std::string& cwd) { return EndsWithSingleByteChar(cwd, '/') ? cwd : cwd + '/'; }

CApp::CApp(Engine& e) : e_(e) { e_.reporter.Attach(this); }

CApp::~CApp() { e_.reporter.Detach(this); }

std::string CApp::TitleUtf8() const { return Cp932ToUtf8(e_.strings.Get(text_id::kTitle)); }

int CApp::WinMain(const std::string& commandLine) {
  platform::IHost& host = e_.host;
  // Otherwise FrameLoop seeds on the game thread after START.SNR has loaded.
  if (!e_.profile.facts.seedsRandomOnGameThread) SeedScriptRandom(e_, host.TimeMs());
  host.SetWindowProc([this](const Message& m) { return WindowProc(m); });
  instanceLock_ = host.AcquireInstanceLock(TitleUtf8());
  if (!instanceLock_) return 0;  // another instance runs; it was raised
  if (!InitInstance(commandLine)) {
    // Stop and Join return at once when the thread was never started.
    e_.gameThread.Stop();
    e_.gameThread.Join();
    return 0;
  }
  Message m;
  while (host.GetMessage(m)) WindowProc(m);
  Shutdown();
  PendingError& p = e_.pendingError;
  // A string id takes precedence over free text. The game thread has been joined by Shutdown, so
  // pendingError is read without its involvement.
  if (p.stringId != 0) {
    int id = p.stringId;
    p.stringId = 0;
    ReportErrorId(id, p.code);
  } else if (!p.text.empty()) {
    std::string text = std::move(p.text);
    p.text.clear();
    ReportError(text, p.code);
  }
  return static_cast<int>(m.wParam);
}

bool CApp::InitInstance(const std::string& commandLine) {
  platform::IHost& host = e_.host;
  e_.helpFile.clear();  // the game thread does not run yet
  if (!host.CreateMainWindow(TitleUtf8(), false)) return false;
  ParseGameCommandLine(commandLine, e_.fullscreen, e_.colour16);
  std::error_code ec;
  // When the current path cannot be read, ec is set and the empty path is used.
  e_.baseDir = MakeBaseDir(fs::current_path(ec).string());
  // A save directory set beforehand is kept.
  if (e_.saveDirectory.empty()) e_.saveDirectory = e_.baseDir;

  std::string failed;
  if (!OpenArchives(e_, failed)) {
    // `failed` names the archive that could not be opened.
    ReportError(e_.strings.Format(text_id::kArchiveInit, failed), kArchiveInitErrorCode);
    return false;
  }
  if (uint32_t r = CreateDisplayObject(e_); r != 0) {
    // Codes OR the origin bits with the service's own result.
    ReportErrorId(text_id::kD3DInit, error_origin::kDisplay | r);
    return false;
  }
  if (!NegotiateDisplay()) return false;
  if (int r = InitSoundDevice(e_); r != 0) {
    ReportErrorId(text_id::kSoundInit, error_origin::kSoundDevice | static_cast<uint32_t>(r));
    return false;
  }
  InitTables(e_);
  e_.gameMode = GameMode::kScript;
  // Start returns 3 when the thread cannot be created, reported as kGameThread | 3.
  if (int r = e_.gameThread.Start(); r != 0) {
    ReportErrorId(text_id::kGameInit, error_origin::kGameThread | static_cast<uint32_t>(r));
    return false;
  }
  host.ShowWindow(platform::SW_SHOW);
  // The thread starts parked with run_ false; this resume also has it restore the device in its
  // first frame.
  e_.gameThread.Pause(false, true);
  return true;
}

bool CApp::NegotiateDisplay() {
  platform::IHost& host = e_.host;
  auto create = [this](bool windowed, bool fullColour) {
    return CreateDisplayDevice(e_, windowed, fullColour);
  };
  auto ask = [&](int textId) {
    return host.MessageBox(Cp932ToUtf8(e_.strings.Get(textId)), TitleUtf8(),
                           platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
  };
  uint32_t r = NegotiateDisplayMode(e_.fullscreen, e_.colour16, create, ask);
  if (r != 0) {
    // Only the low byte of the last create result goes into the code.
    ReportErrorId(text_id::kD3DInit, kDeviceCreateErrorCode | (r & 0xFF));
    return false;
  }
  // NegotiateDisplayMode may have rewritten e_.fullscreen, so this follows the mode it settled on,
  // not the command line.
  host.SetFullscreen(e_.fullscreen == 1);
  return true;
}

void CApp::Shutdown() {
  // The game thread must have left every service before they are released.
  e_.gameThread.Stop();
  e_.gameThread.Join();
  ReleaseScripts(e_);
  DestroyTables(e_);
  DeleteFonts(e_);
  ReleaseDisplay(e_);
  ReleaseSound(e_);
  CloseArchives(e_);
  // The instance lock goes last, after every service is closed.
  instanceLock_.reset();
}

void CApp::ReportError(std::string_view text, uint32_t code) {
  // A box the game thread raises (a service failing inside a command) is seen
  // by an attached debugger first.
  if (e_.script.hooks.debugger && e_.gameThread.IsCurrentThread())
    e_.script.hooks.debugger->BeforeErrorBox(e_.script, text, code);
  // The code line is appended to the CP932 text before it is logged and shown.
  std::string full = std::string(text) + ErrorCodeLine(code);
  LogDiag("error box: %s", Cp932ToUtf8(full).c_str());
  // With a window, the text waits in boxText_ and the UM_SHOWERROR handler shows it.
  if (e_.host.HasWindow()) {
    {
      std::lock_guard lock(errorLock_);
      boxText_ = full;
    }
    e_.host.SendMessage(Message{platform::UM_SHOWERROR, 0, 0});
    return;
  }
  e_.host.MessageBox(Cp932ToUtf8(full), TitleUtf8(), platform::MB_ICONERROR);
}

void CApp::ReportErrorId(int stringId, uint32_t code) { ReportError(e_.strings.Get(stringId), code); }

// ReportError takes CP932 text, so the UTF-8 literal is converted first.
void CApp::ReportNotImplemented() { ReportError(Utf8ToCp932("まだ作ってない"), 0); }

void CApp::ShowHelp() {
  platform::IHost& host = e_.host;
  std::string helpFile;
  {
    std::lock_guard lock(e_.helpFileLock);  // 000D sets it on the game thread
    helpFile = e_.helpFile;
  }
  // Nothing happens without a help file or while a movie plays.
  if (helpFile.empty() || MoviePlaying(e_)) return;
  // The name comes from the scenario, in CP932 after the base directory: it is
  // found like a loose game file (letter case and encoding as the folder has
  // them) and never outside the game folder.
  std::optional<std::string> file;
  std::string_view name(helpFile);
  if (name.substr(0, e_.baseDir.size()) == e_.baseDir && IsPlainMemberName(name.substr(e_.baseDir.size())))
    file = FindOnDisk(helpFile);
  if (!file) {
    LogDiag("help file not found in the game folder: %s", Cp932ToUtf8(helpFile).c_str());
    return;
  }
  // A visible window that is not already minimised is minimised before the help file opens.
  if (host.HasWindow() && !host.IsIconic() && host.IsVisible()) host.ShowWindow(platform::SW_MINIMIZE);
  host.OpenHelpFile(*file);
}

intptr_t CApp::WindowProc(const Message& m) {
  platform::IHost& host = e_.host;
  switch (m.msg) {
    case platform::WM_DESTROY:
      // This only asks the loop to end; the join waits in Shutdown after the message loop. The
      // game thread posts WM_DESTROY itself when its loop ends.
      e_.gameThread.Stop();
      host.DestroyMainWindow();
      host.PostQuit(0);
      return 0;
    case platform::WM_PAINT:
      e_.gameThread.RequestRedraw();
      return 0;
    case platform::WM_CLOSE:
      // The close script runs while the loop is parked, as the hand-over requires; the window
      // itself is not destroyed here.
      e_.gameThread.Pause(true, true);
      if (!MoviePlaying(e_)) CallCloseScript(e_);
      e_.gameThread.Pause(false, true);
      return 0;
    case platform::WM_ACTIVATEAPP:
      // The sound goes silent in the background (unless background audio was
      // asked for); the device only flips its output gate, touching no channel.
      e_.soundDevice.SetActive(m.wParam != 0);
      e_.movie.Activate(m.wParam != 0);  // a movie pauses in the background
      // Deactivation parks the loop; activation resumes it with a device check.
      e_.gameThread.Pause(m.wParam == 0, true);
      return 0;
    // The movie player's completion event, its fade timer and the skip click.
    case platform::WM_GRAPHNOTIFY:
      e_.movie.HandleGraphEvents();
      return 0;
    case platform::WM_TIMER:
      // Timers with any other id are ignored.
      if (m.wParam == CMovie::kFadeTimerId) e_.movie.OnTimer();
      return 0;
    case platform::WM_LBUTTONDOWN:
      e_.movie.OnButtonDown(ClientPoint(m.lParam));
      return 0;
    case platform::WM_LBUTTONUP:
      e_.movie.OnButtonUp(ClientPoint(m.lParam));
      return 0;
    case platform::WM_SETCURSOR:
      ShowArrowCursor(e_);
      return 1;
    case platform::WM_COMMAND:
      // The command id is the low word of wParam; the help request is posted, so ShowHelp runs
      // from the message loop after this message returns.
      if ((m.wParam & 0xFFFF) == platform::kHelpCommand)
        host.PostMessage(Message{platform::UM_SHOWHELP, 0, 0});
      return 0;
    case platform::WM_MOUSEWHEEL:
      // The wheel delta is the signed high word of wParam.
      e_.input.AddWheel(WheelNotches(static_cast<int16_t>((m.wParam >> 16) & 0xFFFF)));
      return 0;
    case platform::UM_SHOWERROR: {
      std::string text;
      {
        std::lock_guard lock(errorLock_);
        // The text is moved out and cleared under the lock, so another report can store new text
        // while this box is open.
        text = std::move(boxText_);
        boxText_.clear();
      }
      host.MessageBox(Cp932ToUtf8(text), TitleUtf8(), platform::MB_ICONERROR | platform::MB_TASKMODAL);
      return 0;
    }
    case platform::UM_SHOWHELP:
      ShowHelp();
      return 0;
    default:
      return 0;
  }
}

}  // namespace velka
