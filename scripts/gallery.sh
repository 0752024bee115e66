#!/usr/bin/env bash
# Renders the pictures of docs/: one contact sheet per host parameter over the built-in demo clip (every
# label of an option parameter), and the demo still the README opens with, as small JPEGs in docs/gallery/.
# The debris parameters are shown with Scope "Person": debris is born on the subject's edge, so with the whole
# frame as the subject no piece ever appears.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
build=${BUILD_DIR:-build/release}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target KervFilaro filaro-render
render="$build/tools/filaro-render/filaro-render"
gallery=docs/gallery
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$gallery"

jpeg() { # PNG → JPEG, quality chosen to keep a sheet near 100 KB
  ffmpeg -v error -y -i "$1" -q:v 6 "$2"
}

# sheet NAME SWEEP [renderer options]: the sheet of one parameter at frame 40, where the demo figure is in
# mid-stride and the strands are lit (they fade while it stands).
sheet() {
  local name=$1 sweep=$2
  shift 2
  echo "$name: $sweep $*"
  "$render" -q -y --size 480x270 --frames "${frames:-41}" --sheet-width 240 --sweep "$sweep" --sheet "$work/$name.png" "$@"
  jpeg "$work/$name.png" "$gallery/$name.jpg"
}

# The debris sheets at frame 59: pieces shed during the stride have had time to fly and land.
debris_sheet() {
  frames=60 sheet "$@"
}

person=(--set Scope=Person)
# The strands follow motion wherever it is; the subject shapes the studio look, whose rim traces it.
subject=(--set Studio_3D=1)
sheet Density Density=8:128:5
sheet Width Width=0:1:5
sheet Glow Glow=0:1:5
sheet Desat Desat=0:1:5
sheet Speed Speed=0:4:5
sheet Dash Dash=0:1:5
sheet Motion_Sens Motion_Sens=0:1:5
sheet Motion_Decay Motion_Decay=0.8:0.99:5
sheet Volume_3D Volume_3D=0:1:5 "${person[@]}"
sheet Mix Mix=0:1:5
sheet Studio_3D Studio_3D=0:1:5 "${person[@]}"
debris_sheet Debris Debris=0:1:5 "${person[@]}" --set Material=Sparks
debris_sheet Collide Collide=0:1:5 "${person[@]}" --set Material=Solid --set Debris=0.8
debris_sheet Ground Ground=0:1:3 "${person[@]}" --set Material=Solid --set Debris=0.8
debris_sheet Material Material=all "${person[@]}" --set Debris=0.8
sheet Edge_Smooth Edge_Smooth=0:1:5 "${person[@]}" "${subject[@]}"
sheet Inertia Inertia=0:2:5
sheet Scope Scope=all "${subject[@]}"
sheet Mask_Source Mask_Source=all "${person[@]}" "${subject[@]}"
sheet Luma_Key Luma_Key=0:1:5 "${person[@]}" "${subject[@]}" --set "Mask_Source=Luma Key"
sheet Render_Scale Render_Scale=all

echo "demo still"
"$render" -q -y --frames 81 --stills "$work/demo" --still-every 80
jpeg "$work/demo/frame_000080.png" "$gallery/demo.jpg"
ls -l "$gallery"
