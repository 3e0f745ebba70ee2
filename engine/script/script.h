#pragma once
// CScript: the scenario interpreter. It keeps up to eight compiled scripts
// (SNR files from the SNR archive) in a least-recently-used cache, executes
// their instructions on the game thread and owns the scenario's state: the
// integer variables, the flags and the string variables live here (as
// `ints`, `flags` and `strs`), together with the call stack, the wait states
// and the save point.
//
// An SNR file is a 16-byte header (label-table size T, code size C, two
// unused words), T bytes of label table (u32 code offsets) and C bytes of
// code. An instruction is a u16 command (group << 8 | command), a u16 length
// covering the whole instruction, and its operands. Every read is bounded by
// the current instruction and the code, so a malformed script stops the
// scenario with a command error instead of reading outside its bytes.
//
// Wait states ask the services of the engine directly. The few injection
// points left are in `hooks` (ScriptHooks below).
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/core/byte_io.h"
#include "engine/core/error.h"
#include "engine/core/states.h"
#include "engine/debug/interpreter_hook.h"
#include "engine/script/command.h"
#include "engine/script/decoded_code.h"
#include "engine/script/line_map.h"
#include "engine/script/snr_source.h"
#include "engine/script/variables.h"

namespace velka {

class Engine;

// What the interpreter cannot reach through the engine.
struct ScriptHooks {
  // Replaces the SNR archive as the source of scripts (fuzzing, benchmarks):
  // returns the named script's bytes, or nullptr when there is none.
  std::function<std::unique_ptr<ISnrFile>(const std::string& name)> openScript;
  // Asked after each instruction while run-on is set: true when the game
  // thread wants the step to return (a pause or a stop is pending).
  std::function<bool()> yieldRequested;
  // The attached debugger, asked before each instruction while it is armed.
  ScriptDebugHook* debugger = nullptr;
};

class CScript {
 public:
  static constexpr int kSlotCount = 8;
  static constexpr int kMaxDepth = 16;

  // Malformed-script results (the r of 0x01GGCC00 | r).
  static constexpr uint32_t kBadInstruction = 0xFF;  // length or operands outside the code
  static constexpr uint32_t kBadLabel = 0xFE;        // label beyond the table or outside the code
  static constexpr uint32_t kBadReturn = 0xFD;       // return offset outside the code

  struct Frame {
    std::string script;
    uint32_t offset = 0;  // return point, relative to that script's code
    GameMode gameMode = GameMode::kScript;
    WaitState waitState = WaitState::kNone;
    std::array<int, 8> waitParams{};
  };

  explicit CScript(Engine& e);
  ~CScript();
  CScript(const CScript&) = delete;
  CScript& operator=(const CScript&) = delete;

  // --- lifecycle ---
  void Init();
  void Release();
  // Installs the handlers of every command the program has, from the command
  // table (done at construction; tests may call it again after replacing handlers).
  void InstallHandlers();
  CommandHandlers& handlers() { return handlers_; }

  // --- scripts ---
  // Makes `name` current at its code start: 0, or the loader result 1 to 6.
  int Load(const std::string& name);
  bool JumpToFile(const std::string& name, int label);
  bool CallFile(const std::string& name, int label);
  const std::string& CurrentName() const;
  // Runs the interpreter; true when the scenario ended or failed.
  bool Step(uint32_t elapsed);
  void MarkResumePoint();

