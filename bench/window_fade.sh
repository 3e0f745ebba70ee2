#!/bin/sh
# What a busy frame costs in a real window: velka2 runs a full-screen layer
# fading out and in without end, in an 800 x 600 window under Xvfb, and the
# CPU time the whole program uses per wall-clock second is printed against
# the goal of 5 % of a core at 60 frames a second. The frames put on screen
# are counted too (a small preloaded library counts SDL's present calls), as
# a loaded machine or X server shows fewer: the cost of a frame, and that cost
# at 60 frames a second, are what the goal is checked against.
#
#   bench/window_fade.sh [-s SECONDS] [-r RUNS] [VELKA2 ...]
#
# Each program given (default: build/velka2) is measured RUNS
# times (default 3), the programs taking turns so that they share the same
# machine load. The toolkit that assembles the scenario is $VELKA (default:
# build/velka). Needs xvfb-run (Debian: apt-get install xvfb).
# Environment variables such as SDL_RENDER_DRIVER pass through to the game.
set -eu

seconds=8
runs=3
while getopts s:r: opt; do
  case $opt in
    s) seconds=$OPTARG ;;
    r) runs=$OPTARG ;;
    *) echo "usage: $0 [-s SECONDS] [-r RUNS] [VELKA2 ...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || set -- "$root/build/velka2"
velka=${VELKA:-$root/build/velka}

if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
  echo "window_fade: Xvfb is not installed (xvfb-run and Xvfb are needed; Debian: apt-get install xvfb)." >&2
  echo "window_fade: nothing was measured." >&2
  exit 77
fi
for exe in "$@"; do
  [ -x "$exe" ] || { echo "window_fade: no program at $exe (build velka2 first)" >&2; exit 2; }
done
[ -x "$velka" ] || { echo "window_fade: no toolkit at $velka (build the velka target or set VELKA)" >&2; exit 2; }

game=$(mktemp -d "${TMPDIR:-/tmp}/velka-window-fade.XXXXXX")
trap 'rm -rf "$game"' EXIT INT TERM
mkdir -p "$game/SNR" "$game/DATA"
echo Alba >"$game/DATA/NAMELIST.TXT"
echo Lamp >"$game/DATA/ITEMLIST.TXT"
cat >"$game/START.src" <<'SRC'
; A full-screen layer fading out and in for ever: every frame is composed and shown.
  layer.count 1
  layer.create 0, 800, 600
  layer.bgcolor 0, 255, 200, 100, 50
  layer.clear 0
  layer.visible 0, 1
again:
  layer.fadeto 0, 2000, 0, 200, 100, 50
  startall
  waitall
  layer.fadeto 0, 2000, 255, 200, 100, 50
  startall
  waitall
  jump again
SRC
"$velka" asm "$game/START.src" -o "$game/SNR/START.SNR"

# Counts the frames the game puts on screen, into the file $VELKA_BENCH_FRAMES.
cat >"$game/count.c" <<'SRC'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
static void Shown(void) {
  static int fd = -2;
  static long frames;
  char line[32];
  if (fd == -2) {
    const char* path = getenv("VELKA_BENCH_FRAMES");
    fd = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
  }
  if (fd >= 0) (void)!pwrite(fd, line, (size_t)snprintf(line, sizeof line, "%20ld\n", ++frames), 0);
}
int SDL_UpdateWindowSurface(void* window) {
  static int (*next)(void*);
  if (!next) next = (int (*)(void*))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
  Shown();
  return next(window);
}
void SDL_RenderPresent(void* renderer) {
  static void (*next)(void*);
  if (!next) next = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
  Shown();
  next(renderer);
}
SRC
cc -shared -fPIC -O2 -o "$game/count.so" "$game/count.c" -ldl ||
  { echo "window_fade: cannot build the frame counter (a C compiler is needed)" >&2; exit 2; }

# One measurement inside its own X server: starts the game, lets it settle for
# two seconds, then prints its CPU seconds per wall second over `seconds`.
cat >"$game/measure.sh" <<'SRC'
#!/bin/sh
set -eu
exe=$1 seconds=$2
case $exe in /*) ;; *) exe=$PWD/$exe ;; esac
cd "$(dirname "$0")"
rm -f frames
SDL_AUDIODRIVER=dummy VELKA_BENCH_FRAMES=$PWD/frames LD_PRELOAD=$PWD/count.so "$exe" >game.log 2>&1 &
pid=$!
cpu() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
frames() { cat frames 2>/dev/null || echo 0; }
sleep 2
kill -0 "$pid" 2>/dev/null || { echo "the game ended early:" >&2; cat game.log >&2; exit 1; }
c0=$(cpu) f0=$(frames) t0=$(date +%s.%N)
sleep "$seconds"
c1=$(cpu) f1=$(frames) t1=$(date +%s.%N)
kill "$pid"
wait "$pid" 2>/dev/null || true
# CPU seconds per wall second, and frames shown per wall second.
awk -v c="$((c1 - c0))" -v f="$((f1 - f0))" -v hz="$(getconf CLK_TCK)" -v t0="$t0" -v t1="$t1" \
  'BEGIN { printf "%.4f %.1f\n", c / hz / (t1 - t0), f / (t1 - t0) }'
SRC
chmod +x "$game/measure.sh"

echo "busy full-screen fade in an 800x600 window under Xvfb, ${seconds} s a run; goal at most 5.0 % of a core"
run=1
while [ "$run" -le "$runs" ]; do
  for exe in "$@"; do
    result=$(xvfb-run -a -s "-screen 0 1280x1024x24" "$game/measure.sh" "$exe" "$seconds")
    echo "$result" | awk -v exe="$exe" -v run="$run" '{
      p = $1 * 100; fps = $2; ms = (fps > 0) ? $1 * 1000 / fps : 0; at60 = ms * 60 / 10
      verdict = (fps > 0 && at60 <= 5.0) ? "met" : "NOT met"
      printf "run %d  %-34s %5.1f %% of a core at %5.1f frames/s = %5.2f ms a frame -> %5.1f %% at 60 frames/s (goal 5.0 %%): %s\n",
        run, exe, p, fps, ms, at60, verdict }'
  done
  run=$((run + 1))
done
