#!/usr/bin/env bash
# Installs what is missing, builds, and runs the console runner.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release >/dev/null
./build/runner/ostrun "$@"
