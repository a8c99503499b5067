#!/usr/bin/env bash
# Writes cmake/RawRunFunctions.txt: the functions of ostrun and libostlib that a raw run of
# examples/httpbin-smoke.ox runs (one user, one pass, against tests/fixtures/servers/counting_site.py
# on loopback), one mangled name a line, as valgrind's callgrind saw them. The linker lays these out
# together at the start of each program's code (cmake/Linker.cmake): a start of ostrun then maps the
# few pages that hold them, where the kernel mapped 64 KB around each function it ran and the run
# kept most of both programs' code resident. Run it after changes that rename or add much of what a
# raw run plays (a name no longer found is only left unordered); it uses the release tree's ostrun.
# The names the file holds already stay, the new ones are added after them: run it with the
# programs of both builds, with and without profile feedback (OSTREL_OSTRUN names the program; the
# compiler names some functions differently with the profile). Delete the file to start afresh.
#
#   bash scripts/code-order.sh
set -euo pipefail
cd "$(dirname "$0")/.."
ostrun=${OSTREL_OSTRUN:-build/runner/ostrun}
command -v valgrind >/dev/null || { echo "valgrind is missing (package valgrind)" >&2; exit 1; }
[[ -x $ostrun ]] || { echo "$ostrun is missing: build it first (scripts/build.sh release ostrun)" >&2; exit 1; }

work=$(mktemp -d)
serverPid=
cleanup() {
  [[ -z $serverPid ]] || kill "$serverPid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
python3 tests/fixtures/servers/counting_site.py >"$work/port" &
serverPid=$!
for _ in $(seq 50); do [[ -s $work/port ]] && break; sleep 0.1; done
port=$(head -n 1 "$work/port")

# The run's exit code does not matter here (the site's answers are not httpbin's): what it ran does.
HOME=$work XDG_CONFIG_HOME=$work/config valgrind --tool=callgrind --demangle=no --compress-strings=no \
  --callgrind-out-file="$work/calls" "$ostrun" -e Raw -n 1 -i 1 -D "httpbin=127.0.0.1:$port" \
  examples/httpbin-smoke.ox >"$work/run.log" 2>&1 || true

touch cmake/RawRunFunctions.txt
python3 - "$work/calls" "$(basename "$ostrun")" cmake/RawRunFunctions.txt >"$work/order" <<'EOF'
import re
import sys
objects = ('/' + sys.argv[2], '/libostlib.so')
names = [line.strip() for line in open(sys.argv[3]) if line.strip() and not line.startswith('#')]
seen, obj = set(names), None
for line in open(sys.argv[1], encoding='utf-8', errors='replace'):
    if line.startswith('ob='):
        obj = line[3:].strip()
    elif line.startswith('fn=') and obj and any(o in obj for o in objects):
        name = line[3:].strip()
        if re.fullmatch(r'[A-Za-z_][A-Za-z0-9_.$]*', name) and name not in seen:
            seen.add(name)
            names.append(name)
print('# The functions a raw run of ostrun runs, laid out together by the linker: scripts/code-order.sh')
print('# writes this file (cmake/Linker.cmake reads it).')
print('\n'.join(names))
EOF
mv "$work/order" cmake/RawRunFunctions.txt
echo "cmake/RawRunFunctions.txt: $(grep -vc '^#' cmake/RawRunFunctions.txt) functions"
