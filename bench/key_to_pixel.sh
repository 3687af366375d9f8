#!/usr/bin/env bash
# A typed edit as a person meets it: a project of one flat red pass, the digit of "float r = 1.0;" deleted and
# typed again in turn (red to black and back), the time from each key to the first preview pixel of the new
# colour. The program runs as a person's login starts it, without the privilege to raise a thread's priority,
# on two cores beside busy loops (nice 0) on the same cores. Run it under an X server, e.g.
#   scripts/xvfb.sh bench/key_to_pixel.sh [path/to/zentrope] [edits]
# ZT_BENCH_CORES chooses the two cores (default "0,1"), ZT_BENCH_LOOPS the loops per core (default "0 1 2").
# One figure per line for each number of loops:
#   key_to_pixel_<loops>_loops_median_ms   key_to_pixel_<loops>_loops_worst_ms
# and the times of every edit after "#". ZT_BENCH_KEEP=1 keeps the work folder with the program's log.
set -euo pipefail

program=$(realpath "${1:-build/release/src/zentrope}")
edits=${2:-12}
cores=${ZT_BENCH_CORES:-0,1}
loops_list=${ZT_BENCH_LOOPS:-0 1 2}
work=$(mktemp -d)
pid=""
loops=()
cleanup() {
  [ ${#loops[@]} -gt 0 ] && kill "${loops[@]}" 2>/dev/null
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  [ -n "${ZT_BENCH_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "key_to_pixel.sh: $*" >&2; exit 1; }

cat >"$work/flat.ztproj" <<'EOF'
<ztxml v='20' a='GL3'><document><passes><pass><stages><stage type='VERTEX'><shader><source profile='GL3'><![CDATA[#version 150
in vec4 a_position;
void main() { gl_Position = vec4(a_position.xy, 0.0, 1.0); }
]]></source></shader></stage><stage type='FRAGMENT'><shader><source profile='GL3'><![CDATA[#version 150
out vec4 fragColor;
float r = 1.0;
void main() { fragColor = vec4(r, 0.0, 0.0, 1.0); }
]]></source></shader></stage></stages></pass></passes></document></ztxml>
EOF

# Sends each key through XTEST and reads one pixel of the window until it shows the new colour: the
# milliseconds from the key, one line per edit.
measure() {
  python3 - "$@" <<'EOF'
import ctypes, sys, time
window, x, y, edits = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XFree.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("no display")

def red():
    image = x11.XGetImage(display, window, x, y, 1, 1, 0xFFFFFFFF, 2)
    if not image:
        return -1
    # XImage begins with four ints, then the pixel data; a 24-bit pixel is stored as B, G, R, X.
    data = ctypes.cast(image + 16, ctypes.POINTER(ctypes.c_void_p))[0]
    value = ctypes.cast(data, ctypes.POINTER(ctypes.c_ubyte))[2]
    x11.XFree(data)
    x11.XFree(image)
    return value

for _ in range(edits):
    to_red = red() < 128
    key = x11.XKeysymToKeycode(display, 0x31 if to_red else 0xFF08)
    start = time.monotonic()
    xtst.XTestFakeKeyEvent(display, key, 1, 0)
    xtst.XTestFakeKeyEvent(display, key, 0, 0)
    x11.XFlush(display)
    took = -1
    while time.monotonic() - start < 20:
        value = red()
        if (value >= 128) if to_red else (0 <= value < 128):
            took = (time.monotonic() - start) * 1000
            break
        time.sleep(0.002)
    print(round(took))
    sys.stdout.flush()
    time.sleep(0.7)
EOF
}

for count in $loops_list; do
  home="$work/home-$count"
  mkdir -p "$home"
  places="$home/places.txt"
  HOME="$home" ZENTROPE_INSTANCE_NAME="zt-bench-k2p-$$" ZENTROPE_VIEW_FRAMES="$places" \
    taskset -c "$cores" setpriv --bounding-set -sys_nice "$program" --general.audio.enable=false \
    --general.update=false --general.debug=true --general.comments.show=false \
    --general.ui.window.size.width=1280 --general.ui.window.size.height=720 "$work/flat.ztproj" >"$home/output.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 1200); do grep -qs "drawn with every pass built" "$home/output.log" && break; sleep 0.1; done
  grep -qs "drawn with every pass built" "$home/output.log" || fail "the project did not draw"
  sleep 2
  window=$(xdotool search --onlyvisible --pid "$pid" --name "^Zentrope - flat$" | head -1)
  [ -n "$window" ] || fail "no window"
  view() { awk -v name="$1" '$1 == "view" && $6 == name {print int($2 + $4 / 2), int($3 + $5 / 2)}' "$places" | tail -1; }
  read -r cx cy < <(view code)
  read -r px py < <(view preview_master)
  # The cursor after the digit of "float r = 1.0;", the third line.
  xdotool mousemove --window "$window" "$cx" "$cy" click 1
  sleep 0.5
  xdotool key --window "$window" ctrl+Home Down Down Home
  for _ in $(seq 1 11); do xdotool key --window "$window" Right; done
  sleep 0.5
  loops=()
  for core in ${cores//,/ }; do
    for _ in $(seq 1 "$count"); do
      taskset -c "$core" bash -c 'while :; do :; done' &
      loops+=($!)
    done
  done
  sleep 1
  times=$(measure "$window" "$px" "$py" "$edits")
  [ ${#loops[@]} -gt 0 ] && kill "${loops[@]}" 2>/dev/null
  loops=()
  kill -TERM "$pid"
  wait "$pid" || true
  pid=""
  sorted=$(tr ' ' '\n' <<<"$times" | sort -g)
  echo "key_to_pixel_${count}_loops_median_ms $(awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}' <<<"$sorted")"
  echo "key_to_pixel_${count}_loops_worst_ms $(tail -1 <<<"$sorted")"
  echo "# $(tr '\n' ' ' <<<"$times")"
done
