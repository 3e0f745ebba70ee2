#include "engine/script/script.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/byte_io.h"
#include "engine/core/log.h"
#include "engine/core/safe_format.h"
#include "engine/core/sjis.h"
#include "engine/engine.h"
#include "engine/script/command_table.h"
#include "engine/script/group04_integers.h"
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
  uint64_t hash = LineMapHash(std::span<const uint8_t>(head, 16));
  hash = LineMapHash(table, hash);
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
  // The maps lie in SNRMAP beside the scenario archive (or folder).
  lineMaps_.Loaded(e_.baseDir + "SNRMAP/", name, static_cast<uint32_t>(16 + uint64_t{t} + c),
                   LineMapHash(slot.code, hash));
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
    LogDiag("script: label %d is not in the table of \"%s\" or points outside its code", label, name.c_str());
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

bool CScript::DecodedAllowed() const {
  return handlers_.Get(0x0402) == IntIncrement && handlers_.Get(0x0404) == IntExpression &&
         handlers_.Get(0x0407) == IntCondition;
}

// Runs decoded integer instructions from record `in` (at `ip`) on, record to
// record, with the same bookkeeping as the handler path in Step: the count
// after each instruction, the current instruction and the pointer whenever
// anything else may look (the yield hook, the end of the run), and the
// run-on stops. These instructions change nothing but integer variables and
// the instruction pointer, so only a mode switch by another thread and the
// yield hook are asked between them.
template <bool kPlain>
CScript::DecodedExit CScript::RunDecoded(Slot& slot, DecodedInstruction* in, uint32_t& ipOut,
                                         uint64_t& countOut, bool runningOn) {
  const std::atomic<GameMode>& gameMode = e_.gameMode;
  GameMode mode = gameMode.load(std::memory_order_relaxed);
  IntVarView vars = IntVarView::Of(ints);
  uint64_t count = countOut;
  for (;;) {
    bool jumped = false;
    switch (in->kind) {
      case DecodedInstruction::kIncrement: {
        const int32_t i = in->value.Get(vars);
        if (vars.InRange(i)) vars.data[i] = static_cast<int32_t>(static_cast<uint32_t>(vars.data[i]) + 1u);
        break;
      }
      case DecodedInstruction::kExpression:
        vars.Set(in->number, DecodedCode::Evaluate(*in, vars));
        break;
      case DecodedInstruction::kCondition:
        if (!DecodedCode::TestsHold(*in, vars)) break;
        switch (in->action) {
          case DecodedInstruction::kNothing:
            break;
          case DecodedInstruction::kJump:
            jumped = true;
            break;
          case DecodedInstruction::kAssign:
            vars.Set(in->number, in->value.Get(vars));
            break;
          case DecodedInstruction::kHandler:
            // Nothing changed: the handler runs the instruction and reports it.
            ipOut = in->start;
            countOut = count;
            return DecodedExit::kHandler;
        }
        break;
    }
    // Only this thread writes the count: a plain store keeps it off the bus.
    instructionCount_.store(++count, std::memory_order_relaxed);
    DecodedInstruction* next = jumped ? in->jumpRecord : in->nextRecord;
    if (!kPlain || !next || gameMode.load(std::memory_order_relaxed) != mode) [[unlikely]] {
      // Where the run stands after this instruction.
      instStart_ = in->start;
      instSlot_ = cur_;
      opcode_ = in->opcode;
      ip_ = ipOut = jumped ? in->jumpTarget : in->next;
      countOut = count;
      if (!runningOn || gameMode.load(std::memory_order_relaxed) != mode) return DecodedExit::kReturn;
      if (hooks.debugger && hooks.debugger->Armed()) return DecodedExit::kReload;
      if (hooks.yieldRequested) {
        const DecodedExit exit = AfterYield(slot);
        if (exit != DecodedExit::kHandler) return exit;  // kHandler: go on
        vars = IntVarView::Of(ints);
        mode = gameMode.load(std::memory_order_relaxed);
      }
      if (!next) next = slot.decoded.Follow(*in, jumped, slot.code, slot.labels);
      if (!next) return DecodedExit::kHandler;
    }
    in = next;
  }
}

