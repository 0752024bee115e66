#!/usr/bin/env bash
# Fetches Debian's GLEW source package into DEST (its pre-generated glew.c is what the Windows build
# compiles: Debian ships no Windows build of GLEW). A deb-src entry for the archive the machine already
# uses is added for the fetch and removed afterwards, so the machine's apt setup is left as it was.
set -euo pipefail

dest=${1:?usage: windows-fetch-glew.sh DEST}
list=/etc/apt/sources.list.d/kf-glew-source.list
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

archive_url() {
  local sources=/etc/apt/sources.list.d/debian.sources
  if [ -f "$sources" ]; then
    awk '/^URIs:/ { print $2; exit }' "$sources"
  else
    awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' \
      /etc/apt/sources.list
  fi
}

url=$(archive_url)
[ -n "$url" ] || { echo "windows-fetch-glew: no Debian archive URL found" >&2; exit 1; }
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")

trap '$sudo rm -f "$list"' EXIT
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $url $codename main" | $sudo tee "$list" >/dev/null
# Refresh only the new entry; the machine's other package lists stay as they are.
$sudo apt-get update -qq -o Dir::Etc::sourcelist="$list" -o Dir::Etc::sourceparts=- -o APT::Get::List-Cleanup=0

mkdir -p "$dest"
cd "$dest"
# The files land in a folder of ours, which apt's unprivileged download user cannot write to.
apt-get source -qq -o APT::Sandbox::User=root glew >/dev/null
glew_c=$(find "$dest" -path '*/src/glew.c' | head -n 1)
[ -n "$glew_c" ] || { echo "windows-fetch-glew: glew.c not found in the source package" >&2; exit 1; }
echo "$glew_c"
