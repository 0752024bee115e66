#!/usr/bin/env bash
# Installs what is missing, builds, and renders the built-in demo clip through the plug-in.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
build=${BUILD_DIR:-build/release}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKF_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target KervFilaro filaro-render
mkdir -p out
# The strands widen on every beat of the demo clip's sound: a parameter driven by an expression of it.
"$build/tools/filaro-render/filaro-render" -y -o out/demo.mp4 --stills out/demo-stills --still-every 30 \
  --seconds 4 --set "Width=0.2+0.4*beat" "$@"
echo "Demo video: out/demo.mp4 (its strands pulse with the beat); stills: out/demo-stills/"
