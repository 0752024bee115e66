#!/usr/bin/env bash
# Makes the Windows release zip from a finished MinGW build and lists it: one folder named after the
# package, holding KervFilaro.dll, README.md and LICENSE and nothing else, so nothing of the build tree
# goes out with it. The DLL is a 64-bit Windows DLL that exports plugMain; README and licence are the
# source tree's.
# Usage: ZipContents.sh BUILD WORK SOURCE_TREE OBJDUMP
set -euo pipefail
build=$1 work=$2 tree=$3 objdump=$4
source "$(dirname "$0")/MakePackage.sh"

make_package "$build" "$work" 'kerv-filaro-*-windows-x64.zip'
folder=$(basename "$package" .zip)

# A zip may or may not hold entries for its folders; only the files are compared.
listed=$(cmake -E tar tf "$package" | grep -v '/$' | sort)
expected=$(printf '%s\n' "$folder/KervFilaro.dll" "$folder/LICENSE" "$folder/README.md" | sort)
[ "$listed" = "$expected" ] || fail "the zip holds
$listed
instead of
$expected"

(cd "$work/unpacked" && cmake -E tar xf "$package")
unpacked=$work/unpacked/$folder
for document in README.md LICENSE; do
  cmp -s "$unpacked/$document" "$tree/$document" || fail "the zip's $document is not the source tree's"
done
headers=$("$objdump" -p "$unpacked/KervFilaro.dll") || fail "objdump cannot read the zip's KervFilaro.dll"
grep -q 'file format pei-x86-64' <<<"$headers" || fail "the zip's KervFilaro.dll is not a 64-bit Windows DLL"
grep -qw plugMain <<<"$headers" || fail "the zip's KervFilaro.dll does not export plugMain"
echo "the zip holds the DLL, README.md and LICENSE, and nothing else"
