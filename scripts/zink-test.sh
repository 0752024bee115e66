#!/usr/bin/env bash
# Runs the plug-in's GL suites on a second OpenGL implementation, Mesa's zink over the lavapipe Vulkan
# driver, in a build folder of its own: what works on llvmpipe alone by chance shows here. The renderer's
# media suites stay out, to keep CI short.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh mesa-vulkan-drivers
rm -rf build/zink
cmake --preset zink
cmake --build --preset zink
# The suites' contexts must come from zink, not from llvmpipe behind it.
renderer=$(LIBGL_ALWAYS_SOFTWARE=1 MESA_LOADER_DRIVER_OVERRIDE=zink build/zink/tests/host/kfhost_context_test \
  --gtest_filter=GLContext.CreatesCore41OrLaterWithRenderer | grep "^GL ")
echo "zink-test: $renderer"
[[ $renderer == *" on zink "* ]] || { echo "zink-test: the contexts do not come from zink"; exit 1; }
ctest --preset zink
