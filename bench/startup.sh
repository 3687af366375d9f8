#!/usr/bin/env bash
# Start-up and idle figures of the real program: time from start to the first frame drawn, CPU time
# per frame while idle, and resident memory after start. Run it under an X server, e.g.
#   scripts/xvfb.sh bench/startup.sh [path/to/zentrope] [idle seconds]
# One figure per line. The first frame and the frame count come from the program's debug log; the
# idle frames are the share of all frames that fell into the idle interval (the rate is steady).
set -euo pipefail

program=${1:-build/release/src/zentrope}
idle=${2:-10}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
log="$home/output.log"

export HOME="$home" ZENTROPE_INSTANCE_NAME="zt-bench-$$"
now() { date +%s.%N; }
cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# Seconds since midnight of a log line's "[HH:MM:SS.mmm]" stamp.
stamp() { sed -n "s/^\[\([0-9:.]*\)\].*$1.*/\1/p" "$log" | head -1 | awk -F: '{print $1 * 3600 + $2 * 60 + $3}'; }

start=$(date +%H:%M:%S.%N | awk -F: '{print $1 * 3600 + $2 * 60 + $3}')
"$program" --general.audio.enable=false --general.debug=true \
  --general.ui.window.position.x=0 --general.ui.window.position.y=0 >"$log" 2>&1 &
pid=$!

for _ in $(seq 1 600); do
  grep -q "First frame drawn" "$log" && break
  kill -0 "$pid" 2>/dev/null || { echo "startup.sh: the program ended" >&2; exit 1; }
  sleep 0.05
done
first=$(stamp "First frame drawn")
[ -n "$first" ] || { echo "startup.sh: no frame drawn" >&2; kill "$pid"; exit 1; }
first_at=$(now)

sleep 2
rss_kb=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
cpu0=$(cpu "$pid"); t0=$(now)
sleep "$idle"
cpu1=$(cpu "$pid"); t1=$(now)
kill -TERM "$pid"
wait "$pid" || true
end=$(now)

frames=$(sed -n 's/.*Exit after \([0-9]*\) frames.*/\1/p' "$log" | tail -1)
awk -v s="$start" -v f="$first" -v r="$rss_kb" -v c0="$cpu0" -v c1="$cpu1" -v t0="$t0" -v t1="$t1" \
    -v fa="$first_at" -v e="$end" -v n="${frames:-0}" -v hz="$(getconf CLK_TCK)" 'BEGIN {
  printf "start_to_first_frame_s %.3f\n", f - s
  printf "rss_after_start_mb %.1f\n", r / 1024
  cpu = (c1 - c0) / hz
  printf "idle_cpu_share %.3f\n", cpu / (t1 - t0)
  idle_frames = n * (t1 - t0) / (e - fa)
  printf "idle_frames_per_s %.1f\n", idle_frames / (t1 - t0)
  if (idle_frames > 0) printf "idle_cpu_ms_per_frame %.3f\n", 1000 * cpu / idle_frames
}'
