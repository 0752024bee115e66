#!/usr/bin/env bash
# Builds KervFilaro.dll and its test programs with the windows-cross preset and runs them under Wine on
# a virtual X display. A Linux build of the same tree (build-winref) renders the reference frame the
# DLL's picture is compared with. Needs root or sudo for the packages and the GLEW source fetch.
set -euo pipefail
cd "$(dirname "$0")/.."

windows_packages=(mingw-w64 g++-mingw-w64-x86-64 wine64 xvfb xauth dpkg-dev googletest)
reference_build=build-winref
prefix=$PWD/build-win/wine-prefix
wineserver=/usr/lib/wine/wineserver

install_windows_packages() {
  dpkg -s "${windows_packages[@]}" >/dev/null 2>&1 && return
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${windows_packages[@]}"
}

# The DLL is checked against the Linux library's frame, so that library is built first.
build_reference() {
  cmake -S . -B "$reference_build" -DCMAKE_BUILD_TYPE=Release -DKF_BUILD_TOOLS=OFF
  cmake --build "$reference_build" -j2 --target kf_reference_frame
}

build_windows() {
  cmake --preset windows-cross \
    -DKF_LINUX_REFERENCE_PROGRAM="$PWD/$reference_build/tests/windows/kf_reference_frame"
  cmake --build --preset windows-cross
}

# Wine keeps helper processes and its server alive after the tests; end them with the display.
run_tests_under_wine() {
  xvfb-run -a -s "-screen 0 640x480x24" bash -c '
    status=0
    ctest --preset windows-cross -j2 --timeout 300 || status=$?
    WINEPREFIX="$1" "$2" -k || true
    exit $status' _ "$prefix" "$wineserver"
}

./scripts/install-deps.sh
install_windows_packages
start=$SECONDS
build_reference
build_windows
built=$SECONDS
run_tests_under_wine
echo "windows-test: build $((built - start)) s, tests under Wine $((SECONDS - built)) s," \
  "KervFilaro.dll $(stat -c %s build-win/bin/KervFilaro.dll) bytes"
