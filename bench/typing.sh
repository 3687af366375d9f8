#!/usr/bin/env bash
# Typing in a long shader as a person does it: the default project saved, its fragment text given N unused
# functions ahead of main, opened from the command line, a click into the editor, ten spaces typed 150 ms
# apart. Mesa's HUD reads the frame rate every half second; the figure is the lowest reading while typing
# over the median of the eight readings before the keys. Run it under an X server, e.g.
#   scripts/xvfb.sh bench/typing.sh [path/to/zentrope] [runs]
# Each run has a fresh home and an empty shader cache. ZT_BENCH_LINES chooses the lengths (default
# "2000 5000 10000"), ZT_BENCH_CORE_SETS the taskset core lists (default "0,1 0-3"). One figure per line,
# each the median of the runs:
#   typing_<lines>_lines_<n>cores_ratio       lowest reading while typing over the rate before
#   typing_<lines>_lines_<n>cores_fps_before  the median of the eight readings before the keys
#   typing_<lines>_lines_<n>cores_fps_lowest  the lowest reading while typing
# "While typing" runs to a second after the last key, when its compile and recovery write land.
# ZT_BENCH_KEEP=1 keeps the work folder: the program's logs and the HUD's readings of each run.
set -euo pipefail

program=$(realpath "${1:-build/release/src/zentrope}")
runs=${2:-3}
lines_list=${ZT_BENCH_LINES:-2000 5000 10000}
core_sets=${ZT_BENCH_CORE_SETS:-0,1 0-3}
work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  [ -n "${ZT_BENCH_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# No audio device and no network: neither is what is measured.
options=(--general.audio.enable=false --general.update=false --general.ui.window.position.x=0
         --general.ui.window.position.y=0)
median() { sort -g | awk '{v[NR] = $1} END {printf "%s", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
fail() { echo "typing.sh: $*" >&2; exit 1; }
lines_of() { [ -f "$1" ] && wc -l <"$1" || echo 0; }

# Waits until the command succeeds, for at most the seconds given.
wait_for() {
  local seconds=$1; shift
  for _ in $(seq 1 $((seconds * 20))); do
    "$@" && return 0
    [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null && fail "the program ended"
    sleep 0.05
  done
  return 1
}

# The window of the running program under that title.
window_of() { xdotool search --onlyvisible --pid "$pid" --name "^$1\$" 2>/dev/null | head -1; }

stop_program() {
  kill -TERM "$pid"
  wait "$pid" || true
  pid=""
}

# The default project, saved through the program's own save dialog: a stand-in for the desktop's dialog
# program answers with the path. The places of the views come with it, for the click into the editor.
prepare() {
  local home="$work/prepare-home" dialogs="$work/dialogs" places="$work/places.txt" window
  mkdir -p "$home" "$dialogs"
  printf '#!/bin/sh\ncase "$*" in *--info*|*--error*) exit 0;; esac\necho "%s"\n' "$work/default" >"$dialogs/zenity"
  chmod +x "$dialogs/zenity"
  HOME="$home" PATH="$dialogs:$PATH" ZENTROPE_INSTANCE_NAME="zt-bench-$$" ZENTROPE_VIEW_FRAMES="$places" \
    MESA_SHADER_CACHE_DIR="$work/prepare-cache" "$program" "${options[@]}" >"$work/prepare.log" 2>&1 &
  pid=$!
  wait_for 120 window_of "Zentrope - Untitled" >/dev/null || fail "no window"
  window=$(window_of "Zentrope - Untitled")
  # The editor's place once the layout has settled.
  wait_for 60 grep -qs '^view .* code$' "$places" || fail "no editor in the view report"
  sleep 2
  code=$(grep '^view .* code$' "$places" | tail -1)
  xdotool windowfocus --sync "$window" key ctrl+s
  wait_for 60 test -s "$work/default.ztproj" || fail "the project was not saved"
  stop_program
}

# The saved project with N numbered unused functions ahead of main in its GL3 fragment text.
write_long_project() {
  python3 - "$work/default.ztproj" "$2" "$1" <<'EOF'
import re, sys, zlib
source, target, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
xml = zlib.decompress(open(source, 'rb').read()).decode()
helpers = ''.join('float helper%d(float x) { return x * 1.%06d + 0.5; }\n' % (i, i) for i in range(count))
# The GL3 source of the fragment stage: its CDATA, with main's definition in it.
stage = re.search(r"<stage[^>]*type=['\"]FRAGMENT['\"].*?</stage>", xml, re.S)
gl3 = re.search(r"<source[^>]*profile=['\"]GL3['\"][^>]*><!\[CDATA\[(.*?)\]\]>", stage.group(0), re.S)
text = gl3.group(1)
at = re.search(r"^void\s+main\s*\(", text, re.M).start()
start = stage.start() + gl3.start(1)
xml = xml[:start] + text[:at] + helpers + text[at:] + xml[start + len(text):]
open(target, 'wb').write(zlib.compress(xml.encode(), 9))
EOF
}

# One run: prints "before lowest ratio".
run() {
  local cores=$1 project=$2 name=$3 home hud window x y w h count before_from typed_at before lowest
  home=$(mktemp -d -p "$work")
  hud="$home/hud"
  mkdir -p "$hud" "$home/cache"
  HOME="$home" ZENTROPE_INSTANCE_NAME="zt-bench-$$" MESA_SHADER_CACHE_DIR="$home/cache" \
    GALLIUM_HUD=fps GALLIUM_HUD_PERIOD=0.5 GALLIUM_HUD_DUMP_DIR="$hud" \
    taskset -c "$cores" "$program" "${options[@]}" "$project" >"$home/output.log" 2>&1 &
  pid=$!
  wait_for 180 window_of "Zentrope - $name" >/dev/null || fail "no window for $name"
  window=$(window_of "Zentrope - $name")
  # The rate has settled once the last eight readings lie within a fifth of their median: the opened text
  # is compiled and drawn.
  settled() {
    count=$(lines_of "$hud/fps")
    [ "$count" -ge 12 ] || return 1
    tail -8 "$hud/fps" | sort -g | awk '{v[NR] = $1} END {m = v[4]; exit !(v[1] >= 0.8 * m && v[8] <= 1.2 * m)}'
  }
  wait_for 180 settled || fail "the frame rate did not settle: $(tail -8 "$hud/fps" | tr '\n' ' ')"
  read -r x y w h <<<"$(echo "$code" | awk '{print $2, $3, $4, $5}')"
  xdotool windowfocus --sync "$window" mousemove --window "$window" --sync $((x + w / 2)) $((y + h / 2)) click 1
  # Eight readings with the cursor in the editor, before the first key.
  before_from=$(lines_of "$hud/fps")
  # The HUD's readings so far reach the count.
  readings() { [ "$(lines_of "$hud/fps")" -ge "$1" ]; }
  wait_for 30 readings $((before_from + 8)) || fail "the HUD stopped"
  typed_at=$(lines_of "$hud/fps")
  xdotool type --delay 150 "          "
  # The keys' compiles and recovery writes land up to a second after the last key.
  local typed_to; typed_to=$(($(lines_of "$hud/fps") + 2))
  wait_for 30 readings "$typed_to" || fail "the HUD stopped"
  # Unsaved edits go into the recovery project: the keys reached the editor.
  wait_for 30 test -s "$home/.Zentrope/autosave.ztproj" || fail "the keys did not reach the editor"
  stop_program
  before=$(sed -n "$((typed_at - 7)),${typed_at}p" "$hud/fps" | median)
  lowest=$(sed -n "$((typed_at + 1)),${typed_to}p" "$hud/fps" | sort -g | head -1)
  awk -v m="$before" -v l="$lowest" 'BEGIN {printf "%.1f %.1f %.2f\n", m, l, l / m}'
}

prepare
for lines in $lines_list; do
  write_long_project "$lines" "$work/long-$lines.ztproj"
  for cores in $core_sets; do
    results="$work/results-$lines-$cores.txt"
    for _ in $(seq 1 "$runs"); do
      run "$cores" "$work/long-$lines.ztproj" "long-$lines" >>"$results"
    done
    ncores=$(taskset -c "$cores" nproc)
    label="typing_${lines}_lines_${ncores}cores"
    echo "${label}_ratio $(awk '{print $3}' "$results" | median) (runs: $(awk '{print $3}' "$results" | tr '\n' ' ' | sed 's/ $//'))"
    echo "${label}_fps_before $(awk '{print $1}' "$results" | median)"
    echo "${label}_fps_lowest $(awk '{print $2}' "$results" | median)"
  done
done
