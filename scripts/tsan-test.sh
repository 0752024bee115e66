#!/usr/bin/env bash
# Builds the plug-in and its tests of several host threads and contexts with ThreadSanitizer, in a build
# folder of their own, and runs them: any access to state shared between instances that no lock orders
# fails the run. Reports from inside the GL driver are set aside by scripts/tsan-driver.supp, which
# names only the driver's own libraries.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh libtsan2
rm -rf build/tsan
cmake --preset tsan
cmake --build --preset tsan
export TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/scripts/tsan-driver.supp"
log=build/tsan/ctest-output.log
ctest --preset tsan --output-log "$log" && exit 0
# Mesa 22.3's llvmpipe now and then crashes inside its own code when two threads draw on two contexts at once
# under ThreadSanitizer, more often on a busy machine: a SEGV whose first frame is in the driver. Such a run
# says nothing of the plug-in's shared state, so the tests it stopped run once more. A data race, or a crash
# that starts anywhere else, fails the run at once.
if grep -q "WARNING: ThreadSanitizer" "$log" || ! grep -Eq "#0 .*\((swrast|kms_swrast)_dri\.so\+" "$log"; then
  exit 1
fi
echo "tsan-test: the GL driver crashed inside its own code; the tests it stopped run once more"
ctest --preset tsan --rerun-failed
