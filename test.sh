#!/usr/bin/env bash
# Builds with warnings as errors and runs every test twice: a normal build,
# then one with AddressSanitizer and UndefinedBehaviorSanitizer. Between
# them clang-tidy checks the normal build's sources; last, every fuzzer runs
# for a few seconds on its seeds (when clang is installed). Each step says
# how long it took.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh

jobs=$(nproc)
run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DPEWQ_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs")
}

step() {
  local name=$1; shift
  local started=$SECONDS
  echo "== $name =="
  "$@"
  echo "== $name: $((SECONDS - started)) s =="
}

step "format check" scripts/format.sh --check
step "normal build" run_suite build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
step "clang-tidy" scripts/tidy.sh build/test
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  step "sanitizer build" run_suite build/asan -DCMAKE_BUILD_TYPE=Debug -DPEWQ_SANITIZE=ON
step "fuzzers" scripts/fuzz.sh
