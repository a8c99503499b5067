#!/usr/bin/env bash
# Builds the libFuzzer targets (in the clang sanitizer tree, build-sanitize) and runs each for a
# short fixed time over its seed corpus (fuzz/corpus/<target>). Findings are kept in
# build-sanitize/findings. The targets run side by side, one per core (OSTREL_FUZZ_JOBS overrides):
# each is a single-threaded process fuzzing for a fixed time, so the step takes the targets' time
# divided by the cores instead of their sum. Each target gets 15 s where the step then takes about a
# minute (8 cores), less on fewer cores so that the step stays near a minute, but never under 5 s
# (OSTREL_FUZZ_SECONDS overrides).
set -euo pipefail
cd "$(dirname "$0")/.."
# Long enough for inputs that reach the readers' limits (objects nested 1000 deep, long texts);
# libFuzzer would otherwise keep to about the size of the largest seed.
max_len=${OSTREL_FUZZ_MAX_LEN:-131072}
jobs=${OSTREL_FUZZ_JOBS:-$(nproc)}
bash scripts/build.sh fuzz
mkdir -p build-sanitize/findings
shopt -s nullglob
targets=(build-sanitize/fuzz/fuzz_*)
rounds=$(((${#targets[@]} + jobs - 1) / jobs))
seconds=${OSTREL_FUZZ_SECONDS:-$((rounds > 0 ? 60 / rounds : 15))}
[ "$seconds" -le 15 ] || seconds=15
[ "$seconds" -ge 5 ] || seconds=5

fuzz_one() { # target; its log is build-sanitize/<name>.log
  local target=$1 name corpus work
  name=$(basename "$target")
  corpus=fuzz/corpus/${name#fuzz_}
  work=build-sanitize/corpus/${name#fuzz_}
  mkdir -p "$work"
  [ -d "$corpus" ] && cp -n "$corpus"/* "$work"/ 2>/dev/null || true
  "$target" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix=build-sanitize/findings/"$name"- "$work" > "build-sanitize/$name.log" 2>&1
}

echo "fuzz: ${#targets[@]} targets for ${seconds}s each, $jobs at a time"
declare -A running=() # pid -> target
failed=()
reap() { # waits for one target to end and records whether it found a fault
  local pid status=0
  wait -n -p pid "${!running[@]}" || status=$?
  [ "$status" = 0 ] || failed+=("${running[$pid]}")
  unset "running[$pid]"
}
for target in "${targets[@]}"; do
  [ "${#running[@]}" -lt "$jobs" ] || reap
  fuzz_one "$target" &
  running[$!]=$target
done
while [ "${#running[@]}" -gt 0 ]; do reap; done

for target in "${targets[@]}"; do
  name=$(basename "$target")
  printf 'fuzz: %s: ' "$name"
  grep -E '^(#[0-9]+ +DONE|Done [0-9]+ runs)' "build-sanitize/$name.log" | tail -1 || echo
done
if [ "${#failed[@]}" -gt 0 ]; then
  for target in "${failed[@]}"; do
    name=$(basename "$target")
    tail -40 "build-sanitize/$name.log"
    echo "fuzz: $name found a fault"
  done
  exit 1
fi
echo "fuzz: ${#targets[@]} targets clean"
