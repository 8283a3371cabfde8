#!/usr/bin/env bash
# Checks the Windows zip as a user gets it: unpacked into an empty folder and run in a fresh
# Wine prefix with no DLL path, against a small site served on loopback from this machine.
#   tools/windows/test-zip.sh [tarvilon-*-windows-x64.zip] [Linux tarvilon-cli]
# Without the second argument, the `default` preset's tarvilon-cli is configured when missing
# and built.
# The headless command's output must be the Linux build's, byte for byte (after line ends);
# a report into a Cyrillic folder must read back with openpyxl; the window must start.
set -euo pipefail
cd "$(dirname "$0")/../.."
zip=${1:-$(ls build/windows/tarvilon-*-windows-x64.zip 2>/dev/null | head -1)}
linux_cli=${2:-build/default/cli/tarvilon-cli}
[[ -f $zip ]] || { echo "no zip: run tools/windows/build.sh package" >&2; exit 2; }
if [[ -z ${2:-} ]]; then
  # The default preset's, brought up to date with the sources; a fresh clone has none yet.
  tools/setup.sh
  [[ -f build/default/CMakeCache.txt ]] || cmake --preset default >/dev/null
  cmake --build --preset default --target tarvilon-cli -j "${TARVILON_JOBS:-$(nproc)}" >&2
fi
[[ -x $linux_cli ]] || { echo "no Linux build of tarvilon-cli at $linux_cli" >&2; exit 2; }

tmp=$(mktemp -d)
server=
cleanup() {
  [[ -n $server ]] && kill "$server" 2>/dev/null
  WINEPREFIX=$tmp/wine wineserver -k 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$tmp/unpacked"
app=$(ls -d "$tmp"/unpacked/*/)
export WINEPREFIX=$tmp/wine WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
unset WINEPATH
# Wine's server and services are started apart, so they do not hold the programs' output open.
wineserver -p5 </dev/null >/dev/null 2>&1 || true
wineboot -i </dev/null >/dev/null 2>&1 || true

# shellcheck source=tools/windows/app-checks.sh
source tools/windows/app-checks.sh
app_checks "$app" "$linux_cli" "$tmp"
echo "zip test passed: $(basename "$zip") runs unpacked in an empty Wine prefix"
