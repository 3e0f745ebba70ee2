#pragma once
// Builds a game folder from scripts with the tutorial's build script and
// plays it headless with a timeline of clicks, as the docs tell a reader to.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/headless.h"

namespace velka::test {

// The tutorial's folder in the source tree.
inline std::filesystem::path TutorialDir() {
  return std::filesystem::path(VELKA_SOURCE_DIR) / "docs" / "first-game";
}

// Runs docs/first-game/build.sh for `scripts` (a step name or a folder of
// .vsc files) into `game`; returns what it printed when it failed, or "".
inline std::string BuildGame(const std::string& scripts, const std::filesystem::path& game) {
  RunResult r = RunProgram("/usr/bin/env", game,
                           {"VELKA=" + ProgramPath("velka").string(), "sh",
                            (TutorialDir() / "build.sh").string(), scripts, game.string()});
  return r.exitCode == 0 ? "" : "build failed: " + r.out + r.err;
}

// An input timeline of left clicks.
class Clicks {
 public:
  Clicks& At(int ms, int x, int y) {
    lines_ << ms - 100 << " move " << x << ' ' << y << '\n'
           << ms << " down left\n"
           << ms + 60 << " up left\n";
    return *this;
  }
  std::string Write(const std::filesystem::path& game) const {
    std::string path = (game / "input.txt").string();
    std::ofstream(path) << lines_.str();
    return path;
  }

 private:
  std::ostringstream lines_;
};

}  // namespace velka::test
