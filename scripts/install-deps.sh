#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the renderer need (as root, or with sudo), and
# any further packages named as arguments (the fuzz build's clang, for one). Chromium and its driver are
# for the tests of the renderer's preview page, which drive it headless.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libegl-dev libegl-mesa0 libgl1-mesa-dri libgl-dev libglew-dev
  libgtest-dev libbenchmark-dev
  libavformat-dev libavcodec-dev libavfilter-dev libswscale-dev libswresample-dev libavutil-dev ffmpeg
  libaubio-dev
  libstb-dev libcli11-dev glslang-tools
  libcpp-httplib-dev nlohmann-json3-dev zlib1g-dev chromium chromium-driver
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
