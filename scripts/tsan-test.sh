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
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/scripts/tsan-driver.supp" ctest --preset tsan
