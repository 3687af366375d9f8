#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (AddressSanitizer) and runs every test with
# CTest under a private Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-deps.sh

build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZT_SANITIZE=ON -DZT_BUILD_TESTS=ON \
  -DZT_BUILD_FUZZ=ON >/dev/null
cmake --build "$build"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"

# The tests' peers and helpers run on Debian's python3 (installed above): a version manager's shim
# earlier on PATH costs seconds at every start.
export PATH="/usr/bin:$PATH"

# Mesa draws on the calling thread: CTest already runs tests side by side. Its shader cache is shared by
# every test of this run (each test has a HOME of its own) and starts empty.
export LP_NUM_THREADS=0
export MESA_SHADER_CACHE_DIR="$build/mesa-shader-cache"
rm -rf "$MESA_SHADER_CACHE_DIR"

jobs=$(nproc)
ctest --test-dir "$build" --output-on-failure -j "$jobs" -LE gl "$@"
# Tests on Mesa keep every ASan check but the leak scan: LeakSanitizer's exit scan crashes
# on Mesa's threads ("Tracer caught signal 11"), and what Mesa leaves behind after glfwTerminate comes
# from an unloaded library that no suppression can name. The tests without a display check leaks.
ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" scripts/xvfb.sh ctest --test-dir "$build" --output-on-failure -j "$jobs" -L gl "$@"