  // --- operand readers (bounded by the current instruction) ---
  // They run for every operand of every instruction, so the in-bounds path is
  // inline; running past the instruction goes to OperandsMissing.
  int32_t ReadValue() { return DecodeValue(ReadWord()); }
  // A value operand's raw word (variable-index operands read it as a value).
  uint32_t ReadWord() {
    if (!Need(4)) return 0;
    uint32_t w = LoadLe32(Operands());
    ip_ += 4;
    return w;
  }
  uint8_t ReadByte() {
    if (!Need(1)) return 0;
    uint8_t b = *Operands();
    ++ip_;
    return b;
  }
  uint16_t ReadU16() {
    if (!Need(2)) return 0;
    uint16_t v = LoadLe16(Operands());
    ip_ += 2;
    return v;
  }
  std::string ReadString();
  // The 12-byte file-name field, with the current command's default extension
  // (".SNR", ...) and the "%" templates over integer variables 0 to 3 applied.
  std::string ReadFileName();
  // The unread operand bytes of the current instruction (for the message byte code).
  std::span<const uint8_t> RemainingOperands() const {
    if (cur_ < 0 || ip_ >= instEnd_) return {};
    return std::span<const uint8_t>(Operands(), instEnd_ - ip_);
  }
  // Skips `n` operand bytes (false and a malformed-instruction error when they
  // are not there).
  bool SkipOperands(size_t n) {
    if (!Need(n)) return false;
    ip_ += static_cast<uint32_t>(n);
    return true;
  }
  // Decodes a value word: immediate (bit 31 clear) or integer variable.
  int32_t DecodeValue(uint32_t word) const {
    return (word & 0x80000000u) ? ints.Get(VariableIndexOf(word)) : ImmediateOf(word);
  }
  // Bits 0..30, sign-extended from bit 30.
  static int32_t ImmediateOf(uint32_t word) { return int_math::SignExtend31(word); }
  static int32_t VariableIndexOf(uint32_t word) { return ImmediateOf(word); }

  // --- errors ---
  // Pending error text 30008 (or `textId`) with `code` (0x01GGCC00 | r); sets
  // stop. Returns true (so a handler can `return s.CommandError(...)`, going
  // on to the next instruction).
  bool CommandError(uint32_t code, int textId = text_id::kCommandError);
  // The command error of the current instruction: 0x01GGCC00 | r.
  bool CommandErrorHere(uint32_t r);
  // The unsupported-command text for `opcode`; sets stop.
  void UnsupportedCommand(uint16_t opcode);
  bool stop() const { return stop_; }
  // Instructions dispatched since construction (the frame loop tells idle passes by it).
  // Readable from any thread (the window thread and tests watch progress).
  uint64_t instructionCount() const { return instructionCount_.load(std::memory_order_relaxed); }
  void SetStop() { stop_ = true; }
  // Setup that the engine ignores by its rules (a key given to an empty
  // control slot, a save with no snapshot, ...) changes nothing, so a game
  // maker would never learn of it: this logs it as a warning naming the
  // current instruction and its source line, once per `kind` and instruction,
  // so a command run every frame does not flood the log.
  void WarnHere(std::string_view kind, const std::string& text);

  // --- flow ---
  // Jumps to label `n` of the current script; on a bad label reports the
  // current command's error 0x01GGCCFE and returns false (stop is set).
  bool JumpToLabel(uint16_t n);
  // Pushes a return frame at the current instruction pointer; false when full.
  bool PushFrame();
  // Return (0006): restores the top frame.
  bool PopFrame();
  int CallDepth() const { return depth_; }
  void ClearCallStack() { depth_ = 0; }
  const Frame& frame(int i) const { return frames_[static_cast<size_t>(i)]; }
  // Replaces the call stack with one frame (loading a saved game).
  void SetSingleFrame(const std::string& script, uint32_t offset);
  // The current script's label count and the code offset of label n (-1 when out of range).
  uint32_t LabelCount() const;
  int64_t LabelOffset(uint32_t n) const;
  // The label table of a loaded script (null when it is not in the cache).
  const std::vector<uint32_t>* LabelTableOf(const std::string& name) const;
  // Instruction pointer as an offset into the current script's code.
  uint32_t ip() const { return ip_; }
  bool SetIp(uint32_t offset);
  uint32_t CodeSize() const;
  // The current instruction's command word and start offset.
  uint16_t opcode() const { return opcode_; }
  uint32_t instructionStart() const { return instStart_; }

