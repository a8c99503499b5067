#!/usr/bin/env bash
# Builds the libFuzzer targets (in the clang sanitizer tree, build-sanitize) and runs each for a
# short fixed time over its seed corpus (fuzz/corpus/<target>). Findings are kept in
# build-sanitize/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${OSTREL_FUZZ_SECONDS:-15}
# Long enough for inputs that reach the readers' limits (objects nested 1000 deep, long texts);
# libFuzzer would otherwise keep to about the size of the largest seed.
max_len=${OSTREL_FUZZ_MAX_LEN:-131072}
bash scripts/build.sh fuzz
mkdir -p build-sanitize/findings
shopt -s nullglob
targets=(build-sanitize/fuzz/fuzz_*)
for target in "${targets[@]}"; do
  name=$(basename "$target")
  corpus=fuzz/corpus/${name#fuzz_}
  work=build-sanitize/corpus/${name#fuzz_}
  mkdir -p "$work"
  [ -d "$corpus" ] && cp -n "$corpus"/* "$work"/ 2>/dev/null || true
  echo "fuzz: $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix=build-sanitize/findings/"$name"- "$work" > "build-sanitize/$name.log" 2>&1 \
    || { tail -40 "build-sanitize/$name.log"; echo "fuzz: $name found a fault"; exit 1; }
  grep -E '^(#[0-9]+ +DONE|Done [0-9]+ runs)' "build-sanitize/$name.log" | tail -1 || true
done
echo "fuzz: ${#targets[@]} targets clean"
