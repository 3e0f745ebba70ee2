#pragma once
// The program's outer shell on the window thread: start-up, the message loop,
// the window procedure, error boxes and the ordered shutdown.
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/error.h"
#include "platform/host.h"

namespace velka {

class Engine;

// The command-line switches of the game: "/f" "/F" full screen, "/w" "/W"
// window, "/16" and "/32" colour depth; later tokens override earlier ones,
// others are ignored, and an empty token ends the list.
void ParseGameCommandLine(const std::string& commandLine, int& fullscreen, int& colour16);

// The base directory: `cwd` with a '/' appended unless its last character (in
// Shift-JIS steps) already is one.
std::string MakeBaseDir(const std::string& cwd);

// Outcome of the display-mode questions: 0 on success or the last create result.
// `create(windowed, fullColour)` tries one mode; `ask(textId)` asks a yes/no
// question and returns true for yes.
template <class Create, class Ask>
uint32_t NegotiateDisplayMode(int& fullscreen, int& colour16, Create create, Ask ask);

class CApp final : public IErrorReporter {
 public:
  explicit CApp(Engine& e);
  ~CApp() override;

  // Runs the program: start-up, message loop, shutdown. Returns the exit code.
  int WinMain(const std::string& commandLine);

  intptr_t WindowProc(const platform::Message& m);

  void ReportError(std::string_view text, uint32_t code) override;
  void ReportErrorId(int stringId, uint32_t code) override;
  void ReportNotImplemented() override;

 private:
  bool InitInstance(const std::string& commandLine);
  bool NegotiateDisplay();
  void Shutdown();
  void ShowHelp();
  std::string TitleUtf8() const;

  Engine& e_;
  std::unique_ptr<platform::IInstanceLock> instanceLock_;
  std::mutex errorLock_;
  std::string boxText_;  // the box UM_SHOWERROR shows, apart from the pending error
};

template <class Create, class Ask>
uint32_t NegotiateDisplayMode(int& fullscreen, int& colour16, Create create, Ask ask) {
  uint32_t last = 0;
  for (int pass = 0; pass < 2; ++pass) {
    if (fullscreen == 0) {
      last = create(true, true);
      if (last == 0) return 0;
      // Only the first pass offers full screen; a window that fails after
      // full screen failed too ends the start.
      if (pass == 1 || !ask(1000)) return last;
      fullscreen = 1;
      continue;
    }
    // Full screen: at most two attempts with the colour setting of the moment.
    // Only a failed first attempt asks, offering the other depth for the
    // second; a failed second attempt asks nothing.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const bool fullColour = colour16 == 0;
      last = create(false, fullColour);
      if (last == 0) return 0;
      if (attempt == 0) {
        if (!ask(fullColour ? 1001 : 1002)) return last;
        colour16 = fullColour ? 1 : 0;
      }
    }
    // Both attempts failed: the first pass offers the window.
    if (pass == 1 || !ask(1003)) return last;
    fullscreen = 0;
  }
  return last;
}

}  // namespace velka
