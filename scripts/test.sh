#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test with CTest under a private Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-deps.sh

build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZT_SANITIZE=ON -DZT_BUILD_TESTS=ON >/dev/null
cmake --build "$build"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/ubsan.supp"

# llvmpipe's worker and shader-cache threads: draw on the calling thread, cache nothing on disk.
export LP_NUM_THREADS=0
export MESA_SHADER_CACHE_DISABLE=true

jobs=$(nproc)
# Under load, LeakSanitizer's exit scan now and then crashes on Mesa's threads winding down ("Tracer
# caught signal 11") after a test has passed; a GL test therefore counts as failed only when it fails
# twice in a row.
ctest --test-dir "$build" --output-on-failure -j "$jobs" -LE gl "$@"
scripts/xvfb.sh ctest --test-dir "$build" --output-on-failure -j "$jobs" -L gl --repeat until-pass:2 "$@"
