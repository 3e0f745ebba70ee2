#!/usr/bin/env bash
# Builds and runs every test:
#   1. the format check;
#   2. the release configuration (GCC, RelWithDebInfo with line tables only,
#      -Werror): the whole ctest suite;
#   3. one clang build with AddressSanitizer and UndefinedBehaviorSanitizer
#      (and fuzzing coverage): every test program again under both
#      sanitizers, then every fuzz target briefly (scripts/fuzz.sh), linked
#      from the same objects;
#   4. the threaded tests (frame-loop hand-over, streaming timer, movie
#      threads) under ThreadSanitizer (clang).
# Each stage prints its time. VELKA_FUZZ_SECONDS sets the fuzzing time per
# target (default 10: a smoke run; scripts/fuzz.sh alone runs longer).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
export VELKA_JOBS=${VELKA_JOBS:-$(nproc)}
jobs=$VELKA_JOBS
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

# Every build here keeps line tables only (-g1): enough for the sanitizers'
# and debuggers' backtraces, and much cheaper to compile than full debug
# information.
build_flags=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
             "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
             "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")

# Runs a stage and prints its wall and CPU time (children included).
stage() {
  local name=$1 TIMEFORMAT
  shift
  echo "== $name"
  TIMEFORMAT="== $name: %0R s wall, %0U s user, %0S s system"
  time "$@"
}

# The sources keep the project's clang-format style.
check_format() { git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror; }
stage "format" check_format

release() {
  cmake -S . -B build/test "${build_flags[@]}" >/dev/null
  cmake --build build/test -j "$jobs"
  ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 300
}
stage "release build and tests" release

# Runs test programs, $jobs at a time, each as one process (under a sanitizer
# that is far cheaper than ctest's process per test); a failing program's
# output is printed and fails the stage.
run_test_programs() {
  printf '%s\n' "$@" | xargs -P "$jobs" -I{} bash -c \
    'log=$(mktemp); if ! "$1" >"$log" 2>&1; then cat "$log"; echo "FAILED: $1"; exit 1; fi; rm -f "$log"' _ {}
}

# A sanitizer's first report fails the test (the build also turns recovery
# off); leaks are reported too.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
sanitized() {
  CC=clang CXX=clang++ cmake -S . -B build/sanitize "${build_flags[@]}" -DVELKA_FUZZ=ON -DVELKA_BENCH=OFF >/dev/null
  cmake --build build/sanitize -j "$jobs"
  local programs
  mapfile -t programs < <(find build/sanitize/tests -maxdepth 1 -type f -perm -u+x -name 'velka_tests_*')
  run_test_programs "${programs[@]}"
}
stage "AddressSanitizer + UndefinedBehaviorSanitizer build and tests" sanitized
unset ASAN_OPTIONS  # the fuzzers set their own (a smaller quarantine)
stage "fuzzing" scripts/fuzz.sh "${VELKA_FUZZ_SECONDS:-10}"

# Only the tests with threads of their own run under TSan.
threaded() {
  CC=clang CXX=clang++ cmake -S . -B build/tsan "${build_flags[@]}" -DVELKA_BENCH=OFF \
    -DVELKA_SANITIZE=thread >/dev/null
  local targets=(velka_tests_shell velka_tests_audio velka_tests_movie)
  cmake --build build/tsan -j "$jobs" --target "${targets[@]}"
  TSAN_OPTIONS="halt_on_error=1" run_test_programs "${targets[@]/#/build/tsan/tests/}"
}
stage "ThreadSanitizer: threaded tests" threaded
echo "all tests passed"
