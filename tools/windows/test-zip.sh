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
[[ -f $zip ]] || { echo "no zip: run tools/windows/build.sh package" >&2; exit 2; }
# shellcheck source=tools/windows/app-checks.sh
source tools/windows/app-checks.sh
linux_cli=$(linux_cli_for_checks "${2:-}")
[[ -x $linux_cli ]] || { echo "no Linux build of tarvilon-cli at $linux_cli" >&2; exit 2; }

checks_begin
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$tmp/unpacked"
app=$(ls -d "$tmp"/unpacked/*/)
fresh_wine_prefix "$app"

app_checks "$app" "$linux_cli" "$tmp"
echo "zip test passed: $(basename "$zip") runs unpacked in an empty Wine prefix"
