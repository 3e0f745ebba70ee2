#include "engine/script/script.h"

#include <algorithm>
#include <cstring>

#include "engine/core/byte_io.h"
#include "engine/core/log.h"
#include "engine/core/safe_format.h"
#include "engine/core/sjis.h"
#include "engine/engine.h"
#include "engine/script/command_table.h"
#include "engine/script/integer_operands.h"
#include "engine/script/snr_source.h"
#include "platform/messages.h"

namespace velka {

namespace {

// A variable's decimal digits read as hexadecimal digits (123 -> 0x123);
// 0 for values <= 0. Wraps to 32 bits like the printf argument it feeds.
int32_t DecimalDigitsAsHex(int32_t v) {
  if (v <= 0) return 0;
  uint64_t out = 0;
  uint64_t shift = 0;
  while (v > 0) {
    out |= static_cast<uint64_t>(v % 10) << shift;
    shift += 4;
    v /= 10;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(out));
}

// The current script as the dispatch loop sees it between instructions.
struct CodeView {
  const uint8_t* code = nullptr;
  size_t size = 0;
  std::span<const uint32_t> labels;  // code offsets
};

// The integer commands of a tight scenario loop (0402, 0404, 0407) run here,
// without a call, when the table holds their own handlers (a test may install
// another). Only a well-formed instruction runs here: it changes nothing but
// integer variables and `ip`, set to the next instruction's offset. Anything
// else (a malformed instruction, a bad label) returns false with nothing
// changed, and the handler runs and reports it.
bool RunInline(CScript& s, const CodeView& v, CommandHandler h, uint32_t& ip, uint32_t len) {
  const uint8_t* operands = v.code + ip + 4;
  const uint32_t n = len - 4u;
  if (h == IntExpression) {
    IntExpressionResult r;
    if (!EvaluateIntExpression(s, operands, n, r)) return false;
    s.ints.Set(r.target, r.value);
  } else if (h == IntIncrement) {
    s.ints.Add(s.DecodeValue(LoadLe32(operands)), 1);  // the table's fixed operands guarantee the word
  } else if (h == IntCondition) {
    const IntConditionResult r = EvaluateIntCondition(s, operands, n);
    if (r.kind == IntConditionResult::kMalformed) return false;
    if (r.kind == IntConditionResult::kJump) {
      if (r.number >= v.labels.size() || v.labels[r.number] > v.size) return false;
      ip = v.labels[r.number];
      return true;
    }
    if (r.kind == IntConditionResult::kAssign) s.ints.Set(r.number, r.value);
  } else {
    return false;
  }
  ip += len;
  return true;
}

}  // namespace

CScript::CScript(Engine& e) : e_(e) {
  for (int i = 0; i < kSlotCount; ++i) lru_[static_cast<size_t>(i)] = i;
  InstallHandlers();
}

CScript::~CScript() = default;

void CScript::Init() {
  e_.save.Reset();
  stop_ = false;
  errorSet_ = false;
  presentRequest = false;
  depth_ = 0;
  waitState_ = WaitState::kNone;
}

void CScript::Release() {
  for (Slot& s : slots_) s.Clear();
  cur_ = -1;
  ip_ = 0;
  e_.save.Reset();
}

void CScript::InstallHandlers() {
  handlers_ = CommandHandlers{};
  rows_ = {};
  fixedBytes_ = {};
  for (const CommandInfo& c : AllCommands()) {
    if (!HasCommand(c, e_.profile.program) || !handlers_.Set(c.opcode, c.handler)) continue;
    rows_[c.opcode] = &c;
    fixedBytes_[c.opcode] = static_cast<uint16_t>(FixedOperandBytes(c.operands));
  }
}

// --- loading ---

int CScript::LoadInto(Slot& slot, const std::string& name) {
  // An empty name never names a script (it would otherwise match an empty slot).
  if (name.empty()) return 1;
  std::unique_ptr<ISnrFile> f = hooks.openScript ? hooks.openScript(name) : OpenSnrFile(e_, name);
  if (!f) return 1;
  uint8_t head[16];
  if (f->Read(head, 16) != 16) return 2;
  uint32_t t = LoadLe32(head);
  uint32_t c = LoadLe32(head + 4);
  // A table larger than the rest of the file can never be read whole: report
  // the short read without trying to allocate what a damaged header claims.
  if (t > f->Remaining()) return 4;
  std::vector<uint8_t> table;
  try {
    table.assign(t, 0);
  } catch (...) {
    return 3;
  }
  if (f->Read(table.data(), t) != t) return 4;
  if (c > f->Remaining()) return 6;
  try {
    slot.code.assign(c, 0);
  } catch (...) {
    return 5;
  }
  if (f->Read(slot.code.data(), c) != c) {
    slot.code = {};
    return 6;
  }
  slot.labels.resize(t / 4);
  for (size_t i = 0; i < slot.labels.size(); ++i) slot.labels[i] = LoadLe32(table.data() + 4 * i);
  slot.name = name;
  return 0;
}

void CScript::Touch(int slot) {
  auto it = std::find(lru_.begin(), lru_.end(), slot);
  std::rotate(it, it + 1, lru_.end());
}

int CScript::Load(const std::string& name) {
  for (int i = 0; i < kSlotCount; ++i) {
    Slot& s = slots_[static_cast<size_t>(i)];
    if (!name.empty() && s.name == name) {
      cur_ = i;
      Touch(i);
      ip_ = 0;
      return 0;
    }
  }
  int victim = lru_[0];
  Slot& s = slots_[static_cast<size_t>(victim)];
  s.Clear();
  cur_ = victim;
  ip_ = 0;
  int r = LoadInto(s, name);
  if (r != 0) {
    s.Clear();
    LogDiag("script: cannot load \"%s\" (result %d)", name.c_str(), r);
    return r;
  }
  Touch(victim);
  return 0;
}

const std::string& CScript::CurrentName() const {
  static const std::string none;
  return cur() ? cur()->name : none;
}

bool CScript::JumpToFile(const std::string& name, int label) {
  if (!cur() || cur()->name != name || name.empty()) {
    if (Load(name) != 0) {
      stop_ = true;
      return false;
    }
  }
  if (label < 0) return SetIp(0);
  int64_t off = LabelOffset(static_cast<uint32_t>(label));
  if (off < 0 || !SetIp(static_cast<uint32_t>(off))) {
    LogState("label outside the script");
    stop_ = true;
    return false;
  }
  return true;
}

bool CScript::CallFile(const std::string& name, int label) {
  if (!PushFrame()) {
    stop_ = true;
    return false;
  }
  // The called script runs at once; the caller's wait resumes with its frame.
  waitState_ = WaitState::kNone;
  return JumpToFile(name, label);
}

// --- running ---

bool CScript::WaitHolds() {
  switch (waitState_) {
    case WaitState::kSoundEffect:
      return e_.sounds.IsPlaying(waitParams_[0]);
    case WaitState::kTransitions: {
      bool busy = e_.windows.IsBusy() || e_.music.IsFading();
      if (busy && (e_.input.Pressed(platform::vk::kEscape) || e_.input.Pressed(platform::vk::kRButton))) {
        e_.windows.SkipAll();
        e_.music.FinishFade();
      }
      return busy;
    }
    case WaitState::kTimer:
      return waitTimer > 0;
    case WaitState::kVoice:
      if (!e_.voice.IsPlaying()) return false;
      if (e_.input.Pressed(platform::vk::kReturn) || e_.input.Pressed(platform::vk::kLButton)) {
        e_.voice.Stop(true);
        e_.voice.Unload();
        return false;
      }
      return true;
    case WaitState::kDungeonMove: {
      if (e_.dungeon.IsMoving()) return true;
      ints.Set(waitParams_[0], e_.dungeon.Facing());
      ints.Set(waitParams_[1], e_.dungeon.X());
      ints.Set(waitParams_[2], e_.dungeon.Y());
      return false;
    }
    case WaitState::kMovie:
      return e_.profile.facts.movieWait && e_.movie.Playing();
    case WaitState::kNone:
      break;
  }
  return false;
}

bool CScript::Step(uint32_t elapsed) {
  // A failed load or call (from the window thread's close, or a handler)
  // leaves stop set: nothing more runs.
  if (stop_) return true;
  const ProgramFacts& facts = e_.profile.facts;
  int64_t t = int64_t{waitTimer} - elapsed;
  waitTimer = static_cast<int>(std::max<int64_t>(t, facts.waitTimerFloorsAtZero ? 0 : INT32_MIN));
  if (waitState_ != WaitState::kNone) {
    if (WaitHolds()) return false;
    waitState_ = WaitState::kNone;
  }
  const bool runOnAllowed = facts.runOn;
  // The current code, the instruction pointer and the count are kept in
  // locals between instructions, and read again after every handler (it may
  // jump, load another script or return). The inline commands change none of
  // the state a handler may change, so after them only a mode switch by
  // another thread and the yield hook are asked.
  CodeView v;
  uint32_t ip = 0;
  bool runningOn = false;
  auto reload = [&] {
    const Slot* s = cur();
    v = s ? CodeView{s->code.data(), s->code.size(), s->labels} : CodeView{};  // no script: no instruction
    ip = ip_;
    runningOn = runOnAllowed && runOn != 0;
  };
  reload();
  uint64_t count = instructionCount_.load(std::memory_order_relaxed);
  for (;;) {
    instStart_ = ip;
    if (ip > v.size || v.size - ip < 4) {
      // Ran off the end of the code (no 0000) or no script is current.
      opcode_ = 0;
      LogState("no instruction at the instruction pointer");
      CommandError(error_origin::kCommand | kBadInstruction);
      return true;
    }
    const uint8_t* p = v.code + ip;
    const uint16_t op = LoadLe16(p);
    const uint16_t len = LoadLe16(p + 2);
    opcode_ = op;
    if (len < 4 || len > v.size - ip) {
      LogState("instruction length outside the code");
      CommandErrorHere(kBadInstruction);
      return true;
    }
    // The handler table is indexed by the opcode directly: it holds a handler
    // exactly for the commands this program has.
    const CommandHandler h = handlers_.Get(op);
    const GameMode modeBefore = e_.gameMode.load(std::memory_order_relaxed);
    // Only this thread writes the count: a plain store keeps it off the bus.
    instructionCount_.store(++count, std::memory_order_relaxed);
    // Every instance of a command has at least its fixed operands.
    const bool complete = h && len - 4u >= fixedBytes_[op];
    if (complete && RunInline(*this, v, h, ip, len)) {
      ip_ = ip;
      if (!runningOn) return false;
      if (e_.gameMode.load(std::memory_order_relaxed) != modeBefore) return false;
      if (!hooks.yieldRequested) continue;
      if (hooks.yieldRequested()) return false;
    } else {
      instEnd_ = ip + len;
      ip_ = ip + 4;
      if (!h) {
        UnsupportedCommand(op);
        ip_ = instEnd_;
      } else if (!complete) {
        LogState("instruction shorter than its operands");
        CommandErrorHere(kBadInstruction);
        ip_ = instEnd_;
      } else if (h(e_, *this)) {
        ip_ = instEnd_;
      }
      instEnd_ = 0;
      if (stop_) return true;
      reload();
      if (!runningOn) return false;
      // Run-on keeps executing, but not past a command that needs the frame
      // loop: a mode switch, a present request, a wait, or a pause / stop pending.
      if (e_.gameMode.load(std::memory_order_relaxed) != modeBefore || presentRequest) return false;
      if (hooks.yieldRequested && hooks.yieldRequested()) return false;
    }
    if (waitState_ != WaitState::kNone) {
      if (WaitHolds()) return false;
      waitState_ = WaitState::kNone;
    }
  }
}

void CScript::MarkResumePoint() {
  uint32_t pos = ip_ - 1u;  // unsigned, as the save point has always been computed
  const Slot* s = cur();
  uint32_t i = 0;
  if (s)
    while (i < s->labels.size() && pos >= s->labels[i]) ++i;
  resumeLabel = static_cast<int>(i) - 1;
  resumeScript = s ? s->name : std::string();
}

// --- operands ---

bool CScript::OperandsMissing() {
  if (!errorSet_) LogState("operands run past the instruction");
  CommandErrorHere(kBadInstruction);
  ip_ = instEnd_;
  return false;
}

std::string CScript::ReadString() {
  uint16_t n = ReadU16();
  if (!Need(n)) return {};
  const char* p = reinterpret_cast<const char*>(cur()->code.data() + ip_);
  ip_ += n;
  size_t len = strnlen(p, n);
  return std::string(p, len);
}

std::string CScript::ReadFileName() {
  if (!Need(12)) return {};
  const char* p = reinterpret_cast<const char*>(cur()->code.data() + ip_);
  ip_ += 12;
  std::string name(p, strnlen(p, 12));
  const CommandInfo* row = opcode_ < CommandHandlers::kOpcodeCount ? rows_[opcode_] : nullptr;
  if (name.find('.') == std::string::npos && row) name.append(row->ext);
  size_t percents = static_cast<size_t>(std::count(name.begin(), name.end(), '%'));
  if (percents >= 1 && percents <= 4) {
    int32_t args[4];
    for (size_t i = 0; i < percents; ++i) args[i] = DecimalDigitsAsHex(ints.Get(static_cast<int64_t>(i)));
    name = SafeFormat(name, std::span<const int32_t>(args, percents));
  }
  return name;
}

// --- errors ---

bool CScript::CommandError(uint32_t code, int textId) {
  stop_ = true;
  if (errorSet_) return true;  // the first failure of a run is the one reported
  errorSet_ = true;
  e_.pendingError.Set(textId, e_.strings.Get(textId), code);
  LogState("command error");
  LogDiag("script: error code %08X", code);
  return true;
}

bool CScript::CommandErrorHere(uint32_t r) {
  return CommandError(error_origin::kCommand | (static_cast<uint32_t>(opcode_) << 8) | (r & 0xFF));
}

void CScript::UnsupportedCommand(uint16_t opcode) {
  stop_ = true;
  if (errorSet_) return;
  errorSet_ = true;
  char buf[16];
  if ((opcode >> 8) < e_.profile.facts.commandGroups)
    std::snprintf(buf, sizeof buf, "%02X%02X", opcode >> 8, opcode & 0xFF);
  else
    std::snprintf(buf, sizeof buf, "%X", opcode);
  e_.pendingError.Set(0, Utf8ToCp932("未サポートコマンド ") + buf, 0);
  LogState("unsupported command");
}

void CScript::LogState(const char* what) const {
  LogDiag("script: %s: command %04X at offset %u of \"%s\", call depth %d", what, opcode_, instStart_,
          CurrentName().c_str(), depth_);
  for (int i = depth_ - 1; i >= 0; --i)
    LogDiag("script:   frame %d: \"%s\" offset %u", i, frames_[static_cast<size_t>(i)].script.c_str(),
            frames_[static_cast<size_t>(i)].offset);
}

// --- flow ---

uint32_t CScript::LabelCount() const { return cur() ? static_cast<uint32_t>(cur()->labels.size()) : 0; }

int64_t CScript::LabelOffset(uint32_t n) const {
  const Slot* s = cur();
  if (!s || n >= s->labels.size()) return -1;
  return s->labels[n];
}

uint32_t CScript::CodeSize() const { return cur() ? static_cast<uint32_t>(cur()->code.size()) : 0; }

bool CScript::SetIp(uint32_t offset) {
  if (!cur() || offset > cur()->code.size()) return false;
  ip_ = offset;
  return true;
}

bool CScript::JumpToLabel(uint16_t n) {
  int64_t off = LabelOffset(n);
  if (off < 0 || !SetIp(static_cast<uint32_t>(off))) {
    LogDiag("script: label %u is not in the table of \"%s\" (%u labels) or points outside its code", n,
            CurrentName().c_str(), LabelCount());
    CommandErrorHere(kBadLabel);
    return false;
  }
  return false;
}

bool CScript::PushFrame() {
  if (depth_ >= kMaxDepth || depth_ < 0) return false;
  Frame& f = frames_[static_cast<size_t>(depth_)];
  f.script = CurrentName();
  f.offset = ip_;
  f.gameMode = e_.gameMode.load();
  f.waitState = waitState_;
  f.waitParams = waitParams_;
  ++depth_;
  return true;
}

bool CScript::PopFrame() {
  if (depth_ <= 0) return CommandErrorHere(0) && false;
  --depth_;
  const Frame& f = frames_[static_cast<size_t>(depth_)];
  if (f.script != CurrentName() || !cur()) {
    // The caller's script must be loaded again; if that fails there is no
    // sensible place to resume, so the scenario stops.
    int r = Load(f.script);
    if (r != 0) {
      CommandErrorHere(static_cast<uint32_t>(r));
      return false;
    }
  }
  if (!SetIp(f.offset)) {
    LogState("return offset outside the code");
    CommandErrorHere(kBadReturn);
    return false;
  }
  e_.gameMode = f.gameMode;
  waitState_ = f.waitState;
  waitParams_ = f.waitParams;
  // A frame that waited for the player's choice waits again, without a time limit.
  if (f.gameMode == GameMode::kChoiceScreen) e_.controlPanel.Enter(-1);
  return false;
}

void CScript::SetSingleFrame(const std::string& script, uint32_t offset) {
  frames_[0] = Frame{};
  frames_[0].script = script;
  frames_[0].offset = offset;
  depth_ = 1;
}

void CScript::SetWait(WaitState state, int p0, int p1, int p2) {
  waitState_ = state;
  waitParams_[0] = p0;
  waitParams_[1] = p1;
  waitParams_[2] = p2;
}

}  // namespace velka
