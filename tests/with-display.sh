#!/usr/bin/env bash
# Runs a test on a display: the one it is given, or a private Xvfb when DISPLAY is not set (a suite run
# alone with ctest, outside scripts/test.sh).
set -euo pipefail
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
exec "$(dirname "$0")/../scripts/xvfb.sh" "$@"
