// Command group 0x06: music.
#include <algorithm>
#include <string>

#include "engine/core/profile.h"
#include "engine/engine.h"
#include "engine/script/command_table.h"
#include "engine/script/script.h"

namespace velka {

namespace {

// 0600 file name (".OGG"), value loop: plays even after a failed open (which
// then does nothing), and reports the open's result.
bool MusicPlay(Engine& e, CScript& s) {
  const std::string name = s.ReadFileName();
  const int32_t loop = s.ReadValue();
  if (s.stop()) return true;
  const int r = e.music.OpenMusic(name);
  e.music.Play(loop != 0);
  if (r != 0) return s.CommandErrorHere(static_cast<uint32_t>(r));
  return true;
}

// 0601 —
bool MusicStop(Engine& e, CScript&) {
  e.music.Stop(true);
  e.music.Unload();
  return true;
}

// 0602 value duration: prepares a fade to silence, scaled by the animation
// time scale; the next 0009 starts it.
bool MusicFadeOut(Engine& e, CScript& s) {
  const int32_t duration = s.ReadValue();
  if (s.stop()) return true;
  const int64_t ms = int64_t{duration} * s.animationTimeScale / 1000;
  e.music.ArmFadeOut(static_cast<uint32_t>(std::clamp<int64_t>(ms, 0, UINT32_MAX)));
  return true;
}

}  // namespace

std::span<const CommandInfo> Group06Commands() {
  // clang-format off
  static constexpr CommandInfo kRows[] = {
      // opcode mnemonic operands ext programs handler, then names meaning errors
      {0x0600, "music.play", "fv", ".OGG", kInBoth, MusicPlay,
       "file, loop", "Open a music track and play it once (0) or looping.",
       "0x01060000|r the music cannot be opened"},
      {0x0601, "music.stop", "", "", kInBoth, MusicStop,
       "", "Stop and unload the music.",
       ""},
      {0x0602, "music.fadeout", "v", "", kInBoth, MusicFadeOut,
       "duration", "Prepare a fade-out of the music (startall starts it, waitall waits for it).",
       ""},
  };
  // clang-format on
  return kRows;
}

}  // namespace velka
