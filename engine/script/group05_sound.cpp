// Command group 0x05: sound-effect channels and the voice.

#include <string>

#include "engine/core/profile.h"
#include "engine/engine.h"
#include "engine/script/command_table.h"
#include "engine/script/script.h"

namespace velka {

namespace {

// 0500 u16 n
bool SeCount(Engine& e, CScript& s) {
  const uint16_t n = s.ReadU16();
  if (s.stop()) return true;
  if (const int r = e.sounds.SetCount(n)) return s.CommandErrorHere(static_cast<uint32_t>(r));
  return true;
}

// 0501 value channel, file name (".WAV")
bool SeLoad(Engine& e, CScript& s) {
  const int32_t ch = s.ReadValue();
  const std::string name = s.ReadFileName();
  if (s.stop()) return true;
  if (const int r = e.sounds.Load(ch, name)) return s.CommandErrorHere(static_cast<uint32_t>(r));
  return true;
}

// 0502 value channel
bool SeUnload(Engine& e, CScript& s) {
  const int32_t ch = s.ReadValue();
  if (s.stop()) return true;
  if (e.sounds.Unload(ch) != 0) return s.CommandErrorHere(0);
  return true;
}

// 0503 value channel, value loop
bool SePlay(Engine& e, CScript& s) {
  const int32_t ch = s.ReadValue();
  const int32_t loop = s.ReadValue();
  if (s.stop()) return true;
  if (!e.sounds.IsLoaded(ch))
    s.WarnHere("no sound", "effect channel " + std::to_string(ch) +
                               (ch < 0 || ch >= e.sounds.Count() ? " is outside the se.count channels"
                                                                 : " holds no sound (se.load first)") +
                               ": nothing plays");
  e.sounds.Play(ch, loop != 0);
  return true;
}

// 0504 value channel, value immediate
bool SeStop(Engine& e, CScript& s) {
  const int32_t ch = s.ReadValue();
  const int32_t immediate = s.ReadValue();
  if (s.stop()) return true;
  e.sounds.Stop(ch, immediate != 0);
  return true;
}

// 0505 value channel: let the channel finish its pass and wait for it.
bool SeWait(Engine& e, CScript& s) {
  const int32_t ch = s.ReadValue();
  if (s.stop()) return true;
  e.sounds.Stop(ch, false);
  s.SetWait(WaitState::kSoundEffect, ch, 0, 0);
  return true;
}

// 050B value channel, file name (".WAV"), value loop
bool SeLoadPlay(Engine& e, CScript& s) {
  const int32_t ch = s.ReadValue();
  const std::string name = s.ReadFileName();
  const int32_t loop = s.ReadValue();
  if (s.stop()) return true;
  if (const int r = e.sounds.Load(ch, name)) return s.CommandErrorHere(static_cast<uint32_t>(r));
  e.sounds.Play(ch, loop != 0);
  return true;
}

// Plays a voice once; a nonzero open result is the command's error.
bool StartVoice(Engine& e, CScript& s, const std::string& name) {
  const int r = e.voice.PlayVoice(name);
  if (r != 0) return s.CommandErrorHere(static_cast<uint32_t>(r));
  e.voice.Play(false);
  return true;
}

// 0506 file name (".OGG")
bool VoicePlay(Engine& e, CScript& s) {
  const std::string name = s.ReadFileName();
  if (s.stop()) return true;
  return StartVoice(e, s, name);
}

// 0509 value string-variable index: the voice named by the string variable,
// taken as it is (no extension added); an empty name does nothing.
bool VoicePlayVar(Engine& e, CScript& s) {
  const int32_t index = s.ReadValue();
  if (s.stop()) return true;
  const std::string name = s.strs.Get(index);
  if (name.empty()) return true;
  return StartVoice(e, s, name);
}

// 0507 —
bool VoiceStop(Engine& e, CScript&) {
  e.voice.Stop(true);
  e.voice.Unload();
  return true;
}

// 0508 —: wait while the voice plays.
bool VoiceWait(Engine&, CScript& s) {
  s.SetWait(WaitState::kVoice, 0, 0, 0);
  return true;
}

// 050A value variable, value string-variable index: the speaker letter of a
// voice name, 0 to 25, or -1 when the name does not start with a letter.
bool VoiceLetter(Engine&, CScript& s) {
  const int32_t var = s.ReadValue();
  const int32_t index = s.ReadValue();
  if (s.stop()) return true;
  const std::string& name = s.strs.Get(index);
  int32_t letter = -1;
  if (!name.empty()) {
    const unsigned char c = static_cast<unsigned char>(name[0]);
    if (c >= 'A' && c <= 'Z') letter = c - 'A';
    if (c >= 'a' && c <= 'z') letter = c - 'a';
  }
  s.ints.Set(var, letter);
  return true;
}

}  // namespace

std::span<const CommandInfo> Group05Commands() {
  // clang-format off
  static constexpr CommandInfo kRows[] = {
      // opcode mnemonic operands ext programs handler, then names meaning errors
      {0x0500, "se.count", "w", "", kInBoth, SeCount,
       "count", "Size the sound-effect channel table.",
       "0x01050000|r the table cannot be sized"},
      {0x0501, "se.load", "vf", ".WAV", kInBoth, SeLoad,
       "channel, file", "Load a WAV sound into a channel.",
       "0x01050100|r the sound cannot be loaded (r 17: channel outside the table)"},
      {0x0502, "se.unload", "v", "", kInBoth, SeUnload,
       "channel", "Free a channel's sound.",
       "0x01050200 channel outside the table"},
      {0x0503, "se.play", "vv", "", kInBoth, SePlay,
       "channel, loop", "Play a channel once (0) or looping.",
       ""},
      {0x0504, "se.stop", "vv", "", kInBoth, SeStop,
       "channel, now", "Stop a channel at once (nonzero) or at the end of its current pass.",
       ""},
      {0x0505, "se.wait", "v", "", kInBoth, SeWait,
       "channel", "Let a channel end its pass and wait until it has.",
       ""},
      {0x0506, "voice.play", "f", ".OGG", kInBoth, VoicePlay,
       "file", "Play a voice once.",
       "0x01050600|r the voice cannot be opened"},
      {0x0507, "voice.stop", "", "", kInBoth, VoiceStop,
       "", "Stop and unload the voice.",
       ""},
      {0x0508, "voice.wait", "", "", kInBoth, VoiceWait,
       "", "Wait while the voice plays (Return or a left click cuts it short).",
       ""},
      {0x0509, "voice.playvar", "v", "", kInBoth, VoicePlayVar,
       "string", "Play the voice named by a string variable (no extension added).",
       "0x01050900|r the voice cannot be opened"},
      {0x050A, "voice.letter", "vv", "", kInVelka2, VoiceLetter,
       "variable, string", "Set a variable to the letter (0 = A) that starts the voice name in a string variable, or -1.",
       ""},
      {0x050B, "se.loadplay", "vfv", ".WAV", kInVelka2, SeLoadPlay,
       "channel, file, loop", "Load a WAV sound into a channel and play it.",
       "0x01050B00|r the sound cannot be loaded"},
  };
  // clang-format on
  return kRows;
}

}  // namespace velka
