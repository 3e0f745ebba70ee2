#pragma once
// DapSession: one debugging session over the Debug Adapter Protocol.
//
// The reader thread hands it every message (Handle); the main thread waits
// for the launch (WaitForLaunch), runs the game with the session attached to
// its interpreter, and reports the end (GameEnded). The game thread asks it
// before each instruction while it is armed (BeforeInstruction) and before
// every error box (BeforeErrorBox), and waits there while the scenario is
// stopped; requests that look at the scenario
// (the stack, the variables) are answered only then, when the game thread
// holds still.
//
// States: new -> initialized -> launched -> configured (the game runs) ->
// ended. A request out of this order gets an error response.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/debug/breakpoints.h"
#include "engine/debug/dap_framing.h"
#include "engine/debug/interpreter_hook.h"

namespace velka {

class Engine;

struct LaunchConfig {
  std::string game;               // the game folder
  bool headless = true;           // the virtual platform, else a window
  std::vector<std::string> args;  // further program options
};

class DapSession : public ScriptDebugHook {
 public:
  explicit DapSession(DapWriter& out) : out_(out) {}

  // Reader thread: one message body (or a frame the reader could not use).
  void Handle(const std::string& body);
  void BadFrame(const std::string& error);
  // The client's input ended: the session ends as on disconnect.
  void InputEnded();
  bool Over();

  // Main thread: waits for launch and configurationDone; false when the
  // session ended first.
  bool WaitForLaunch(LaunchConfig& config);
  void Attach(Engine& e);
  void GameEnded(int exitCode);

  bool BeforeInstruction(CScript& s, uint32_t offset) override;
  void BeforeErrorBox(CScript& s, std::string_view text, uint32_t code) override;

 private:
  using json = nlohmann::json;
  enum class Stage { kNew, kInitialized, kLaunched, kRunning, kEnded };
  enum class StepKind { kNone, kOver, kIn, kOut };
  struct Step {
    StepKind kind = StepKind::kNone;
    bool byInstruction = false;
    std::string script;
    int line = 0;
    int depth = 0;
  };

  void Send(json message);
  void Respond(const json& request, json body = json::object());
  void Fail(const json& request, const std::string& message);
  void Event(const std::string& event, json body = json::object());
  // Dispatches a request with the lock held; false when it was not known.
  bool Dispatch(const std::string& command, const json& request, const json& args);
  void Initialize(const json& request);
  void Launch(const json& request, const json& args);
  void SetBreakpoints(const json& request, const json& args);
  void SetFunctionBreakpoints(const json& request, const json& args);
  void Resume(const json& request, const json& args, StepKind kind);
  void EndSession();
  bool StepEnds(const std::string& script, uint32_t offset, int depth) const;
  void UpdateArmed();
  // Game thread: reports the stop and waits until the client resumes it.
  void StopHere(std::unique_lock<std::mutex>& lock, const std::string& script, uint32_t offset,
                nlohmann::json event);
  // Inspection (dap_inspect.cpp), answered while stopped.
  void StackTrace(const json& request);
  void Scopes(const json& request);
  void Variables(const json& request, const json& args);
  void SetVariable(const json& request, const json& args);
  json SourceOf(const std::string& script) const;

  DapWriter& out_;
  std::mutex m_;
  std::condition_variable cv_;
  int seq_ = 0;
  Stage stage_ = Stage::kNew;
  bool configured_ = false;
  LaunchConfig launch_;
  std::string sourceFolder_;  // launch's `sources`, for the paths of frames
  std::vector<std::pair<std::string, std::string>> sourcePaths_;  // file name -> the client's path
  BreakpointTable breakpoints_;
  Engine* engine_ = nullptr;
  bool terminate_ = false;
  bool pauseRequested_ = false;
  bool stopOnErrors_ = false;  // the exception breakpoint "errors"
  std::string pauseReason_ = "pause";
  Step step_;
  // Where the scenario is stopped, while it is.
  bool stopped_ = false;
  std::string stopScript_;
  uint32_t stopOffset_ = 0;
};

}  // namespace velka
