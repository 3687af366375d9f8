#!/usr/bin/env bash
# Runs a command under a private Xvfb server, which is stopped when the command ends.
set -euo pipefail

# Xvfb picks a free display itself and writes its number once it accepts connections: a command
# started before that would find no server on a busy machine. Without -noreset the server resets
# whenever its last client leaves, and a client connecting meanwhile is refused.
ready=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$ready" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; wait $xvfb_pid 2>/dev/null || true; rm -f "$ready"' EXIT

display=""
for _ in $(seq 1 1200); do
  display=$(head -n 1 "$ready")
  [ -n "$display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
[ -n "$display" ] || { echo "xvfb.sh: Xvfb did not start" >&2; exit 1; }

export DISPLAY=":$display"
"$@"
