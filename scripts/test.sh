#!/usr/bin/env bash
# Installs what is missing, checks that .clang-format is applied, builds and runs every test once in
# at least one build:
#   1. each fuzz target for a short fixed time, side by side (scripts/fuzz.sh);
#   2. every test but those driving a real browser (CTest label "browser") built with AddressSanitizer
#      and UBSan (build-sanitize, the clang tree the fuzz targets of step 1 come from);
#   3. the tests where threads meet (CTest label "threads") built with ThreadSanitizer (build-tsan);
#   4. in the release build (build), what the sanitizer build does not show: the tests driving a real
#      browser (label "browser"; they need a machine that is not starved, and the optimised programs
#      are the ones delivered) and the tests starting the programs themselves (label "e2e", which
#      step 2 runs too). Its build holds only the programs running them and the benchmarks. Before
#      its tests, scripts/uncalled.py lists the product functions that nothing calls (both trees).
# Options: --quick builds the whole release tree and runs every test there; --sanitize runs only
# step 2; --tsan only step 3. OSTREL_SKIP_FUZZ=1 leaves out step 1.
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
[ "$browser_jobs" -ge 2 ] || browser_jobs=2
# Tests that drive real browsers (CTest label "browser") depend on a machine that is not starved:
# such a test that fails is run once more before it counts as failed (a real fault fails both
# times). Every other test counts on its first run. Both runs happen even when the first fails.
run_ctest() { # build tree, ctest selection of the tests without the browser label, then ctest options
  local tree=$1 others=$2 status=0
  shift 2
  ctest --test-dir "$tree" -j "$jobs" $others "$@" || status=1
  # Each browser test starts its own Chromium: half as many at once keep them from starving each other,
  # but never fewer than two: they spend most of their time waiting on pages and the view's timer.
  ctest --test-dir "$tree" -j "$browser_jobs" -L browser --repeat until-pass:2 "$@" || status=$((status | 2))
  [ $((status & 1)) = 0 ] || echo "Tests without the browser label failed in $tree (first summary above)" >&2
  return $status
}
# A test program that was not built stands in CTest's list as <program>_NOT_BUILT, without labels:
# a selection by label would drop its tests unseen, so one the step needs fails it.
check_built() { # build tree, step name, the programs the step needs
  local tree=$1 step=$2 missing
  shift 2
  missing=$(ctest --test-dir "$tree" -N 2>/dev/null | sed -n 's/^ *Test *#[0-9]*: \(.*\)_NOT_BUILT$/\1/p' | sort -u \
    | grep -Fx -f <(printf '%s\n' "$@") || true)
  if [ -n "$missing" ]; then
    echo "$step step: test programs not built:" $missing >&2
    exit 1
  fi
}

if [ "$mode" = all ] && [ "${OSTREL_SKIP_FUZZ:-0}" != 1 ]; then
  bash scripts/fuzz.sh
fi

if [ "$mode" = all ] || [ "$mode" = sanitize ]; then
  bash scripts/build.sh sanitize
  # The programs carry the sanitizers' options themselves (cmake/SanitizerDefaults.cpp), so ctest
  # run by hand in this tree gives this step's verdict: leaks are checked only in the core test
  # programs, whose CTest environment turns detect_leaks back on (tests/CMakeLists.txt), as Qt
  # keeps process-lifetime allocations; a finding ends the program.
  # The browser tests run in the release build only (step 4): here they took a sixth of the suite's
  # time, mostly inside browsers that are not instrumented, and were the ones needing a second try.
  env -u ASAN_OPTIONS -u UBSAN_OPTIONS ctest --test-dir build-sanitize -j "$jobs" -LE browser --output-on-failure --timeout 600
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

if [ "$mode" = all ]; then
  # ostrel_release_tests: the programs holding the tests labelled "browser" or "e2e", listed by
  # tests/CMakeLists.txt in build/release-test-programs.txt, and the benchmarks.
  # On a machine of two cores the step leaves out the profile feedback (OSTREL_PGO decides when set):
  # its instrumented tree and training took 11 of about 86 minutes there, and the tests run on the
  # same optimised code without the profile's layout. With more cores the programs are built as delivered.
  pgo=${OSTREL_PGO:-1}
  [ "$jobs" -gt 2 ] || pgo=${OSTREL_PGO:-0}
  OSTREL_PGO=$pgo bash scripts/build.sh release
  mapfile -t programs < build/release-test-programs.txt
  check_built build Release "${programs[@]}"
  # Product functions that nothing calls (scripts/uncalled.py; those kept on purpose are listed in
  # tests/layers/uncalled-allowed.txt), from the objects of both trees: the release tree's GCC keeps
  # every call of the library's exported functions where clang inlines them, and the sanitizer tree
  # compiles the test sources this tree leaves out and the fuzz targets.
  python3 scripts/uncalled.py build --callers build-sanitize
  run_ctest build "-L e2e --no-tests=error" --output-on-failure --timeout 300
fi

if [ "$mode" = release ]; then
  bash scripts/build.sh release all
  run_ctest build "-LE browser" --output-on-failure --timeout 300
fi
