#!/usr/bin/env bash
# Builds and runs every test: the unit and end-to-end tests (ctest), the
# threaded tests under ThreadSanitizer, and each fuzz target briefly under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)

# The sources keep the project's clang-format style.
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 300

# Threaded paths (the frame-loop hand-over, the streaming timer) under TSan.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKA_BENCH=OFF \
  -DVELKA_SANITIZE=thread >/dev/null
tsan_targets=$(cd tests && ls -d shell audio 2>/dev/null | sed 's/^/velka_tests_/')
if [ -n "$tsan_targets" ]; then
  cmake --build build/tsan -j "$jobs" --target $tsan_targets
  for t in $tsan_targets; do
    TSAN_OPTIONS="halt_on_error=1" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
      build/tsan/tests/"$t"
  done
fi

# Fuzz targets: each runs briefly, seeded from its checked-in corpus when it
# has one (new inputs go to a scratch folder, never into the checked-in one).
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELKA_FUZZ=ON -DVELKA_TESTS=OFF -DVELKA_BENCH=OFF >/dev/null
fuzzers=$(ls fuzz/*.cpp 2>/dev/null | xargs -rn1 basename | sed 's/\.cpp$//;s/^/velka_fuzz_/')
if [ -n "$fuzzers" ]; then
  cmake --build build/fuzz -j "$jobs" --target $fuzzers
  for f in $fuzzers; do
    echo "fuzzing $f"
    scratch=$(mktemp -d)
    seeds=fuzz/corpus/${f#velka_fuzz_}
    [ -d "$seeds" ] || seeds=
    # Records may name pictures of up to 1 GiB: a small quarantine keeps the
    # freed ones from piling up.
    ASAN_OPTIONS=quarantine_size_mb=16 \
    build/fuzz/fuzz/"$f" -max_total_time="${VELKA_FUZZ_SECONDS:-20}" -rss_limit_mb=4096 \
      -print_final_stats=0 "$scratch" $seeds 2>&1 | tail -n 2
    rm -rf "$scratch"
  done
fi
echo "all tests passed"
