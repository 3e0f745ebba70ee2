// Command group 0x0D (Velka2): the GAN animation player. Load, play on a
// layer, control (unload, stop, finish at the next jump), read whether it
// plays, pause, and hold the scenario until the animation ends.
#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "engine/script/command_table.h"
#include "engine/script/script.h"

namespace velka {
namespace {

// 0D00 file name (".GAN"); the loader shows its own message on failure.
bool AnimLoad(Engine& e, CScript& s) {
  std::string name = s.ReadFileName();
  if (s.stop()) return true;
  if (!e.animation.Load(name)) return s.CommandErrorHere(0);
  return true;
}

// 0D01 value layer.
bool AnimPlay(Engine& e, CScript& s) {
  int32_t layer = s.ReadValue();
  if (s.stop()) return true;
  if (!e.animation.loaded) return s.CommandErrorHere(0);
  const int32_t shownOn = layer != -1 ? layer : e.animation.window;  // -1 keeps the layer
  if (e.windows.GetWindow(shownOn) == nullptr)
    s.WarnHere("no layer", "layer " + std::to_string(shownOn) + " does not exist: the animation runs unseen");
  if (const int32_t i = e.animation.FirstShowWithoutFrame(); i >= 0)
    s.WarnHere("no frame", e.animation.name + " command " + std::to_string(i) + " shows entry " +
                               std::to_string(e.animation.CommandAt(i).arg) +
                               ", which has no frame: that show is black or skipped");
  e.animation.Play(layer);
  return true;
}

// 0D02 value code: 0 unload, 1 stop, 2 finish at the next jump.
bool AnimControl(Engine& e, CScript& s) {
  int32_t code = s.ReadValue();
  if (s.stop()) return true;
  e.animation.Control(code);
  return true;
}

// 0D03 value variable: 1 while the animation plays, else 0.
bool AnimPlaying(Engine& e, CScript& s) {
  int32_t var = s.ReadValue();
  if (s.stop()) return true;
  s.ints.Set(var, e.animation.IsPlaying() ? 1 : 0);
  return true;
}

// 0D04 value pause, value reset time.
bool AnimPause(Engine& e, CScript& s) {
  int32_t pause = s.ReadValue();
  int32_t reset = s.ReadValue();
  if (s.stop()) return true;
  e.animation.Pause(pause != 0, reset != 0);
  return true;
}

// 0D05 —: the frame loop runs no further command while the animation plays.
bool AnimWait(Engine& e, CScript&) {
  e.animation.scriptWait = true;
  return true;
}

// clang-format off
constexpr CommandInfo kRows[] = {
  {0x0D00, "anim.load", "f", ".GAN", kInVelka2, AnimLoad,
   "file", "Load a GAN animation.",
   "0x010D0000 the animation cannot be loaded"},
  {0x0D01, "anim.play", "v", "", kInVelka2, AnimPlay,
   "layer", "Play the loaded animation into a layer.",
   "0x010D0100 no animation is loaded"},
  {0x0D02, "anim.control", "v", "", kInVelka2, AnimControl,
   "code", "Unload (0), stop (1) or end at the next jump (2) the animation.",
   ""},
  {0x0D03, "anim.playing", "v", "", kInVelka2, AnimPlaying,
   "variable", "Set a variable to 1 while the animation plays, else 0.",
   ""},
  {0x0D04, "anim.pause", "vv", "", kInVelka2, AnimPause,
   "pause, resettime", "Pause or resume the animation.",
   ""},
  {0x0D05, "anim.wait", "", "", kInVelka2, AnimWait,
   "", "Run no further command until the animation ends.",
   ""},
};
// clang-format on

}  // namespace

std::span<const CommandInfo> Group0DCommands() { return kRows; }

}  // namespace velka
