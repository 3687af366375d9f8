#!/usr/bin/env bash
# Runs a command under a private Xvfb server, which is stopped when the command ends.
set -euo pipefail

for n in $(seq 90 190); do
  if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then
    display=":${n}"
    break
  fi
done
[ -n "${display:-}" ] || { echo "xvfb.sh: no free display" >&2; exit 1; }

Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; wait $xvfb_pid 2>/dev/null || true' EXIT

for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.05
done
kill -0 "$xvfb_pid" 2>/dev/null || { echo "xvfb.sh: Xvfb did not start on $display" >&2; exit 1; }

export DISPLAY="$display"
"$@"
