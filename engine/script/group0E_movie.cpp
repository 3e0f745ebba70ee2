// Command group 0x0E: a movie played into a layer while the script waits.
#include "engine/engine.h"
#include "engine/script/command_table.h"
#include "engine/script/script.h"

namespace velka {
namespace {

// 0E00 value layer, file name (".MPG"), values x, y, width, height, value a, value b.
bool Movie(Engine& e, CScript& s) {
  int32_t layer = s.ReadValue();
  std::string name = s.ReadFileName();
  int32_t x = s.ReadValue();
  int32_t y = s.ReadValue();
  int32_t w = s.ReadValue();
  int32_t h = s.ReadValue();
  int32_t a = s.ReadValue();
  int32_t b = s.ReadValue();
  if (s.stop()) return true;
  // A movie that cannot be skipped never loops.
  const bool skippable = b != 0;
  const bool loop = a != 0 && skippable;
  if (e.movie.Open(layer, Rect{x, y, x + w, y + h}, e.baseDir, name) < 0) return s.CommandErrorHere(0);
  if (e.movie.Play(loop, skippable) < 0) return s.CommandErrorHere(1);
  if (e.movie.Playing()) s.SetWaitState(WaitState::kMovie);
  return true;
}

}  // namespace

std::span<const CommandInfo> Group0ECommands() {
  // clang-format off
  static constexpr CommandInfo kRows[] = {
      {0x0E00, "movie", "vfvvvvvv", ".MPG", kInVelka2, Movie,
       "layer, file, x, y, width, height, loop, skip", "Play a movie (a file in the game folder) into a layer and wait for its end (loop needs skip nonzero too).",
       "0x010E0000 the movie cannot be opened; 0x010E0001 it cannot be started"},
  };
  // clang-format on
  return kRows;
}

}  // namespace velka
