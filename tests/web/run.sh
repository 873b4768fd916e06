#!/usr/bin/env bash
# Runs the browser build (build/web/site) in a real Chromium against the reference server:
#   tests/web/run.sh test     the phone test: touch play, reload, offline (tests/web/play.mjs)
#   tests/web/run.sh bench    the phone figures with the CPU throttled 4x (tests/web/bench.mjs)
# The server runs on free ports with a fresh database; Chromium is the one on PATH (chromium or
# chromium-browser) or TESSALY_CHROMIUM. TESSALY_WEB_SHOTS=docs renews the screenshots in docs/.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
what=${1:-test}
site="$ROOT/build/web/site"
[ -f "$site/tessaly.wasm" ] || { echo "no browser build in $site (tools/web/build.sh)" >&2; exit 1; }
songs="$ROOT/build/dev/songs"
[ -f "$songs/.complete" ] || { echo "no demo songs in $songs (./dev build dev, then tessaly-songs)" >&2; exit 1; }
browser=${TESSALY_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
[ -n "$browser" ] || { echo "Chromium not found: install the chromium package or set TESSALY_CHROMIUM" >&2; exit 1; }

work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Starts the server on free ports; prints its HTTP port.
start_server() {
  : >"$work/server.log"
  "$ROOT/build/dev/bin/tessaly-server" --port 0 --http-port 0 --content "$songs" --data "$work/server-data" \
    --web "$site" >>"$work/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 1 100); do
    port=$(sed -n 's/^listening socket=[0-9]* http=\([0-9]*\).*/\1/p' "$work/server.log" | head -1)
    [ -n "$port" ] && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$work/server.log" >&2
  echo "the reference server did not start" >&2
  exit 1
}
mkdir -p "$work/server-data"
start_server
export TESSALY_CHROMIUM="$browser" TESSALY_WEB_URL="http://localhost:$port/" TESSALY_WEB_WORK="$work"
export TESSALY_SERVER_PID="$server_pid" TESSALY_SONGS_DIR="$songs"
start=$SECONDS
status=0
node "$ROOT/tests/web/$what.mjs" || status=$?
echo "browser $what: $((SECONDS - start)) s"
if [ $status -ne 0 ]; then
  echo "--- server log" >&2
  tail -30 "$work/server.log" >&2
fi
exit $status
