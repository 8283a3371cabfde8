#!/usr/bin/env bash
# Installs whatever Debian packages from tools/debian-packages.txt are missing;
# `tools/setup.sh NAME` does the same for tools/NAME-packages.txt (bench, report-pdf),
# `tools/setup.sh FILE` for FILE.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list="$here/debian-packages.txt"
if [[ -n "${1:-}" && -f "$here/${1}-packages.txt" ]]; then
  list="$here/${1}-packages.txt"
elif [[ -n "${1:-}" ]]; then
  list=$1
fi
missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done <"$list"
if ((${#missing[@]} == 0)); then
  exit 0
fi
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
