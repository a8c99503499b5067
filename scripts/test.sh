#!/usr/bin/env bash
# Installs what is missing, checks that .clang-format is applied, builds and runs every test:
#   1. each fuzz target for a short fixed time (scripts/fuzz.sh);
#   2. the unit and integration tests built with AddressSanitizer and UBSan (build-sanitize, the
#      clang tree the fuzz targets of step 1 come from);
#   3. the tests where threads meet (CTest label "threads") built with ThreadSanitizer (build-tsan);
#   4. the same tests as step 2 in the release build (build), whose CTest summary closes the output.
# Options: --quick runs only step 4; --sanitize only step 2; --tsan only step 3.
# OSTREL_SKIP_FUZZ=1 leaves out step 1.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=all
for arg in "$@"; do
  case "$arg" in
    --quick) mode=release ;;
    --sanitize) mode=sanitize ;;
    --tsan) mode=tsan ;;
    *) echo "usage: $0 [--quick|--sanitize|--tsan]" >&2; exit 2 ;;
  esac
done

bash scripts/setup.sh
# The tree keeps .clang-format applied: a file that drifts fails at once, before any build.
bash scripts/format.sh --check
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
browser_jobs=$(((jobs + 1) / 2))
# Tests that drive real browsers (CTest label "browser") depend on a machine that is not starved:
# such a test that fails is run once more before it counts as failed (a real fault fails both
# times). Every other test counts on its first run. Both runs happen even when the first fails.
run_ctest() { # build tree, then ctest options
  local tree=$1 status=0
  shift
  ctest --test-dir "$tree" -j "$jobs" -LE browser "$@" || status=1
  # Each browser test starts its own Chromium: half as many at once keep them from starving each other.
  ctest --test-dir "$tree" -j "$browser_jobs" -L browser --repeat until-pass:2 "$@" || status=$((status | 2))
  [ $((status & 1)) = 0 ] || echo "Tests without the browser label failed in $tree (first summary above)" >&2
  return $status
}

if [ "$mode" = all ] && [ "${OSTREL_SKIP_FUZZ:-0}" != 1 ]; then
  bash scripts/fuzz.sh
fi

if [ "$mode" = all ] || [ "$mode" = sanitize ]; then
  bash scripts/build.sh sanitize
  # Leaks are checked only in the core test programs, whose CTest environment turns detect_leaks
  # back on (tests/CMakeLists.txt): Qt keeps process-lifetime allocations.
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_ctest build-sanitize --output-on-failure --timeout 600
fi

if [ "$mode" = all ] || [ "$mode" = tsan ]; then
  bash scripts/build.sh tsan
  # Only the tests where threads meet, labelled "threads" (tests/CMakeLists.txt): results listener
  # and protocol, workers, their controller, queue, pool and session loops, the thread item, the
  # document's load test, the runner's driver, the desktop program's hand-over of raw fetches
  # between its worker and the document's thread and the shared browser's multiplexer. A program
  # that was not built stands in CTest's list as <program>_NOT_BUILT, without the label: the
  # selection would drop its tests unseen, so it fails the step (the tree holds no other programs).
  not_built=$(ctest --test-dir build-tsan -N 2>/dev/null | sed -n 's/^ *Test *#[0-9]*: \(.*_NOT_BUILT\)$/\1/p' | sort -u)
  if [ -n "$not_built" ]; then
    echo "ThreadSanitizer step: test programs not built:" $not_built >&2
    exit 1
  fi
  # The first race ends the test (no second try: a race that shows once is a race); suppressions
  # cover third-party internals only.
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp" \
    ctest --test-dir build-tsan -j "$jobs" --output-on-failure --timeout 300 -L threads --no-tests=error
fi

if [ "$mode" = all ] || [ "$mode" = release ]; then
  bash scripts/build.sh release
  run_ctest build --output-on-failure --timeout 300
fi
