#!/usr/bin/env bash
# Builds everything and plays the bundled demo game: in a window when a
# display is there, otherwise headless, writing screenshots to out/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKA_TESTS=OFF >/dev/null
cmake --build build/release
game=build/release/games/velka2-demo
if [ ! -d "$game" ]; then
  echo "the demo game was not built ($game)" >&2
  exit 1
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
  (cd "$game" && exec "$OLDPWD/build/release/velka2")
else
  mkdir -p out/demo
  out=$(pwd)/out/demo
  (cd "$game" && "$OLDPWD/build/release/velka2" --headless --max-ms 60000 \
     --shot 1000:"$out/frame-01000.png" --shot 5000:"$out/frame-05000.png" \
     --shot 20000:"$out/frame-20000.png" --audio-out "$out/demo.wav")
  echo "demo played headless; frames and sound are in out/demo/"
fi
