#!/bin/sh
# Long play without growth: each demo game is played headless for MINUTES
# virtual minutes with random input drawn from a fixed seed (clicks anywhere
# but on the title's quit button, the arrow keys that walk the maze, Return,
# Escape, Space, held Control, the wheel and right clicks), while the resident
# memory of the running program is sampled. After a warm-up of WARM virtual
# minutes the memory may grow by at most 2 MB (the peak of the run's last half
# against the peak of the half before it); the run must end by reaching
# its time (no error box, no early end); and the same run made twice must
# show the same frames (a shot each virtual minute, compared byte for byte)
# and print the same messages.
#
#   scripts/soak.sh [-m MINUTES] [-w WARM] [-s SEED] [-o DIR] [velka2|velkasys ...]
#
# Defaults: 30 minutes, a warm-up of 5, seed 1, both programs. -o keeps each
# run's timeline, shots, messages (--text-hook lines too) and memory samples
# ("virtual minutes done, kB") in DIR. The programs
# and demo games are taken from $BUILD (default build/test; build the targets
# velka2 velkasys velka2-demo velkasys-demo first). Exit status 0 when every
# check held, 1 when one failed.
set -eu

minutes=30
warm=5
seed=1
keep=
while getopts m:w:s:o: opt; do
  case $opt in
    m) minutes=$OPTARG ;;
    w) warm=$OPTARG ;;
    s) seed=$OPTARG ;;
    o) keep=$OPTARG ;;
    *) echo "usage: $0 [-m MINUTES] [-w WARM] [-s SEED] [-o DIR] [velka2|velkasys ...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || set -- velka2 velkasys
[ "$warm" -lt "$minutes" ] || { echo "soak: the warm-up must be shorter than the run" >&2; exit 2; }

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/test}
limit_kb=2048

if [ -n "$keep" ]; then
  work=$keep
  rm -rf "$work" && mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/velka-soak.XXXXXX")
  trap 'rm -rf "$work"' EXIT INT TERM
fi

# The random timeline: a Park-Miller generator (exact in awk's doubles, so the
# same seed gives the same file everywhere). One action every 100 to 700 ms,
# now and then a pause of a few seconds for fades, voices and the movie, and
# now and then the velka2 demo's way through its maze from the entrance to the
# shrine (a random walk seldom finds it, and the maze has no other way out),
# so that the run comes back to the title and its load screen again and again.
timeline() {
  awk -v seed="$1" -v end="$2" '
    function rnd(n) { state = (state * 16807) % 2147483647; return state % n }
    # The title quit buttons of both demos lie in this box; a click there
    # would end the game before its time.
    function onquit(x, y) { return x >= 460 && x < 720 && y >= 450 && y < 540 }
    function click(button,   x, y) {
      do { x = rnd(800); y = rnd(600) } while (onquit(x, y))
      printf "%d move %d %d\n%d down %s\n%d up %s\n", t, x, y, t + 20, button, t + 60, button
      t += 60
    }
    BEGIN {
      split("Up Up Up Left Right Down Return Escape Space", keys, " ")
      nroute = split("Up Up Up Right Up Up Up Right Up", route, " ")
      state = seed % 2147483646 + 1
      t = 1000
      while (t < end) {
        r = rnd(100)
        if (r < 50) click("left")
        else if (r < 75) printf "%d key %s\n", t, keys[1 + rnd(9)]
        else if (r < 83) printf "%d wheel %d\n", t, (rnd(2) ? 1 : -1) * (1 + rnd(3))
        else if (r < 88) click("right")
        else if (r < 92) { printf "%d keydown Control\n", t; t += 200 + rnd(1500); printf "%d keyup Control\n", t }
        else if (r < 95) t += 2000 + rnd(4000)
        else if (r < 97) for (i = 1; i <= nroute; i++) { printf "%d key %s\n", t, route[i]; t += 700 }
        else { printf "%d move %d %d\n", t, rnd(800), rnd(600) }
        t += 100 + rnd(600)
      }
    }'
}

# Resident memory of process $1 in kB (empty once it has gone).
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || true; }

