#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: each fuzz target for a short fixed time,
# then the unit and integration tests (CTest). With --sanitize (or OSTREL_SANITIZE=1) the tests are
# built and run under AddressSanitizer/UBSan instead. OSTREL_SKIP_FUZZ=1 leaves the fuzzing out.
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=${OSTREL_SANITIZE:-0}
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=1 ;;
    *) echo "usage: $0 [--sanitize]" >&2; exit 2 ;;
  esac
done

bash scripts/setup.sh
if [ "$sanitize" = 1 ]; then
  dir=build-sanitize
  bash scripts/build.sh sanitize
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  dir=build
  bash scripts/build.sh release
fi
# The fuzz targets run first so that CTest's summary closes the output.
if [ "$sanitize" != 1 ] && [ "${OSTREL_SKIP_FUZZ:-0}" != 1 ]; then
  bash scripts/fuzz.sh
fi
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$dir" -j "$(nproc)" --output-on-failure --timeout 300
