#!/usr/bin/env bash
# Configures and builds one build tree. Usage: scripts/build.sh [release|sanitize|fuzz|tsan|run] [targets...]
# OSTREL_BUILD_JOBS: compile jobs (all cores by default).
# The tsan tree (ThreadSanitizer, no windows: of Qt only its core) builds only the test programs its
# step runs: the target ostrel_thread_tests, which tests/CMakeLists.txt fills with the programs
# holding the tests labelled "threads". The release tree likewise builds, without targets named,
# the programs (ostrel, ostrun), the test programs holding the tests labelled "browser" or "e2e"
# and the benchmarks: the target ostrel_release_tests. "release all" builds the whole tree.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
shift || true
jobs=${OSTREL_BUILD_JOBS:-$(nproc)}
# Line tables only (-g1): backtraces and sanitizer reports keep their file:line, and a build costs
# about a quarter less compile time than with full debug information (-g).
# Unity builds: each target's sources are compiled sixteen to a unit, so the headers they share (Qt,
# Boost, the standard library, GoogleTest) are parsed, and the templates they use instantiated, once
# per sixteen files instead of once per file: a library's compile took about a third less CPU time
# than at eight to a unit. OSTREL_UNITY=OFF compiles file by file, as a developer's incremental
# build does; OSTREL_UNITY_BATCH sets another number of files to a unit.
optimised="-O2 -g1 -DNDEBUG"
lines=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="$optimised" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$optimised"
       -DCMAKE_C_FLAGS_DEBUG="-g1" -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_UNITY_BUILD="${OSTREL_UNITY:-ON}"
       -DCMAKE_UNITY_BUILD_BATCH_SIZE="${OSTREL_UNITY_BATCH:-16}")
case "$kind" in
  # Its test programs compile only the test sources of the suites the release step runs (labels
  # "browser" and "e2e"; OSTREL_TEST_SOURCES in tests/CMakeLists.txt); "release all" compiles all.
  # The test programs' own sources compile at -O0 without debug information (the libraries and
  # programs they drive stay optimised): their tests wait on browsers and programs, and their
  # compile took about a third less time (620 CPU seconds at -O2 -g1, 400 to 460 so).
  # The programs find the libraries beside them from where they lie ($ORIGIN), and the debug
  # information names the files from the tree's root (./core/...): nothing in a program names the
  # folder of its clone (the build id is a hash of all of it, debug information included).
  release)  dir=build;          opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_TEST_SOURCES=browser-e2e
                                      "-DOSTREL_TEST_COMPILE_OPTIONS=-O0;-g0" -DCMAKE_BUILD_RPATH_USE_ORIGIN=ON
                                      -DCMAKE_C_FLAGS_RELWITHDEBINFO="$optimised -fdebug-prefix-map=$PWD=."
                                      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$optimised -fdebug-prefix-map=$PWD=.")
            [ $# -gt 0 ] || set -- ostrel ostrun ostrel_release_tests
            if [ "$*" = all ]; then set --; opts[1]=-DOSTREL_TEST_SOURCES=all; fi ;;
  # One clang tree for AddressSanitizer/UBSan and the libFuzzer targets: the tests and the fuzz
  # targets share every compiled unit, so the library is compiled once for both ("fuzz" names it too).
  # Debug keeps assertions and the thread checks on; -O1, as the sanitizers' own guides advise, makes
  # the instrumented tests (CPU-bound, the longest step) faster than -O0 and keeps reports readable.
  # The browser tests run in the release tree only: the test sources holding nothing else are left out.
  # The test programs' own sources and their support library compile at -O0 (about a quarter less
  # time than at -O1): they are half of this tree's compile time, and what runs long in them is the
  # libraries' code. The same holds in the ThreadSanitizer tree. So does the windows' code
  # (ui/CMakeLists.txt): its tests spend their time in Qt and the library.
  sanitize|fuzz)
            dir=build-sanitize; opts=(-DCMAKE_BUILD_TYPE=Debug -DOSTREL_SANITIZE=ON -DOSTREL_FUZZ=ON -DOSTREL_TEST_SOURCES=no-browser
                                      -DOSTREL_TEST_COMPILE_OPTIONS=-O0 -DOSTREL_WINDOWS_COMPILE_OPTIONS=-O0
                                      -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1"
                                      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  # -O1 as ThreadSanitizer's own guide allows: its tests are few and short, and the tree compiles
  # about a fifth faster than at -O2.
  tsan)     dir=build-tsan;     opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_TSAN=ON -DOSTREL_GUI=OFF -DOSTREL_BENCH=OFF
                                      -DOSTREL_TEST_COMPILE_OPTIONS=-O0
                                      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG")
            [ $# -gt 0 ] || set -- ostrel_thread_tests ;;
  # The console runner alone, optimised, without profile feedback, in a tree of its own
  # (scripts/run.sh): the release tree's profile settings never flip between the two, so neither
  # recompiles what the other built.
  run)      dir=build-run;      opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_TESTS=OFF -DOSTREL_BENCH=OFF -DOSTREL_GUI=OFF)
            [ $# -gt 0 ] || set -- ostrun ;;
  *) echo "usage: $0 [release|sanitize|fuzz|tsan|run] [targets...]" >&2; exit 2 ;;
