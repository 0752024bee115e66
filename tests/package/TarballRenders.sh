#!/usr/bin/env bash
# Makes the release tarball from a finished build, unpacks it into an empty folder and renders five demo
# frames there. The renderer must find the plug-in it was packed with: no path of the build tree is in
# either, neither looks for libraries anywhere but beside itself, the loader opens the unpacked plug-in, and
# without it the renderer does not fall back on the build's.
set -euo pipefail
build=$1 work=$2 ffprobe=$3
source "$(dirname "$0")/MakePackage.sh"

make_package "$build" "$work" 'kerv-filaro-*-linux-*.tar.gz'
tar -xzf "$package" -C "$work/unpacked"
root=("$work"/unpacked/*)
render=${root[0]}/bin/filaro-render
for f in bin/filaro-render lib/libKervFilaro.so share/doc/kerv-filaro/README.md share/doc/kerv-filaro/LICENSE \
  share/doc/kerv-filaro/docs/parameters.md; do
  [ -f "${root[0]}/$f" ] || fail "the tarball has no $f"
done

plugin=${root[0]}/lib/libKervFilaro.so
for program in "$render" "$plugin"; do
  ! grep -qa "$build" "$program" || fail "$program holds a path of the build tree ($build)"
  dynamic=$(readelf -d "$program") || fail "readelf cannot read $program"
  for entry in $(sed -n 's/.*(R[UN]*PATH).*\[\(.*\)\]/\1/p' <<<"$dynamic" | tr : ' '); do
    [[ $entry == '$ORIGIN'* ]] || fail "$program looks for libraries in $entry"
  done
done
! ldd "$plugin" | grep 'not found' || fail "the plug-in's libraries are not all found"
version=$("$render" --version)
[[ $package == *"-${version##* }-"* ]] || fail "the tarball's name does not carry the version '$version'"

cd "$work"
LD_DEBUG=files env -u KERV_FILARO_PLUGIN "$render" -q --frames 5 --size 160x90 -o demo.mp4 2>loader.log ||
  fail "the unpacked renderer failed: $(grep -v '^ *[0-9]*:' loader.log)"
loaded=$(sed -n 's/.*file=\([^ ]*libKervFilaro\.so\) .*/\1/p' loader.log | head -n 1)
[ -n "$loaded" ] && [ "$(realpath "$loaded")" = "$(realpath "$plugin")" ] ||
  fail "the unpacked renderer opened '$loaded', not its own plug-in"
frames=$("$ffprobe" -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 demo.mp4)
[ "$frames" = 5 ] || fail "expected 5 frames, got '$frames'"

rm "$plugin"
code=0
env -u KERV_FILARO_PLUGIN "$render" -q --frames 1 --size 160x90 -y -o again.mp4 2>/dev/null || code=$?
[ "$code" = 5 ] || fail "without its plug-in the unpacked renderer exited $code, not 5 (plug-in does not load)"
echo "the unpacked tarball renders with its own plug-in"
