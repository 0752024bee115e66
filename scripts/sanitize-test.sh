#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer (leak checks on) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
rm -rf build/debug
cmake --preset debug
cmake --build --preset debug
# LeakSanitizer's exit check walks the dynamic TLS blocks it saw handed out, and after a test has unloaded
# the plug-in one of them can be stale: its tracer then crashes ("Tracer caught signal 11", a DTLS range
# that is no memory), in some memory layouts every time. The plug-in's thread_local state holds no heap
# pointers, so those blocks need not be tracked.
export ASAN_OPTIONS=intercept_tls_get_addr=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}
ctest --preset debug -j"$(nproc)" --timeout 600
