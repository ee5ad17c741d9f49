#!/usr/bin/env bash
# Runs clang-tidy 14 with the tree's .clang-tidy over the programs' and the
# test-support library's sources in a build's compile database (configured
# with CMAKE_EXPORT_COMPILE_COMMANDS=ON) and fails on any finding. The unit
# tests (*_test.cpp) are left out: they are half the files and, with
# GoogleTest's macros, two thirds of the time.
#   scripts/tidy.sh [BUILD_DIR]       (default build/test)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/test}
if [[ ! -f $build/compile_commands.json ]]; then
  echo "tidy.sh: no $build/compile_commands.json; configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON" >&2
  exit 2
fi
source scripts/first_command.sh
if ! runner=$(first_command run-clang-tidy-14 run-clang-tidy); then
  echo "tidy.sh: run-clang-tidy is not installed (scripts/deps.sh installs clang-tidy-14)" >&2
  exit 2
fi

# The database holds g++'s options; clang does not know all of its warnings.
log=$build/clang-tidy.log
if "$runner" -p "$build" -quiet -j "$(nproc)" -extra-arg=-Wno-unknown-warning-option \
  "^$PWD/(src|tests)/(?!.*_test\.cpp\$)" >"$log" 2>&1; then
  sed -i 's/\x1b\[[0-9;]*m//g' "$log"
  echo "tidy.sh: no findings ($(grep -c '^clang-tidy' "$log" || true) files)"
  exit 0
fi
sed -i 's/\x1b\[[0-9;]*m//g' "$log"
grep -E -A3 '(warning|error): ' "$log" | grep -v '^clang-tidy' >&2 || tail -n 40 "$log" >&2
echo "tidy.sh: clang-tidy found the above (whole output in $log)" >&2
exit 1
