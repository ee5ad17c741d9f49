#!/usr/bin/env bash
# Formats the C++ sources with clang-format 14 and the tree's .clang-format,
# or with --check lists the files that differ from it and fails.
#   scripts/format.sh [--check] [FILE...]     (no files: every tracked *.cpp and *.h)
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
if [[ ${1:-} == --check ]]; then
  check=1
  shift
fi

source scripts/first_command.sh
if ! formatter=$(first_command clang-format-14 clang-format); then
  echo "format.sh: clang-format is not installed (scripts/deps.sh installs it)" >&2
  exit 2
fi

if (($#)); then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi

if ((!check)); then
  # Twice: clang-format 14 lays out a trailing comment in a braced list
  # differently on its second pass, and the check compares with that.
  "$formatter" -i --style=file "${files[@]}"
  "$formatter" -i --style=file "${files[@]}"
  exit 0
fi

# One run over every file; each line clang-format objects to is reported as
# "file:line:col: error: ...", so the files are the distinct prefixes.
mapfile -t unformatted < <("$formatter" --style=file --dry-run "${files[@]}" 2>&1 |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: \(warning\|error\): code should be clang-formatted.*/\1/p' | sort -u)
if ((${#unformatted[@]})); then
  echo "format.sh: ${#unformatted[@]} file(s) differ from .clang-format (run scripts/format.sh):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "format.sh: ${#files[@]} files formatted as .clang-format says"
