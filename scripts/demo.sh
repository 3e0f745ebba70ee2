#!/usr/bin/env bash
# Builds everything and plays the bundled demo game: in a window when a
# display is there, otherwise headless with a recorded playthrough
# (games/play-velka2.txt), writing screenshots and the sound to out/demo/.
# The game's saves (slots, settings, the finished-game flag) are kept in
# out/demo/saves/, outside the build.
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
mkdir -p out/demo
out=$(pwd)/out/demo
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
  (cd "$game" && exec "$OLDPWD/build/release/velka2" --save-dir "$out/saves")
else
  shots=()
  for ms in 1000 11500 16500 19500 25900 27500 33000 37000 43500; do
    shots+=(--shot "$ms:$out/frame-$ms.png")
  done
  play=$(pwd)/games/play-velka2.txt
  (cd "$game" && "$OLDPWD/build/release/velka2" --headless --max-ms 60000 --input "$play" \
     "${shots[@]}" --audio-out "$out/demo.wav" --text-hook --save-dir "$out/saves")
  echo "demo played headless; frames and sound are in out/demo/"
fi
