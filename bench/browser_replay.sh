#!/usr/bin/env bash
# Replay in a real browser beside a peer (by hand, not in CI): `ostrun -e MSHTML` plays the wiki
# session of bench/browser_replay_site.py (log in, edit with a token, save answered 302, view,
# search, a page with late requests, one with a long-polling request, log out) on loopback, and
# Playwright (npm's playwright-core, installed below the build tree when missing) drives Debian's
# chromium-headless-shell through the same steps, each page waited for until the network has been
# idle for 500 ms, as the script's items wait for a quiet page. Runs alternate; printed are wall
# time, processor time and peak memory of each whole process tree, with the ratios.
# Then `-n 10` against ten contexts of one browser: processor time and memory per session.
# Usage: bash bench/browser_replay.sh [runs (5)] [sessions (10)]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${OSTREL_BUILD_DIR:-$root/build}
runs=${1:-5}
sessions=${2:-10}
node_dir=$build/bench/node

command -v node >/dev/null || { echo "node is missing (apt-get install nodejs npm)" >&2; exit 1; }
[ -x /usr/bin/chromium-headless-shell ] || { echo "chromium-headless-shell is missing" >&2; exit 1; }
if [ ! -d "$node_dir/node_modules/playwright-core" ]; then
    mkdir -p "$node_dir"
    (cd "$node_dir" && npm install --no-audit --no-fund --silent playwright-core >/dev/null)
fi
flock /tmp/ostrel-build.lock cmake --build "$build" --target ostrun bench_browser_replay >/dev/null

work=$(mktemp -d)
site_pid=
cleanup() {
    [ -n "$site_pid" ] && kill "$site_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
"$build/bench/bench_browser_replay" "$work/wiki.ox"
python3 "$here/browser_replay_site.py" >"$work/port" &
site_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(head -1 "$work/port")
[ -n "$port" ] || { echo "the site did not start" >&2; exit 1; }

ostrun=("$build/runner/ostrun" -e MSHTML -i 1 -s 0 -D "site=127.0.0.1:$port")
peer=(node "$here/browser_replay.js" "$node_dir/node_modules/playwright-core" "127.0.0.1:$port")
# One warm-up of each, not counted: the first start of a browser reads its files from disk.
"${ostrun[@]}" -n 1 "$work/wiki.ox" >/dev/null 2>&1 || true
"${peer[@]}" >/dev/null 2>&1 || true

python3 "$here/browser_replay_measure.py" "$port" "$runs" "one session" 1 -- \
    "${ostrun[@]}" -n 1 "$work/wiki.ox" -- "${peer[@]}" 1
python3 "$here/browser_replay_measure.py" "$port" "$(( (runs + 1) / 2 ))" "$sessions sessions at once" "$sessions" -- \
    "${ostrun[@]}" -n "$sessions" "$work/wiki.ox" -- "${peer[@]}" "$sessions"
