#!/usr/bin/env bash
# Sets up a fresh machine, builds the client, serves the bundled demo game site
# on 127.0.0.1:18631 and runs the client against it. Extra arguments go to the
# client (for example '|type=AutoStart|').
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh

PORT=18631
SERVER_PID=""
cleanup() {
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null || true; fi
}
trap cleanup EXIT

if ! python3 - "$PORT" <<'PY' 2>/dev/null
import socket, sys
s = socket.socket()
s.settimeout(0.5)
sys.exit(0 if s.connect_ex(("127.0.0.1", int(sys.argv[1]))) == 0 else 1)
PY
then
  python3 tests/site/serve.py --port "$PORT" &
  SERVER_PID=$!
  sleep 0.5
fi

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${CORVANE_PLATFORM:-}" ]; then
  echo "demo: no display found; the client runs headless (set DISPLAY to see its windows)." >&2
fi
./build/corvane "$@"
