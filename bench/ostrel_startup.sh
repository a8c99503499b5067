#!/usr/bin/env bash
# Start-up of the desktop program with a large script: the time from launch until the main window
# is on screen (the "Main window shown" line of its log), and the program's peak memory then.
# Runs under Xvfb, in a private settings folder. Usage: bench/ostrel_startup.sh [items] [runs]
# Fails when the program dies before its window is shown or the window is not shown within
# OSTREL_STARTUP_DEADLINE seconds (120 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
items=${1:-10000}
runs=${2:-3}
program=build/ui/ostrel
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A script of one step holding `items` requests: the example's first request, repeated.
python3 - "$items" examples/httpbin-smoke.ox "$work/large.ox" <<'PY'
import re, sys
count, source, target = int(sys.argv[1]), sys.argv[2], sys.argv[3]
text = open(source, encoding="utf-8").read()
start = text.index("\t\t\t\t\t<Request ")
end = text.index("</Request>", start) + len("</Request>\n")
request = text[start:end]
first_child = text.index("\t\t\t\t\t<Request ")
last_child = text.rindex("</Request>") + len("</Request>\n")
blocks = [re.sub(r"<id>\d+</id>", "<id>%d</id>" % (3 + i), request, count=1) for i in range(count)]
body = text[:first_child] + "".join(blocks) + text[last_child:]
body = body.replace("<childCount>3</childCount>", "<childCount>%d</childCount>" % count, 1)
body = re.sub(r"<nextScriptId>\d+</nextScriptId>", "<nextScriptId>%d</nextScriptId>" % (count + 3), body, count=1)
open(target, "w", encoding="utf-8").write(body)
PY

mkdir -p "$work/config/Ostrel Software"
for run in $(seq "$runs"); do
  log="$work/ostrel-$run.log"
  printf '[Settings]\nEnable%%20Logging=1\nLogfile%%20Location=%s\nLog%%20Threshold=1\n' "$log" \
    >"$work/config/Ostrel Software/Ostrel.ini"
  start=$(date +%s%N)
  XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" xvfb-run -a "$program" -nosplash "$work/large.ox" &
  runner=$!
  # Wait for the shown window, but give up when the program has died or the deadline passed.
  deadline=$(($(date +%s) + ${OSTREL_STARTUP_DEADLINE:-120}))
  until grep -q "Main window shown" "$log" 2>/dev/null; do
    if ! kill -0 "$runner" 2>/dev/null; then
      status=0
      wait "$runner" || status=$?
      echo "run $run: the program ended (status $status) before its main window was shown" >&2
      exit 1
    fi
    if (($(date +%s) >= deadline)); then
      echo "run $run: no main window within ${OSTREL_STARTUP_DEADLINE:-120} s" >&2
      hung=$(pgrep -n -f "$program -nosplash $work/large.ox" || true)
      if [ -n "$hung" ]; then kill "$hung" || true; fi
      wait "$runner" || true
      exit 1
    fi
    sleep 0.01
  done
  shown=$(date +%s%N)
  pid=$(pgrep -n -f "$program -nosplash $work/large.ox" || true)
  if [ -z "$pid" ] || [ ! -r "/proc/$pid/status" ]; then
    echo "run $run: the program ended right after its main window was shown" >&2
    wait "$runner" || true
    exit 1
  fi
  peak=$(grep VmHWM "/proc/$pid/status" | awk '{print $2}')
  echo "run $run: $items items, window shown after $(((shown - start) / 1000000)) ms, peak memory $((peak / 1024)) MiB"
  kill "$pid"
  wait "$runner" || true
done
