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

# Each test entry carries the environment it needs (tests/CMakeLists.txt), so that it runs alone as it runs
# here. Mesa's shader cache is shared by every test of this run (each test has a HOME of its own) and starts
# empty.
rm -rf "$build/mesa-shader-cache"

# CI keeps only the end of what a run printed: a failed run ends with its failed checks, a few lines each.
failed_checks() {
  local log="$build/Testing/Temporary/LastTest.log"
  [ -f "$log" ] || return 0
  echo "--- failed checks ---"
  # Only the sections of tests that did not pass: a passed one may print a report of a process it ended.
  awk '/^[0-9]+\/[0-9]+ Testing: / { kept = ""; n = 0 }
       /: Failure$|ERROR: AddressSanitizer|runtime error:|^FAIL:|Traceback/ { n = 8 }
       n > 0 { kept = kept $0 "\n"; n-- }
       /^Test Passed\.$/ { kept = "" }
       /^Test [A-Z][a-z]*\.$/ && !/^Test Passed/ { printf "%s", kept; kept = "" }' "$log" | cut -c1-200 | head -60
}

jobs=$(nproc)
ctest --test-dir "$build" --output-on-failure -j "$jobs" -LE gl "$@" || { failed_checks; exit 8; }
# The tests on a display share one private Xvfb.
scripts/xvfb.sh ctest --test-dir "$build" --output-on-failure -j "$jobs" -L gl "$@" || { failed_checks; exit 8; }
