#!/usr/bin/env bash
# The local content server the game fetches chapter and pack bundles from.
#   scripts/content-server.sh start [TREE]   packs the bundles and serves TREE (default: the build's
#                                            bundle tree) on 127.0.0.1:8765 (HTTP) and :8766 (HTTPS,
#                                            a certificate made at start, written beside the log)
#   scripts/content-server.sh stop
# VELMORA_CONTENT_PORT changes the HTTP port (HTTPS takes the next one).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/default
pidfile="$build/content-server.pid"
port="${VELMORA_CONTENT_PORT:-8765}"

stop() {
  if [[ -f "$pidfile" ]]; then
    kill "$(cat "$pidfile")" 2>/dev/null || true
    rm -f "$pidfile"
  fi
}

case "${1:-}" in
  start)
    tree="${2:-$build/bundles}"
    cmake --build --preset default --target velmora-server bundles >/dev/null
    mkdir -p "$tree"
    stop
    "$build/server/velmora-server" --root "$tree" --http "127.0.0.1:$port" --https "127.0.0.1:$((port + 1))" \
        --cert-out "$build/content-server-cert.pem" --log "$build/content-server.log" \
        --collect-log "$build/collect.jsonl" \
        >"$build/content-server.out" 2>&1 &
    echo $! >"$pidfile"
    echo "content server: http://127.0.0.1:$port/ serving $tree (log: $build/content-server.log)"
    ;;
  stop) stop ;;
  *) echo "usage: $0 start [TREE] | stop" >&2; exit 2 ;;
esac
