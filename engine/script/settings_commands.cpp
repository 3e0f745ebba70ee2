// The system settings and commands 0409 / 040A.
#include "engine/script/settings_commands.h"

#include <algorithm>

#include "engine/core/profile.h"
#include "engine/engine.h"
#include "engine/script/command_table.h"
#include "engine/script/script.h"

namespace velka {

namespace {

// Ids 11 to 36 hold the letter voice switches: id 11 is letterEnabled[0] and id 36 is
// letterEnabled[25], so id 13 reads index 2.
constexpr int kFirstLetter = 11;
constexpr int kLastLetter = kFirstLetter + 25;

// Clamping happens before the narrowing cast, so 300 becomes 255 and -5 becomes 0 instead of
// wrapping (300 cast alone would give 44).
uint8_t VolumeLevel(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

// Each id reads the engine's live state at call time; negative and unknown ids give 0.
int32_t GetSystemSetting(Engine& e, int id) {
  switch (id) {
    case 0:
      return e.script.animationTimeScale;
    case 1:
      return e.messageSettings.skipReadOnly;
    case 2:
      return e.messageSettings.skipThroughChoices ? 1 : 0;
    case 3:
      return e.messageSettings.autoSpeed;
    case 4:
      return e.messageSettings.typingDelay;
    case 5:
      return e.music.IsMuted() ? 1 : 0;
    case 6:
      return e.music.GetVolume();
    case 7:
      return e.sounds.IsMuted() ? 1 : 0;
    case 8:
      return e.sounds.GetVolume();
    case 9:
      return e.voice.IsMuted() ? 1 : 0;
    case 10:
      return e.voice.GetVolume();
    case kWordWrap:
      return e.messageSettings.wordWrap;
    default:
      // The range check keeps the index within 0 to 25; word wrap (37) sits just past the last
      // letter and is matched by its own case above.
      if (id >= kFirstLetter && id <= kLastLetter)
        return e.voice.letterEnabled[static_cast<size_t>(id - kFirstLetter)] ? 1 : 0;
      return 0;
  }
}

void SetSystemSetting(Engine& e, int id, int32_t v) {
  switch (id) {
    case 0:
      e.script.animationTimeScale = v;
      break;
    case 1:
      e.messageSettings.skipReadOnly = v;
      break;
    case 2:
      e.messageSettings.skipThroughChoices = v != 0;
      break;
    case 3:
      e.messageSettings.autoSpeed = v;
      break;
    case 4:
      e.messageSettings.typingDelay = v;
      break;
    case 5:
      e.music.SetMute(v != 0);
      break;
    case 6:
      // Mutes take any nonzero value as true, while volumes are clamped to a byte.
      e.music.SetVolume(VolumeLevel(v));
      break;
    case 7:
      e.sounds.SetMute(v != 0);
      break;
    case 8:
      e.sounds.SetVolume(VolumeLevel(v));
      break;
    case 9:
      e.voice.SetMute(v != 0);
      break;
    case 10:
      e.voice.SetVolume(VolumeLevel(v));
      break;
    case kWordWrap:
      e.messageSettings.wordWrap = v != 0;
      break;
    default:
      if (id >= kFirstLetter && id <= kLastLetter)
        e.voice.letterEnabled[static_cast<size_t>(id - kFirstLetter)] = v != 0;
      break;
  }
}

// Ids without a case, such as the three mutes and word wrap, default to 0 (off); every letter
// switch defaults to on.
int32_t DefaultSystemSetting(int id) {
  switch (id) {
    case 0:
      return 1000;
    case 1:
      return 1;
    case 2:
      return 0;
    case 3:
      return 500;
    case 4:
      return 500;
    case 6:
    case 8:
    case 10:
      return 128;
    default:
      return id >= kFirstLetter && id <= kLastLetter ? 1 : 0;
  }
}

namespace {

// 0409 value variable, value id: variable = setting id.
bool GetSetting(Engine& e, CScript& s) {
  // The target index is itself a value operand, so it can be immediate or taken from another
  // integer variable.
  const int32_t var = s.ReadValue();
  const int32_t id = s.ReadValue();
  // Checked after both reads: a truncated instruction sets stop, and then no variable is written.
  if (s.stop()) return true;
  s.ints.Set(var, GetSystemSetting(e, id));
  return true;
}

// 040A value v, value id: setting id = v.
bool SetSetting(Engine& e, CScript& s) {
  // The value comes first here, the reverse of 0409's order.
  const int32_t v = s.ReadValue();
  const int32_t id = s.ReadValue();
  if (s.stop()) return true;
  SetSystemSetting(e, id, v);
  return true;
}

}  // namespace

// Both handlers return true even on error, so execution moves on to the next instruction and stop
// is left to end the scenario.
std::span<const CommandInfo> SettingsCommands() {
  // clang-format off
  static constexpr CommandInfo kRows[] = {
      // opcode mnemonic operands ext programs handler, then names meaning errors
      {0x0409, "getsetting", "vv", "", kInBoth, GetSetting,
       "variable, setting", "Read a system setting (speeds, mutes, volumes, voice switches) into a variable.",
       ""},
      {0x040A, "setsetting", "vv", "", kInBoth, SetSetting,
       "value, setting", "Change a system setting.",
       ""},
  };
  // clang-format on
  return kRows;
}

}  // namespace velka
