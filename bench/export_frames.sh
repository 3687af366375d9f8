#!/usr/bin/env bash
# The frame rate while Export -> Image is pressed every 2 s, against the rate while the window idles, as a
# person meets it: the real program, the keys sent by xdotool, Mesa's HUD every half second. Run it under an
# X server, e.g.
#   scripts/xvfb.sh bench/export_frames.sh [path/to/zentrope] [back end] [width] [height] [seconds]
# ZT_BENCH_CORES chooses the cores (default 0,1). One figure per line:
#   idle_fps                  median HUD reading while idle
#   exporting_fps             median HUD reading while exporting
#   fps_ratio                 the two over each other
#   lowest_fps_ratio          the lowest reading while exporting over idle_fps
#   worst_gap_ms              the longest time without a new frame while exporting (the program's frame report)
#   pictures                  pictures written, of presses
set -euo pipefail

program=${1:-build/release/src/zentrope}
backend=${2:-GL3}
width=${3:-1920}
height=${4:-1080}
span=${5:-60}
cores=${ZT_BENCH_CORES:-0,1}
home=$(mktemp -d)
trap 'kill "${pid:-0}" "${watcher:-0}" 2>/dev/null || true; rm -rf "$home"' EXIT

export HOME="$home" ZENTROPE_INSTANCE_NAME="zt-bench-$$"
export GALLIUM_HUD=fps GALLIUM_HUD_PERIOD=0.5 GALLIUM_HUD_DUMP_DIR="$home/hud" ZENTROPE_VIEW_FRAMES="$home/frames"
# An empty shader cache, as a new user has.
export MESA_SHADER_CACHE_DIR="$home/shader-cache"
mkdir -p "$home/hud"
median() { sort -g | awk '{v[NR] = $1} END {printf "%s", v[int((NR + 1) / 2)]}'; }
now() { date +%s.%N; }

project="$home/export.ztproj"
printf "<ztxml v='20' a='GL3'><document><properties><size><x>%d</x><y>%d</y></size></properties><passes><pass/></passes></document></ztxml>" \
  "$width" "$height" >"$project"

taskset -c "$cores" "$program" --general.audio.enable=false --general.update=false "--general.renderer=$backend" \
  --general.ui.window.position.x=0 --general.ui.window.position.y=0 "$project" >"$home/output.log" 2>&1 &
pid=$!
for _ in $(seq 1 600); do
  [ -s "$home/frames" ] && [ "$(sed -n 's/^frame //p' "$home/frames" 2>/dev/null | head -1)" -gt 20 ] 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || { echo "export_frames.sh: the program ended" >&2; cat "$home/output.log" >&2; exit 1; }
  sleep 0.1
done
window=$(xdotool search --sync --onlyvisible --pid "$pid" --name "Zentrope - export" | head -1)

# The longest time without a new frame, between two marks, from the frame report sampled every 5 ms.
python3 - "$home/frames" "$home/gaps" <<'EOF' &
import os, sys, time
report, out = sys.argv[1], sys.argv[2]
frame, last, longest, marks = None, time.monotonic(), 0.0, []
while True:
    try:
        with open(report) as f:
            latest = f.readline().split()[1]
    except (OSError, IndexError):
        latest = frame
    now = time.monotonic()
    if latest != frame:
        frame, last = latest, now
    longest = max(longest, now - last)
    # Replaced whole, so that a reader never sees it empty.
    with open(out + '.new', 'w') as f:
        f.write('%d\n' % int(longest * 1000))
    os.replace(out + '.new', out)
    time.sleep(0.005)
EOF
watcher=$!

hud() { cat "$home"/hud/* 2>/dev/null | awk '{print $NF}' | grep -E '^[0-9.]+$' || true; }
sleep "$((span / 2))"
idle=$(hud | tail -n "$((span))" | median)
before=$(hud | wc -l)
gap_before=$(cat "$home/gaps")
presses=0
start=$(now)
while awk -v s="$start" -v n="$(now)" -v d="$span" 'BEGIN {exit !(n - s < d)}'; do
  xdotool windowfocus --sync "$window" && xdotool key ctrl+alt+s
  presses=$((presses + 1))
  sleep 2
done
# The gap file keeps the longest since the start: read it apart from the idle part by restarting below.
worst=$(cat "$home/gaps")
exporting=$(hud | tail -n "+$((before + 1))" | median)
lowest=$(hud | tail -n "+$((before + 1))" | sort -g | head -1)
for _ in $(seq 1 600); do
  [ "$(find "$home/Pictures" -maxdepth 1 -name 'Zentrope *' 2>/dev/null | wc -l)" -ge "$presses" ] && break
  sleep 0.1
done
kill -TERM "$pid"; wait "$pid" || true
pictures=$(find "$home/Pictures" -maxdepth 1 -name 'Zentrope *' 2>/dev/null | wc -l)
awk -v i="$idle" -v e="$exporting" -v l="$lowest" -v w="$worst" -v g="$gap_before" -v p="$pictures" -v n="$presses" 'BEGIN {
  printf "idle_fps %.1f\nexporting_fps %.1f\nfps_ratio %.2f\nlowest_fps_ratio %.2f\n", i, e, e / i, l / i
  printf "worst_gap_ms %d (idle %d)\npictures %d of %d\n", w, g, p, n
}'