// Asks the yield hook between decoded instructions (the members tell where
// the script is): kReturn when Step must return, kReload when the hook
// touched the script (it is not expected to), kHandler to go on.
CScript::DecodedExit CScript::AfterYield(const Slot& slot) {
  const uint64_t generation = slot.generation;
  const uint32_t ip = ip_;
  if (hooks.yieldRequested()) return DecodedExit::kReturn;
  if (waitState_ != WaitState::kNone) {
    if (WaitHolds()) return DecodedExit::kReturn;
    waitState_ = WaitState::kNone;
  }
  if (cur() != &slot || slot.generation != generation || ip_ != ip || !DecodedAllowed())
    return DecodedExit::kReload;
  return DecodedExit::kHandler;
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
  // The current script, the instruction pointer and the count are kept in
  // locals between instructions, and read again after every handler (it may
  // jump, load another script or return).
  Slot* slot = nullptr;
  uint32_t ip = 0;
  bool runningOn = false;
  auto reload = [&] {
    slot = cur();
    ip = ip_;
    runningOn = runOnAllowed && runOn != 0;
  };
  reload();
  uint64_t count = instructionCount_.load(std::memory_order_relaxed);
  for (;;) {
    // An armed debugger sees every instruction before it runs; otherwise
    // well-formed integer instructions run from their decoded records.
    if (hooks.debugger && hooks.debugger->Armed()) [[unlikely]] {
      if (hooks.debugger->BeforeInstruction(*this, ip)) {
        stop_ = true;
        return true;
      }
    } else if (slot && DecodedAllowed()) {
      if (DecodedInstruction* in = slot->decoded.At(ip, slot->code, slot->labels)) {
        // Without run-on one instruction runs; with run-on and no yield hook
        // nothing but a mode switch ends the run (the plain loop).
        const DecodedExit exit = runningOn && !hooks.yieldRequested && !hooks.debugger
                                     ? RunDecoded<true>(*slot, in, ip, count, runningOn)
                                     : RunDecoded<false>(*slot, in, ip, count, runningOn);
        if (exit == DecodedExit::kReturn) return false;
        if (exit == DecodedExit::kReload) {
          reload();
          continue;
        }
      }
    }
    // Everything else goes through the handler table, indexed by the opcode
    // directly: it holds a handler exactly for the commands this program has.
    instStart_ = ip;
    instSlot_ = cur_;
    const std::span<const uint8_t> code =
        slot ? std::span<const uint8_t>(slot->code) : std::span<const uint8_t>();
    if (ip > code.size() || code.size() - ip < 4) {
      // Ran off the end of the code (no 0000) or no script is current.
      opcode_ = 0;
      LogState("no instruction at the instruction pointer");
      CommandError(error_origin::kCommand | kBadInstruction);
      return true;
    }
    const uint8_t* p = code.data() + ip;
    const uint16_t op = LoadLe16(p);
    const uint16_t len = LoadLe16(p + 2);
    opcode_ = op;
    if (len < 4 || len > code.size() - ip) {
      LogState("instruction length outside the code");
      CommandErrorHere(kBadInstruction);
      return true;
    }
    const CommandHandler h = handlers_.Get(op);
    const GameMode modeBefore = e_.gameMode.load(std::memory_order_relaxed);
    instructionCount_.store(++count, std::memory_order_relaxed);
    instEnd_ = ip + len;
    ip_ = ip + 4;
    if (!h) {
      UnsupportedCommand(op);
      ip_ = instEnd_;
    } else if (len - 4u < fixedBytes_[op]) {
      // Every instance of a command has at least its fixed operands.
      LogState("instruction shorter than its operands");
      CommandErrorHere(kBadInstruction);
      ip_ = instEnd_;
    } else if (RunHandler(h)) {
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
    if (waitState_ != WaitState::kNone) {
      if (WaitHolds()) return false;
      waitState_ = WaitState::kNone;
    }
  }
}

bool CScript::RunHandler(CommandHandler h) {
  try {
    return h(e_, *this);
  } catch (const std::bad_alloc&) {
    // Memory ran out inside the command: it fails with its own code and the
    // error box, like any other failed command.
    LogState("out of memory");
    return CommandErrorHere(0);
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
  if (hooks.debugger) hooks.debugger->BeforeErrorBox(*this, e_.strings.Get(textId), code);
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
  const std::string text = Utf8ToCp932("未サポートコマンド ") + buf;
  if (hooks.debugger) hooks.debugger->BeforeErrorBox(*this, text, 0);
  e_.pendingError.Set(0, text, 0);
  LogState("unsupported command");
}

const std::string& CScript::InstructionScript() const {
  if (instSlot_ < 0) return CurrentName();
  return slots_[static_cast<size_t>(instSlot_)].name;
}

std::string CScript::SourceLine(const std::string& script, uint32_t offset) const {
  std::string where = lineMaps_.Where(script, offset);
  return where.empty() ? where : " (" + where + ")";
}

void CScript::WarnHere(std::string_view kind, const std::string& text) {
  const std::string& script = InstructionScript();
  if (!warned_.emplace(std::string(kind), script, instStart_).second) return;
  const CommandInfo* row = opcode_ < CommandHandlers::kOpcodeCount ? rows_[opcode_] : nullptr;
  LogDiag("script: warning: %s (%04X) at offset %u of \"%s\"%s: %s", row ? row->mnemonic : "command", opcode_,
          instStart_, script.c_str(), SourceLine(script, instStart_).c_str(), text.c_str());
}

void CScript::LogState(const char* what) const {
  const std::string& script = InstructionScript();
  LogDiag("script: %s: command %04X at offset %u of \"%s\"%s, call depth %d", what, opcode_, instStart_,
          script.c_str(), SourceLine(script, instStart_).c_str(), depth_);
  for (int i = depth_ - 1; i >= 0; --i) {
    // A frame's offset is where it returns to: the line shown is the call's.
    const Frame& f = frames_[static_cast<size_t>(i)];
    LogDiag("script:   frame %d: \"%s\" offset %u%s", i, f.script.c_str(), f.offset,
            SourceLine(f.script, f.offset > 0 ? f.offset - 1 : 0).c_str());
  }
}

// --- flow ---

uint32_t CScript::LabelCount() const { return cur() ? static_cast<uint32_t>(cur()->labels.size()) : 0; }

int64_t CScript::LabelOffset(uint32_t n) const {
  const Slot* s = cur();
  if (!s || n >= s->labels.size()) return -1;
  return s->labels[n];
}

const std::vector<uint32_t>* CScript::LabelTableOf(const std::string& name) const {
  for (const Slot& s : slots_)
    if (!name.empty() && s.name == name) return &s.labels;
  return nullptr;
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
