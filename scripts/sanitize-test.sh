#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer (leak checks on) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
rm -rf build/debug
cmake --preset debug
cmake --build --preset debug
ctest --preset debug -j"$(nproc)" --timeout 600
