/*
 * Runs the protocol side of a debugging session: the reader thread's messages are parsed, checked
 * against the session stage and dispatched, and every response or event goes out through Send with
 * its own rising seq. Each entry point takes the mutex `m_`, so requests, the main thread's launch
 * wait and the game thread's instruction checks never overlap. The game thread blocks in StopHere
 * on `cv_`, which releases the lock; while it waits, the reader thread can answer stackTrace,
 * variables and the other inspection requests. Resume, configurationDone, launch and EndSession
 * signal `cv_` to wake StopHere or WaitForLaunch. UpdateArmed runs after every change of pause,
 * step, breakpoint or end state, so the interpreter calls BeforeInstruction only while one of them
 * is pending.
 */
#include "engine/debug/dap_session.h"

#include <cstdio>
#include <filesystem>

#include "engine/core/sjis.h"
#include "engine/engine.h"
#include "platform/messages.h"

namespace velka {

namespace {

constexpr int kThreadId = 1;

// The request's seq and command, or 0 and "" when they are missing or of another type.
int SeqOf(const nlohmann::json& r) {
  return r.is_object() && r.contains("seq") && r["seq"].is_number_integer() ? r["seq"].get<int>() : 0;
}
std::string CommandOf(const nlohmann::json& r) {
  return r.is_object() && r.contains("command") && r["command"].is_string() ? r["command"].get<std::string>()
                                                                            : std::string();
}

}  // namespace

// --- messages ---

void DapSession::Send(json message) {
  // The first message gets seq 1, and each message after it one more, across responses and events
  // alike.
  message["seq"] = ++seq_;
  // The replace handler substitutes invalid UTF-8 instead of throwing, so a bad byte in a script
  // string cannot abort a send.
  out_.Write(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

void DapSession::Respond(const json& request, json body) {
  // SeqOf and CommandOf fall back to 0 and "", so a response can be built even without a usable
  // request, as BadFrame and unparsable bodies need.
  Send({{"type", "response"},
        {"request_seq", SeqOf(request)},
        {"command", CommandOf(request)},
        {"success", true},
        {"body", std::move(body)}});
}

void DapSession::Fail(const json& request, const std::string& message) {
  Send({{"type", "response"},
        {"request_seq", SeqOf(request)},
        {"command", CommandOf(request)},
        {"success", false},
        {"message", message},
        {"body", {{"error", {{"id", 1}, {"format", message}}}}}});
}

void DapSession::Event(const std::string& event, json body) {
  Send({{"type", "event"}, {"event", event}, {"body", std::move(body)}});
}

void DapSession::BadFrame(const std::string& error) {
  std::lock_guard lock(m_);
  // There is no request to answer, so the error response carries request_seq 0 and an empty
  // command.
  Fail(json(), error);
}

void DapSession::Handle(const std::string& body) {
  std::lock_guard lock(m_);
  // With exceptions disabled, parsing marks bad input as discarded instead of throwing.
  json request = json::parse(body, nullptr, false);
  if (request.is_discarded() || !request.is_object()) return Fail(json(), "the message is not a JSON object");
  // A field of the wrong type makes the request malformed, never the session.
  try {
    if (request.value("type", "") != "request" || !request.contains("command") ||
        !request["command"].is_string())
      return Fail(request, "expected a request with a command");
    const std::string command = request["command"];
    const json args = request.contains("arguments") && request["arguments"].is_object() ? request["arguments"]
                                                                                        : json::object();
    // Once ended, every request is refused, including disconnect.
    if (stage_ == Stage::kEnded) return Fail(request, "the session has ended");
    if (stage_ == Stage::kNew && command != "initialize" && command != "disconnect")
      return Fail(request, "initialize first");
    // Dispatch returns true for requests it refused itself, so only a truly unknown command
    // reaches this message.
    if (!Dispatch(command, request, args)) Fail(request, "unknown request \"" + command + "\"");
  } catch (const json::exception& e) {
    Fail(request, std::string("malformed arguments: ") + e.what());
  } catch (const std::exception& e) {
    Fail(request, e.what());
  }
}

bool DapSession::Dispatch(const std::string& command, const json& request, const json& args) {
  // kRunning counts as launched, so breakpoints and pause still work after the game has started.
  const bool launched = stage_ == Stage::kLaunched || stage_ == Stage::kRunning;
  const bool needsLaunch = command == "setBreakpoints" || command == "setFunctionBreakpoints" ||
                           command == "configurationDone" || command == "pause";
  const bool needsStop = command == "stackTrace" || command == "scopes" || command == "variables" ||
                         command == "setVariable" || command == "continue" || command == "next" ||
                         command == "stepIn" || command == "stepOut";
  if (needsLaunch && !launched) {
    Fail(request, command + " needs a launched game");
    return true;
  }
  if (needsStop && !stopped_) {
    Fail(request, command + " needs a stopped scenario");
    return true;
  }
  if (command == "initialize") {
    Initialize(request);
  } else if (command == "launch") {
    Launch(request, args);
  } else if (command == "setBreakpoints") {
    SetBreakpoints(request, args);
  } else if (command == "setFunctionBreakpoints") {
    SetFunctionBreakpoints(request, args);
  } else if (command == "setExceptionBreakpoints") {
    // Each request replaces the whole filter set, so an empty filter list turns stopping on error
    // boxes off. A filter that is not a string throws, and Handle reports it as malformed
    // arguments.
    stopOnErrors_ = false;
    json out = json::array();
    for (const json& f : args.value("filters", json::array())) {
      const bool known = f.get<std::string>() == "errors";
      stopOnErrors_ = stopOnErrors_ || known;
      out.push_back({{"verified", known}});
    }
    Respond(request, {{"breakpoints", out}});
  } else if (command == "configurationDone") {
    configured_ = true;
    // configured_ can only be set after launch, because needsLaunch refuses this command before
    // then; it is half of WaitForLaunch's condition.
    Respond(request);
    cv_.notify_all();
  } else if (command == "threads") {
    Respond(request, {{"threads", json::array({{{"id", kThreadId}, {"name", "scenario"}}})}});
  } else if (command == "pause") {
    // Pausing an already stopped scenario changes nothing, but still gets a success response.
    if (!stopped_) {
      pauseRequested_ = true;
      pauseReason_ = "pause";
      UpdateArmed();
    }
    Respond(request);
  } else if (command == "continue") {
    Resume(request, args, StepKind::kNone);
  } else if (command == "next") {
    Resume(request, args, StepKind::kOver);
  } else if (command == "stepIn") {
    Resume(request, args, StepKind::kIn);
  } else if (command == "stepOut") {
    Resume(request, args, StepKind::kOut);
  } else if (command == "stackTrace") {
    StackTrace(request);
  } else if (command == "scopes") {
    Scopes(request);
  } else if (command == "variables") {
    Variables(request, args);
  } else if (command == "setVariable") {
    SetVariable(request, args);
  } else if (command == "disconnect" || command == "terminate") {
    // The response goes out before EndSession, while the client still listens.
    Respond(request);
    EndSession();
  } else {
    return false;
  }
  return true;
}

// --- lifecycle ---

void DapSession::Initialize(const json& request) {
  // A repeated initialize is refused, and the stage stays as it is.
  if (stage_ != Stage::kNew) return Fail(request, "initialize was already done");
  stage_ = Stage::kInitialized;
  Respond(request, {{"supportsConfigurationDoneRequest", true},
                    {"supportsFunctionBreakpoints", true},
                    {"supportsSetVariable", true},
                    {"supportsSteppingGranularity", true},
                    {"supportsTerminateRequest", true},
                    {"exceptionBreakpointFilters",
                     json::array({{{"filter", "errors"}, {"label", "Error boxes"}, {"default", false}}})}});
}

void DapSession::Launch(const json& request, const json& args) {
  // Handle has already rejected the kNew stage, so this refuses only a second launch, including
  // one made after the game started.
  if (stage_ != Stage::kInitialized) return Fail(request, "launch was already done");
  LaunchConfig config;
  config.game = args.value("game", "");
  std::error_code ec;
  // The error_code overload keeps a bad path from throwing; an inaccessible folder counts as none.
  if (config.game.empty() || !std::filesystem::is_directory(config.game, ec))
    return Fail(request, "launch needs \"game\", the game folder (\"" + config.game + "\" is none)");
  config.headless = args.value("headless", true);
  for (const json& a : args.value("args", json::array())) {
    // A non-string entry throws here, and Handle reports it as malformed arguments.
    const std::string option = a.get<std::string>();
    if (option == "--debug-adapter") return Fail(request, "\"args\" cannot hold --debug-adapter");
    config.args.push_back(option);
  }
  sourceFolder_ = args.value("sources", "");
  // The pending pause makes the first checked instruction stop with reason "entry".
  if (args.value("stopOnEntry", false)) {
    pauseRequested_ = true;
    pauseReason_ = "entry";
  }
  breakpoints_.LoadMaps(std::filesystem::path(config.game) / "SNRMAP");
  launch_ = std::move(config);
  stage_ = Stage::kLaunched;
  UpdateArmed();
  Respond(request);
  // Breakpoints are resolved through the game's maps: the client sets them now.
  Event("initialized");
  // The wake-up alone does not start the game: WaitForLaunch also needs configurationDone.
  cv_.notify_all();
}

bool DapSession::WaitForLaunch(LaunchConfig& config) {
  std::unique_lock lock(m_);
  // configurationDone cannot come before launch, so configured_ being true here always means it
  // came after launch.
  cv_.wait(lock, [this] { return stage_ == Stage::kEnded || (stage_ == Stage::kLaunched && configured_); });
  if (stage_ == Stage::kEnded) return false;
  // Moving to kRunning makes any later launch request fail.
  stage_ = Stage::kRunning;
  config = launch_;
  return true;
}

void DapSession::Attach(Engine& e) {
  std::lock_guard lock(m_);
  engine_ = &e;
  e.script.hooks.debugger = this;
  // Pending state from before the game existed, such as stopOnEntry or breakpoints, arms the
  // interpreter at once.
  UpdateArmed();
}

void DapSession::GameEnded(int exitCode) {
  std::lock_guard lock(m_);
  // Clearing engine_ keeps a later EndSession from posting to an engine that is gone.
  engine_ = nullptr;
  stopped_ = false;
  // After disconnect or the end of input, no exited or terminated events are sent.
  if (stage_ == Stage::kEnded) return;
  Event("exited", {{"exitCode", exitCode}});
  Event("terminated");
}

void DapSession::EndSession() {
  // Called with `m_` held. terminate_ keeps the hook armed, so the next BeforeInstruction returns
  // true and the scenario ends.
  stage_ = Stage::kEnded;
  terminate_ = true;
  stopped_ = false;
  UpdateArmed();
  // A game waiting for input or time is closed as the program closes; one
  // at an instruction ends there.
  if (engine_) engine_->host.PostMessage(platform::Message{platform::WM_DESTROY, 0, 0});
  // Wakes a game thread blocked in StopHere, and a main thread still in WaitForLaunch, which then
  // returns false.
  cv_.notify_all();
}

void DapSession::InputEnded() {
  std::lock_guard lock(m_);
  // Skipped when disconnect already ended the session.
  if (stage_ != Stage::kEnded) EndSession();
}

bool DapSession::Over() {
  std::lock_guard lock(m_);
  return stage_ == Stage::kEnded;
}

// --- breakpoints ---

void DapSession::SetBreakpoints(const json& request, const json& args) {
  const json source = args.value("source", json::object());
  // The client's full path is preferred, and the source's name is used without one; breakpoints
  // are keyed by the file name alone.
  const std::string path = source.value("path", source.value("name", ""));
  const std::string name = std::filesystem::path(path).filename().string();
  std::vector<int> lines;
  // The "breakpoints" array takes precedence over the older "lines" form. Each entry must have an
  // integer "line", and `at` throws otherwise.
  if (args.contains("breakpoints"))
    for (const json& b : args["breakpoints"]) lines.push_back(b.at("line").get<int>());
  else
    for (const json& l : args.value("lines", json::array())) lines.push_back(l.get<int>());
  bool known = false;
  // Keeps one client path per file name, for SourceOf to put into stack frames.
  for (auto& [file, clientPath] : sourcePaths_)
    if (file == name) clientPath = path, known = true;
  if (!known) sourcePaths_.emplace_back(name, path);
  json out = json::array();
  for (const ResolvedBreakpoint& r : breakpoints_.SetLines(name, lines)) {
    // Each result echoes the request's source object, so the client can match it to its file.
    json b = {{"verified", r.verified}, {"line", r.line}, {"source", source}};
    if (!r.message.empty()) b["message"] = r.message;
    out.push_back(b);
  }
  UpdateArmed();
  Respond(request, {{"breakpoints", out}});
}

void DapSession::SetFunctionBreakpoints(const json& request, const json& args) {
  std::vector<std::string> names;
  for (const json& b : args.value("breakpoints", json::array()))
    names.push_back(b.at("name").get<std::string>());
  json out = json::array();
  for (const ResolvedBreakpoint& r : breakpoints_.SetFunctions(names)) {
    json b = {{"verified", r.verified}};
    if (!r.message.empty()) b["message"] = r.message;
    out.push_back(b);
  }
  UpdateArmed();
  Respond(request, {{"breakpoints", out}});
}

// --- running and stopping ---

void DapSession::UpdateArmed() {
  // Any one pending reason keeps every instruction going through BeforeInstruction; with none, the
  // interpreter skips the hook.
  SetArmed(terminate_ || pauseRequested_ || step_.kind != StepKind::kNone || breakpoints_.Any());
}

void DapSession::Resume(const json& request, const json& args, StepKind kind) {
  // Each resume starts a fresh step, recorded from where the scenario stands now.
  step_ = Step{};
  step_.kind = kind;
  step_.byInstruction = args.value("granularity", "") == "instruction";
  step_.script = UpperName(stopScript_);
  step_.line = breakpoints_.LineOf(stopScript_, stopOffset_);
  // Without an engine the depth is 0.
  step_.depth = engine_ ? engine_->script.CallDepth() : 0;
  stopped_ = false;
  UpdateArmed();
  // Only continue reports allThreadsContinued; the step requests reply with an empty body.
  Respond(request, kind == StepKind::kNone ? json{{"allThreadsContinued", true}} : json::object());
  cv_.notify_all();
}

bool DapSession::StepEnds(const std::string& script, uint32_t offset, int depth) const {
  switch (step_.kind) {
    case StepKind::kNone:
      return false;
    case StepKind::kOut:
      // Stepping out ends at the first instruction shallower than where it started.
      return depth < step_.depth;
    case StepKind::kOver:
      // Stepping over passes through deeper calls. Then, like step in, it ends on another line at
      // the starting depth.
      if (depth > step_.depth) return false;
      [[fallthrough]];
    case StepKind::kIn: {
      if (step_.byInstruction || depth != step_.depth || UpperName(script) != step_.script) return true;
      const int line = breakpoints_.LineOf(script, offset);
      // An instruction without a mapped line ends the step, so stepping never runs on through
      // unmapped code.
      return line == 0 || line != step_.line;
    }
  }
  return false;
}

bool DapSession::BeforeInstruction(CScript& s, uint32_t offset) {
  std::unique_lock lock(m_);
  // After the session ends, the scenario is told to end without stopping.
  if (terminate_) return true;
  const std::string& script = s.CurrentName();
  // An instruction with no current script name never stops, and a pending pause is kept for later.
  if (script.empty()) return false;
  std::string reason;
  // Checks in this order: a pause, then a finished step, then a breakpoint; a pause is consumed by
  // the stop it causes.
  if (pauseRequested_) {
    reason = pauseReason_;
    pauseRequested_ = false;
  } else if (StepEnds(script, offset, s.CallDepth())) {
    reason = "step";
  } else if (breakpoints_.Hit(s, script, offset)) {
    reason = "breakpoint";
  } else {
    return false;
  }
  StopHere(lock, script, offset, {{"reason", reason}});
  // Returns true when the session ended while the scenario was stopped.
  return terminate_;
}

void DapSession::StopHere(std::unique_lock<std::mutex>& lock, const std::string& script, uint32_t offset,
                          json event) {
  // The finished step is cleared so it cannot end again right after resuming.
  step_ = Step{};
  stopped_ = true;
  stopScript_ = script;
  stopOffset_ = offset;
  event["threadId"] = kThreadId;
  event["allThreadsStopped"] = true;
  Event("stopped", std::move(event));
  // The wait releases `m_`, which lets the reader thread handle inspection and resume requests
  // while the game thread holds still.
  cv_.wait(lock, [this] { return !stopped_ || terminate_; });
  // With the step cleared, the hook may disarm unless a breakpoint, pause or new step is pending.
  UpdateArmed();
}

void DapSession::BeforeErrorBox(CScript& s, std::string_view text, uint32_t code) {
  std::unique_lock lock(m_);
  // An error box shown while already stopped, or after the end, does not stop again.
  if (!stopOnErrors_ || terminate_ || stopped_) return;
  char codeText[16];
  // The code shows as eight upper-case hex digits; for example, 255 becomes "000000FF".
  std::snprintf(codeText, sizeof codeText, "%08X", code);
  const std::string description = Cp932ToUtf8(text) + " (ErrorCode " + codeText + ")";
  StopHere(lock, s.CurrentName(), s.instructionStart(),
           {{"reason", "exception"}, {"description", description}, {"text", description}});
}

}  // namespace velka