  // --- waits ---
  void SetWait(WaitState state, int p0, int p1, int p2);
  // Enters a wait state that takes no parameters (the parameters are kept).
  void SetWaitState(WaitState state) { waitState_ = state; }
  WaitState waitState() const { return waitState_; }
  const std::array<int, 8>& waitParams() const { return waitParams_; }
  int waitTimer = 0;  // milliseconds

  // --- state other commands share ---
  IntVars ints;
  FlagBits flags;
  StringVars strs;
  ScriptHooks hooks;
  int animationTimeScale = 1000;  // per mille
  bool presentRequest = false;
  int runOn = 0;
  int resumeLabel = -1;
  std::string resumeScript;

 private:
  struct Slot {
    std::string name;
    std::vector<uint32_t> labels;
    std::vector<uint8_t> code;
    DecodedCode decoded;      // records of the integer instructions run so far
    uint64_t generation = 0;  // counts the times the code was dropped
    void Clear() {
      name.clear();
      labels = {};
      code = {};
      decoded.Clear();
      ++generation;
    }
  };
  // How a run of decoded instructions ended.
  enum class DecodedExit {
    kReturn,   // Step returns false (run-on is off, a mode switch, a yield or a wait)
    kHandler,  // the instruction at the pointer goes through its handler
    kReload,   // the yield hook touched the script: start over from the members
  };
  int LoadInto(Slot& slot, const std::string& name);
  void Touch(int slot);
  bool WaitHolds();
  // Runs a command's handler; an allocation failure inside it is that command's error.
  bool RunHandler(CommandHandler h);
  // True while the table holds the integer commands' own handlers (a test
  // may install others): only then do their decoded records run.
  bool DecodedAllowed() const;
  template <bool kPlain>
  DecodedExit RunDecoded(Slot& slot, DecodedInstruction* in, uint32_t& ip, uint64_t& count, bool runningOn);
  [[gnu::noinline]] DecodedExit AfterYield(const Slot& slot);
  // True when `n` operand bytes are left in the current instruction.
  bool Need(size_t n) {
    if (ip_ <= instEnd_ && instEnd_ - ip_ >= n) [[likely]]
      return true;
    return OperandsMissing();
  }
  bool OperandsMissing();
  // The code at the instruction pointer (a script is current inside an instruction).
  const uint8_t* Operands() const { return slots_[static_cast<size_t>(cur_)].code.data() + ip_; }
  Slot* cur() const { return cur_ >= 0 ? const_cast<Slot*>(&slots_[static_cast<size_t>(cur_)]) : nullptr; }
  void LogState(const char* what) const;
  // The name of the script the current instruction came from (a failed
  // jumpfile leaves an empty slot current, but the command is still its script's).
  const std::string& InstructionScript() const;
  // " (START.vsc:12)" for an offset of a script, or "" without its line map.
  std::string SourceLine(const std::string& script, uint32_t offset) const;

  Engine& e_;
  CommandHandlers handlers_;
  // The command table's row per opcode, null where this program has no such command.
  std::array<const CommandInfo*, CommandHandlers::kOpcodeCount> rows_{};
  std::array<uint16_t, CommandHandlers::kOpcodeCount> fixedBytes_{};  // each row's FixedOperandBytes
  std::array<Slot, kSlotCount> slots_;
  std::array<int, kSlotCount> lru_{};  // slot indices, least recently used first
  int cur_ = -1;
  uint32_t ip_ = 0;
  uint16_t opcode_ = 0;
  uint32_t instStart_ = 0;
  int instSlot_ = -1;      // the slot of the script the current instruction is in
  LineMapShelf lineMaps_;  // the source lines of the loaded scripts, when their maps are there
  // Where WarnHere has spoken: kind, script and instruction offset.
  std::set<std::tuple<std::string, std::string, uint32_t>> warned_;
  uint32_t instEnd_ = 0;
  std::array<Frame, kMaxDepth> frames_;
  int depth_ = 0;
  bool stop_ = false;
  std::atomic<uint64_t> instructionCount_{0};
  bool errorSet_ = false;
  WaitState waitState_ = WaitState::kNone;
  std::array<int, 8> waitParams_{};
};

}  // namespace velka
