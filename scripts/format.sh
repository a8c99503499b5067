#!/usr/bin/env bash
# Applies .clang-format to every C++ source of the tree, or with --check only reports the files
# that differ from it (and fails). Usage: scripts/format.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -- '*.h' '*.cpp')
if [ "${1:-}" = --check ]; then
  if ! clang-format --dry-run -Werror "${files[@]}" 2>/tmp/ostrel-format.$$; then
    grep -o '^[^:]*:[0-9]*:[0-9]*: error' /tmp/ostrel-format.$$ | cut -d: -f1 | sort -u | sed 's/^/not formatted: /' >&2
    rm -f /tmp/ostrel-format.$$
    echo "Run scripts/format.sh to apply .clang-format." >&2
    exit 1
  fi
  rm -f /tmp/ostrel-format.$$
  echo "format: all ${#files[@]} files follow .clang-format"
else
  clang-format -i "${files[@]}"
fi
