#!/usr/bin/env bash
# Makes the release packages in build/packages:
#   kerv-filaro-<version>-linux-x86_64.tar.gz  the plug-in, the renderer, README, licence, changelog, docs
#   kerv-filaro-<version>-windows-x64.zip      KervFilaro.dll (MinGW-w64 build), README, licence
# --linux-only skips the Windows build, which needs MinGW-w64 and fetches Debian's GLEW source (root or sudo).
set -euo pipefail
cd "$(dirname "$0")/.."

windows=1
[ "${1:-}" = "--linux-only" ] && windows=0
out=$PWD/build/packages
mkdir -p "$out"

./scripts/install-deps.sh
cmake -S . -B build/package-linux -DCMAKE_BUILD_TYPE=Release -DKF_BUILD_TESTS=OFF >/dev/null
cmake --build build/package-linux -j"$(nproc)" --target KervFilaro filaro-render
cpack --config build/package-linux/CPackConfig.cmake -B "$out"

if [ "$windows" = 1 ]; then
  ./scripts/install-deps.sh mingw-w64 g++-mingw-w64-x86-64 dpkg-dev
  cmake -S . -B build/package-windows --toolchain cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DKF_BUILD_TESTS=OFF -DKF_BUILD_TOOLS=OFF >/dev/null
  cmake --build build/package-windows -j"$(nproc)" --target KervFilaro
  cpack --config build/package-windows/CPackConfig.cmake -B "$out"
fi
rm -rf "$out/_CPack_Packages"
ls -l "$out"