# One run of program $1 into folder $2: shots each virtual minute, messages
# to $2/messages, and "virtual-minutes-done rss-kb" samples to $2/rss.
run() {
  prog=$1 out=$2
  mkdir -p "$out/save" "$out/shots"
  set -- --headless --max-ms $((minutes * 60000)) --input "$work/$prog.input" --save-dir "$out/save" --text-hook
  m=1
  while [ $m -le "$minutes" ]; do
    set -- "$@" --shot "$((m * 60000)):$out/shots/$(printf %02d $m).png"
    m=$((m + 1))
  done
  (cd "$build/games/$prog-demo" && exec "$build/$prog" "$@") >"$out/messages" 2>&1 &
  pid=$!
  : >"$out/rss"
  while kb=$(rss_kb $pid) && [ -n "$kb" ]; do
    echo "$(ls "$out/shots" | wc -l) $kb" >>"$out/rss"
    sleep 0.5
  done
  status=0
  wait $pid || status=$?
  echo $status >"$out/status"
}

failed=0
for prog in "$@"; do
  case $prog in velka2 | velkasys) ;; *) echo "soak: unknown program $prog" >&2; exit 2 ;; esac
  [ -x "$build/$prog" ] || { echo "soak: no program at $build/$prog" >&2; exit 2; }
  [ -d "$build/games/$prog-demo" ] || { echo "soak: no demo at $build/games/$prog-demo" >&2; exit 2; }
  timeline "$seed" $((minutes * 60000)) >"$work/$prog.input"
  for n in 1 2; do
    start=$(date +%s)
    run "$prog" "$work/$prog-$n"
    echo "$(($(date +%s) - start))" >"$work/$prog-$n/seconds"
  done

  a=$work/$prog-1 b=$work/$prog-2
  verdict=ok
  note() { echo "  FAILED: $*"; verdict=failed; }
  echo "$prog: $minutes virtual minutes, seed $seed, $(grep -c ' down ' "$work/$prog.input") clicks and" \
    "$(grep -c 'key' "$work/$prog.input") key events; real time $(cat "$a/seconds") s and $(cat "$b/seconds") s"
  for dir in "$a" "$b"; do
    s=$(cat "$dir/status")
    # 3: --max-ms was reached; 2 is an error box, 0 an early end.
    [ "$s" = 3 ] || note "run $(basename "$dir") ended with status $s (3 expected: the time ran out)"
    # Growth: the peak of the run's last half against the peak of the half
    # after the warm-up, so the passing peaks of a scene (the movie) that
    # comes back in both halves cancel and only a rising level counts.
    awk -v warm="$warm" -v end="$minutes" -v limit="$limit_kb" -v name="$(basename "$dir")" '
      $1 < warm { w = $2; next }
      $1 < (warm + end) / 2 { p1 = $2 > p1 ? $2 : p1; next }
      { p2 = $2 > p2 ? $2 : p2; last = $2 }
      END {
        if (!w || !p1 || !p2) { printf "  %s: too few memory samples\n", name; exit 1 }
        printf "  %s: resident %.1f MB at the end of the warm-up, %.1f MB at the end; peak %.1f MB in the first half after it, %.1f MB in the second: growth %+.2f MB (limit 2)\n",
          name, w / 1024, last / 1024, p1 / 1024, p2 / 1024, (p2 - p1) / 1024
        exit p2 - p1 > limit
      }' "$dir/rss" || note "memory grew after the warm-up in $(basename "$dir")"
  done
  shots=$(ls "$a/shots" | wc -l)
  [ "$shots" -eq "$minutes" ] || note "$shots of $minutes frames were written"
  if diff -r -q "$a/shots" "$b/shots" >/dev/null && cmp -s "$a/messages" "$b/messages"; then
    echo "  frames: $shots of each run identical byte for byte; messages identical"
  else
    note "the two runs differ: $(diff -r -q "$a/shots" "$b/shots" | wc -l) frames;" \
      "messages $(cmp -s "$a/messages" "$b/messages" && echo same || echo differ)"
  fi
  echo "  $verdict"
  [ $verdict = ok ] || failed=1
done
exit $failed
