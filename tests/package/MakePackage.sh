# Sourced by the package tests. make_package BUILD WORK PATTERN empties WORK, makes the build's release
# package in WORK/packages (and an empty WORK/unpacked) and sets `package` to the one file there that
# matches PATTERN.

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

make_package() {
  local build=$1 work=$2 pattern=$3
  rm -rf "$work"
  mkdir -p "$work/packages" "$work/unpacked"
  cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >/dev/null
  local found=("$work"/packages/$pattern)
  [ ${#found[@]} -eq 1 ] && [ -f "${found[0]}" ] || fail "expected one $pattern, found: ${found[*]}"
  package=${found[0]}
}
