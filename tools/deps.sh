#!/usr/bin/env bash
# Installs the Debian packages of tools/packages.txt that are missing.
# Usage: tools/deps.sh [test] [bench] [run]   (the base list is always included)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
want=" base $* "

pkgs=()
while read -r line; do
  line=${line%%#*}
  [ -n "${line// }" ] || continue
  name=$(echo "$line" | awk '{print $1}')
  tag=$(echo "$line" | sed -n 's/.*\[\(.*\)\].*/\1/p')
  [ -n "$tag" ] || tag=base
  case "$want" in *" $tag "*) pkgs+=("$name") ;; esac
done < "$here/packages.txt"

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
