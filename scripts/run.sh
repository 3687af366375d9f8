#!/usr/bin/env bash
# Installs what is missing, builds the program (Release) and starts it. Without a DISPLAY it runs
# under a private Xvfb and says so.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh
program="$PWD/build/release/src/zentrope"

if [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: no DISPLAY is set; starting Zentrope under a private Xvfb server."
  exec scripts/xvfb.sh "$program" "$@"
fi
exec "$program" "$@"