esac
# The release tree is compiled with profile feedback (cmake/ProfileFeedback.cmake holds its flags): a
# tree of its own (build-profile) builds ostrun instrumented, plays the example script a fixed number
# of iterations with four users against httpbin on loopback (scripts/run.sh), and the release tree's
# compiler lays out and inlines what that run took as hot, untouched code optimised as before. The
# runner's CPU a request fell by about a twelfth in user time, the instructions by 3 % and the
# instruction cache misses by 8 %. A fixed amount of work, not a time, and a run whose every request
# succeeded; but its counts still depend on its timing (the users' turns, the network, the event
# loops' polls): two trainings of one commit left 26 to 27 of 39 profile files different, with one
# user as with four, and so the programs. A rebuild in one clone keeps its profile; two clones
# train apart and give different programs (without profile feedback, the same). Each build of the release tree trains again when the profiling build changed,
# and then compiles the programs again; OSTREL_PGO=0 builds without (a developer's quicker build,
# the same code as before). Both trees take the flags of `lines` and then their own: a later -D of
# the same variable wins.
feedback=(-DOSTREL_PROFILE= -DOSTREL_PROFILE_DATA=)
if [ "$kind" = release ] && [ "${OSTREL_PGO:-1}" != 0 ]; then
  profileTree=$PWD/build-profile
  profileData=$profileTree/data
  training="-O2 -g0 -DNDEBUG"
  cmake -S . -B "$profileTree" -G Ninja "${lines[@]}" "${opts[@]}" -DOSTREL_BENCH=OFF \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$training" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$training" \
    -DOSTREL_PROFILE=generate -DOSTREL_PROFILE_DATA="$profileData" >/dev/null
  cmake --build "$profileTree" -j "$jobs" --target ostrun >/dev/null
  if [ ! -f "$profileTree/trained" ] || [ -n "$(find "$profileTree/runner/ostrun" "$profileTree"/libostlib.so.* \
         -newer "$profileTree/trained" 2>/dev/null)" ]; then
    rm -rf "$profileData" "$profileTree/trained"
    # Any failed request (exit code 2) fails the build: a profile of error paths is not the one wanted.
    if ! OSTREL_OSTRUN=$profileTree/runner/ostrun bash scripts/run.sh -e Raw -n 4 -i 40 -s 0 examples/httpbin-smoke.ox \
      >"$profileTree/training.log" 2>&1; then
      echo "the profiling run failed ($profileTree/training.log; OSTREL_PGO=0 builds without it):" >&2
      tail -n 5 "$profileTree/training.log" >&2
      exit 1
    fi
    touch "$profileTree/trained"
    # Ninja does not see the profile files: the release objects built from an earlier profile go.
    [ ! -f "$dir/build.ninja" ] || ninja -C "$dir" -t clean ostrun >/dev/null
  fi
  feedback=(-DOSTREL_PROFILE=use -DOSTREL_PROFILE_DATA="$profileData")
fi
cmake -S . -B "$dir" -G Ninja "${lines[@]}" "${opts[@]}" "${feedback[@]}" >/dev/null
cmake --build "$dir" -j "$jobs" ${1:+--target "$@"}
