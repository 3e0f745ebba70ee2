#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each (default 300), as many at once as
# there are cores (VELKA_JOBS), from the clang build with AddressSanitizer and
# UndefinedBehaviorSanitizer (build/sanitize, shared with the sanitizer test
# run of scripts/test.sh).
#
# Each target starts from its checked-in seeds (fuzz/corpus/<target>/, never
# written to) and from what earlier runs kept in build/fuzz-corpus/<target>/,
# where new inputs go; it uses fuzz/dict/<target>.dict when there is one. A
# crashing input is written to build/fuzz-crashes/<target>/ and ends the run
# with an error after the other targets ran. The end prints, per target, the
# coverage and the executions of this run.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     e.g. scripts/fuzz.sh 60 sound_load
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
shift || true
build=${VELKA_SANITIZE_BUILD:-build/sanitize}
jobs=${VELKA_JOBS:-$(nproc)}

if [ $# -gt 0 ]; then
  names=("$@")
else
  names=()
  for src in fuzz/*.cpp; do names+=("$(basename "$src" .cpp)"); done
fi

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELKA_FUZZ=ON -DVELKA_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "$jobs" --target "${names[@]/#/velka_fuzz_}"

# Records may name pictures of up to 1 GiB: a small quarantine keeps the freed
# ones from piling up.
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:quarantine_size_mb=16}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

# One target: its summary line goes to $results/<name>, and on failure the end
# of its log to $results/<name>.failed.
fuzz_one() {
  local name=$1 corpus=build/fuzz-corpus/$1 crashes=build/fuzz-crashes/$1 log status=0
  mkdir -p "$corpus" "$crashes"
  local args=(-max_total_time="$seconds" -rss_limit_mb=4096 -print_final_stats=1
              -artifact_prefix="$crashes/" "$corpus")
  [ -d "fuzz/corpus/$name" ] && args+=("fuzz/corpus/$name")
  [ -f "fuzz/dict/$name.dict" ] && args=(-dict="fuzz/dict/$name.dict" "${args[@]}")
  echo "fuzzing $name for ${seconds}s"
  log=$(mktemp)
  "$build/fuzz/velka_fuzz_$name" "${args[@]}" >"$log" 2>&1 || status=$?
  # The last status line holds the coverage; the final stats the executions.
  local cov execs
  cov=$(grep -Eo 'cov: [0-9]+' "$log" | tail -n 1 | cut -d' ' -f2)
  execs=$(grep -Eo 'stat::number_of_executed_units: [0-9]+' "$log" | cut -d' ' -f2)
  printf '%-22s cov %6s  execs %9s  corpus %5s\n' "$name" "${cov:--}" "${execs:--}" \
    "$(ls "$corpus" | wc -l)" >"$results/$name"
  [ "$status" -eq 0 ] || tail -n 60 "$log" >"$results/$name.failed"
  rm -f "$log"
}

# The targets run $jobs at a time (each fuzzer uses one core).
results=$(mktemp -d)
export -f fuzz_one
export build seconds results
printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I{} bash -c 'fuzz_one "$1"' _ {}

failed=()
for name in "${names[@]}"; do
  if [ -f "$results/$name.failed" ]; then
    failed+=("$name")
    echo "== $name failed:"
    cat "$results/$name.failed"
  fi
done
for name in "${names[@]}"; do cat "$results/$name"; done
rm -rf "$results"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets that failed: ${failed[*]} (inputs in build/fuzz-crashes/)" >&2
  exit 1
fi
