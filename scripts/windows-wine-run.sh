#!/usr/bin/env bash
# Runs one Windows program under Wine for CTest, in a private prefix: windows-wine-run.sh PREFIX PROGRAM [ARGS...]
# Wine's output goes to files and its standard input is closed: Wine's helper processes outlive the
# program, and CTest would wait for them as long as they held its pipes. The program's own output is
# passed on once it has ended. Needs an X display (xvfb-run) for the GL tests.
set -euo pipefail

prefix=$1
shift
wine=/usr/lib/wine/wine64
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The tests compare frames with the Linux ones, drawn from frame 1 with every program they need.
export FX_WAIT_BUILDS=1

if [ -z "${DISPLAY:-}" ]; then
  echo "windows-wine-run: no X display; run the tests under xvfb-run" >&2
  exit 1
fi

# A fresh prefix links Documents into the real home: the tests must write inside the prefix instead.
make_documents_private() {
  local folder
  for folder in "$WINEPREFIX"/drive_c/users/*/Documents; do
    if [ -L "$folder" ]; then
      rm "$folder"
      mkdir "$folder"
    fi
  done
}

prepare_prefix() {
  [ -f "$WINEPREFIX/.kf-ready" ] && return
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.kf-ready" ]; then
    "$wine" wineboot --init </dev/null >"$WINEPREFIX.boot.log" 2>&1
    "${wine%/*}/wineserver" --wait
    make_documents_private
    touch "$WINEPREFIX/.kf-ready"
  fi
  flock -u 9
}

prepare_prefix
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
status=0
"$wine" "$@" </dev/null >"$out" 2>"$err" || status=$?
cat "$out"
cat "$err" >&2
exit "$status"
