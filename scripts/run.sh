#!/usr/bin/env bash
# Installs what is missing, builds the console runner alone, starts httpbin on loopback, and plays
# a script with it: the server's address is the variable "httpbin" (host:port) that the
# example's URLs use. Without arguments it plays examples/httpbin-smoke.ox with two threads three
# times each; arguments go to ostrun as they are (the script file last). The server is stopped
# when the run ends, however it ends. OSTREL_OSTRUN names another ostrun to play with, used as it
# is: nothing is installed or built (scripts/build.sh trains its profiling build so).
set -euo pipefail
cd "$(dirname "$0")/.."
ostrun=${OSTREL_OSTRUN:-}
if [[ -z "$ostrun" ]]; then
  bash scripts/setup.sh
  # Without profile feedback, in a tree of its own (build-run): the first run builds once, and
  # quickly; the release and CI builds train and use the profile, and neither recompiles the other's.
  bash scripts/build.sh run >/dev/null
  ostrun=./build-run/runner/ostrun
fi

# The system's Python carries the Debian httpbin package; one earlier on PATH may not.
portFile=$(mktemp)
/usr/bin/python3 -c '
from werkzeug.serving import make_server, WSGIRequestHandler
from httpbin import app
class Quiet(WSGIRequestHandler):
    def log_request(self, *args, **kwargs):
        pass
server = make_server("127.0.0.1", 0, app, threaded=True, request_handler=Quiet)
print(server.port, flush=True)
server.serve_forever()
' >"$portFile" &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$portFile"' EXIT

for _ in $(seq 100); do
  [[ -s "$portFile" ]] && break
  kill -0 "$server" 2>/dev/null || { echo "httpbin did not start" >&2; exit 1; }
  sleep 0.1
done
port=$(head -n 1 "$portFile")
[[ -n "$port" ]] || { echo "httpbin did not start" >&2; exit 1; }

if [[ $# -eq 0 ]]; then
  set -- -n 2 -i 3 -s 0 examples/httpbin-smoke.ox
fi
"$ostrun" -D "httpbin=127.0.0.1:$port" "$@"
