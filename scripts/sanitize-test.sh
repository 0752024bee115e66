#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer (leak checks on) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
rm -rf build/debug
cmake --preset debug
cmake --build --preset debug

# LeakSanitizer looks for leaks as a test's process exits. Now and then, on a loaded machine, its tracer
# crashes there ("Tracer caught signal 11 ... LeakSanitizer has encountered a fatal error") after every
# assertion of the test passed, and so gives no verdict on leaks either way. A test that failed only so
# is run once more; any other failure stands, and so does a second crash.
temporary=build/debug/Testing/Temporary

# Whether the test named $1 passed its assertions and its process failed only by the tracer's crash.
only_the_tracer_crashed() {
  awk -v name="$1" '
    /^[0-9]+\/[0-9]+ Test: / { inside = (substr($0, index($0, "Test: ") + 6) == name); next }
    !inside { next }
    /^<end of output>/ { inside = 0 }
    /LeakSanitizer has encountered a fatal error/ { crashed = 1 }
    /^\[  PASSED  \] 1 test\./ { passed = 1 }
    /ERROR: (LeakSanitizer|AddressSanitizer)|runtime error:|^\[  FAILED  \]/ { other = 1 }
    END { exit !(crashed && passed && !other) }' "$temporary/LastTest.log"
}

if ctest --preset debug -j"$(nproc)" --timeout 600; then
  exit 0
fi
while IFS=: read -r _ name; do
  only_the_tracer_crashed "$name" || exit 1
  echo "LeakSanitizer's tracer crashed as '$name' exited, after it passed: it runs once more"
done <"$temporary/LastTestsFailed.log"
ctest --preset debug --rerun-failed --timeout 600
