#!/usr/bin/env bash
# Start-up and idle figures of the real program against glxgears, both pinned to the same cores, in
# alternating rounds; medians of the rounds. Run it under an X server, e.g.
#   scripts/xvfb.sh bench/startup.sh [path/to/zentrope] [rounds] [idle seconds]
# ZT_BENCH_CORES chooses the cores (default 0,1). One figure per line:
#   start_to_first_frame_ms   start to the first frame drawn (the program's debug log)
#   rss_5s_mb                 resident memory 5 s after start, with the default project
#   glxgears_rss_5s_mb        the same for glxgears, and the ratio of the two
#   idle_cpu_share, idle_frames_per_s, idle_cpu_ms_per_frame   while the program idles after that
set -euo pipefail

program=${1:-build/release/src/zentrope}
rounds=${2:-3}
idle=${3:-5}
cores=${ZT_BENCH_CORES:-0,1}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

export HOME="$home" ZENTROPE_INSTANCE_NAME="zt-bench-$$"
now() { date +%s.%N; }
cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_mb() { awk '/^VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$1/status"; }
# Seconds since midnight, to the millisecond: awk's default number format would keep six digits only.
clock_s() { awk -F: '{printf "%.3f", $1 * 3600 + $2 * 60 + $3}'; }
# The "[HH:MM:SS.mmm]" stamp of the first log line that holds the text.
stamp() { sed -n "s/^\[\([0-9:.]*\)\].*$2.*/\1/p" "$1" | head -1 | clock_s; }
median() { sort -g | awk '{v[NR] = $1} END {printf "%s", v[int((NR + 1) / 2)]}'; }
# Sleeps until the given time (seconds since the epoch).
sleep_until() { local left; left=$(awk -v t="$1" -v n="$(now)" 'BEGIN {d = t - n; printf "%.3f", (d > 0 ? d : 0)}'); sleep "$left"; }

run_program() {
  local log="$home/output.log" start start_epoch pid first
  rm -f "$log"
  start=$(date +%H:%M:%S.%N | clock_s)
  start_epoch=$(now)
  taskset -c "$cores" "$program" --general.audio.enable=false --general.update=false --general.debug=true \
    --general.ui.window.position.x=0 --general.ui.window.position.y=0 >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 1 600); do
    grep -q "First frame drawn" "$log" && break
    kill -0 "$pid" 2>/dev/null || { echo "startup.sh: the program ended" >&2; exit 1; }
    sleep 0.05
  done
  first=$(stamp "$log" "First frame drawn")
  [ -n "$first" ] || { echo "startup.sh: no frame drawn" >&2; kill "$pid"; exit 1; }
  local first_at; first_at=$(now)
  sleep_until "$(awk -v s="$start_epoch" 'BEGIN {printf "%.3f", s + 5}')"
  local rss cpu0 cpu1 t0 t1 end frames
  rss=$(rss_mb "$pid")
  cpu0=$(cpu "$pid"); t0=$(now)
  sleep "$idle"
  cpu1=$(cpu "$pid"); t1=$(now)
  kill -TERM "$pid"
  wait "$pid" || true
  end=$(now)
  frames=$(sed -n 's/.*Exit after \([0-9]*\) frames.*/\1/p' "$log" | tail -1)
  # The idle frames are the share of all frames that fell into the idle interval (the rate is steady).
  awk -v s="$start" -v f="$first" -v r="$rss" -v c0="$cpu0" -v c1="$cpu1" -v t0="$t0" -v t1="$t1" \
      -v fa="$first_at" -v e="$end" -v n="${frames:-0}" -v hz="$(getconf CLK_TCK)" 'BEGIN {
    cpu = (c1 - c0) / hz
    frames = n * (t1 - t0) / (e - fa)
    printf "%.0f %s %.3f %.1f %.3f\n", 1000 * (f - s), r, cpu / (t1 - t0), frames / (t1 - t0),
           (frames > 0 ? 1000 * cpu / frames : 0)
  }' >>"$home/program.txt"
}

run_glxgears() {
  local pid start_epoch
  start_epoch=$(now)
  taskset -c "$cores" glxgears >/dev/null 2>&1 &
  pid=$!
  sleep_until "$(awk -v s="$start_epoch" 'BEGIN {printf "%.3f", s + 5}')"
  rss_mb "$pid" >>"$home/glxgears.txt"
  echo >>"$home/glxgears.txt"
  kill -TERM "$pid"
  wait "$pid" || true
}

for _ in $(seq 1 "$rounds"); do
  run_program
  run_glxgears
done

column() { awk -v c="$1" '{print $c}' "$home/program.txt" | median; }
gears=$(median <"$home/glxgears.txt")
rss=$(column 2)
echo "start_to_first_frame_ms $(column 1)"
echo "rss_5s_mb $rss"
echo "glxgears_rss_5s_mb $gears"
awk -v a="$rss" -v b="$gears" 'BEGIN {printf "rss_ratio_to_glxgears %.2f\n", a / b}'
echo "idle_cpu_share $(column 3)"
echo "idle_frames_per_s $(column 4)"
echo "idle_cpu_ms_per_frame $(column 5)"
