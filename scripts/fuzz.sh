#!/usr/bin/env bash
# Builds every libFuzzer target with clang, AddressSanitizer and UBSan, and
# runs each for a few seconds from its seeds in fuzz/corpus/<name>; fails
# when a fuzzer finds a crash or a broken check, or when a fuzzer has no
# seeds. Without clang it says so and succeeds.
#   scripts/fuzz.sh [SECONDS]     seconds per fuzzer (default 6)
# New inputs go to build/fuzz/corpus/<name>, crashes to build/fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-6}
build=build/fuzz
jobs=$(nproc)

# deps.sh installs clang-14, whose compiler is clang++-14; a plain clang++
# (Debian's clang package) does as well.
source scripts/first_command.sh
if ! compiler=$(first_command clang++-14 clang++); then
  echo "fuzz.sh: clang++ is not installed; the fuzzers are skipped"
  exit 0
fi

# Each fuzzer is src/**/<name>_fuzzer.cpp and has a seed folder, and each
# seed folder a fuzzer.
declare -A source_of
while IFS= read -r source; do
  source_of[$(basename "$source" .cpp)]=$source
done < <(find src -name '*_fuzzer.cpp' | sort)
status=0
for name in "${!source_of[@]}"; do
  if [[ ! -d fuzz/corpus/$name ]] || [[ -z $(ls -A "fuzz/corpus/$name") ]]; then
    echo "fuzz.sh: $name has no seeds in fuzz/corpus/$name" >&2
    status=1
  fi
done
for dir in fuzz/corpus/*/; do
  name=$(basename "$dir")
  if [[ -z ${source_of[$name]:-} ]]; then
    echo "fuzz.sh: fuzz/corpus/$name belongs to no fuzzer" >&2
    status=1
  fi
done
((status == 0)) || exit 1
mapfile -t names < <(printf '%s\n' "${!source_of[@]}" | sort)

# -O1 with line tables only, as fuzzing builds usually are: quick to build,
# fast enough to run, stack traces with lines; assertions stay on.
started=$SECONDS
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
  -DPEWQ_BUILD_FUZZERS=ON -DPEWQ_SANITIZE=ON -DPEWQ_BUILD_TESTS=OFF -DPEWQ_WERROR=ON >/dev/null
cmake --build "$build" -j"$jobs" --target "${names[@]}"
echo "fuzz.sh: built ${#names[@]} fuzzers in $((SECONDS - started)) s"

mkdir -p "$build/artifacts"
run_one() {
  local name=$1
  local dict=()
  local d
  # A dictionary beside the fuzzer's source is its own.
  for d in "$(dirname "${source_of[$name]}")"/*.dict; do
    [[ -f $d ]] && dict=(-dict="$d")
  done
  mkdir -p "$build/corpus/$name"
  if "$build/bin/$name" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name-" "${dict[@]}" \
    "$build/corpus/$name" "fuzz/corpus/$name" >"$build/$name.log" 2>&1; then
    echo "fuzz.sh: $name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/$name.log" |
      grep -o '[0-9]*$') runs in ${seconds} s, no fault"
  else
    echo "fuzz.sh: $name FAILED; the end of its log ($build/$name.log):" >&2
    tail -n 40 "$build/$name.log" >&2
    return 1
  fi
}

# As many fuzzers at a time as there are cores.
failed=0
running=0
for name in "${names[@]}"; do
  if ((running >= jobs)); then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_one "$name" &
  running=$((running + 1))
done
while ((running > 0)); do
  wait -n || failed=1
  running=$((running - 1))
done
if ((failed)); then
  echo "fuzz.sh: a fuzzer failed (inputs that fail are in $build/artifacts)" >&2
  exit 1
fi
echo "fuzz.sh: ${#names[@]} fuzzers ran ${seconds} s each without a fault"
