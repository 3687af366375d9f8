#!/usr/bin/env bash
# Writes a fresh corpus and runs a fuzz target on it for a bounded time.
#   run-fuzzer.sh <fuzz target> <work folder> <seconds>
# Fails on a crash, a leak, a sanitizer report, a slow input or one that needs too much memory. The
# input that did it stays in <work folder>/artifacts (crash-*, leak-*, timeout-*, oom-*); running the
# fuzz target with that file as its only argument repeats it.
set -euo pipefail
fuzzer=$1
work=$2
seconds=$3

run="$work/run"
rm -rf "$run"
"$fuzzer" "--write-seeds=$run"
mkdir -p "$run/corpus" "$run/home" "$run/tmp" "$work/artifacts"
# A private home and temporary folder that the next run clears, whatever happened to this one.
export HOME="$run/home" TMPDIR="$run/tmp"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"

# A target's dictionary, when its seeds come with one.
dict=()
for file in "$run"/*.dict; do
  if [ -f "$file" ]; then
    dict=(-dict="$file")
  fi
done

exec "$fuzzer" "$run/corpus" "$run/seeds" "${dict[@]}" -artifact_prefix="$work/artifacts/" \
  -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=131072 -print_final_stats=1
