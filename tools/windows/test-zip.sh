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

# The site: pages, a broken link, an external one, a page in windows-1251 with a Cyrillic name.
site=$tmp/site
mkdir -p "$site"
printf '<a href="/ok.html">ok</a> <a href="/gone.html">gone</a> <a href="/%%D0%%BF.html">p</a> <a href="http://127.0.0.2:9/x">x</a>\n' >"$site/index.html"
printf '<a href="/">home</a>\n' >"$site/ok.html"
printf '<meta charset="windows-1251"><a href="/ok.html?\xef">\xcf\xf0\xe8\xe2\xe5\xf2</a>\n' >"$site/п.html"
python3 - "$site" "$tmp/port" <<'PY' &
import functools, http.server, os, sys
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=sys.argv[1]))
open(sys.argv[2] + ".part", "w").write(str(server.server_address[1]))
os.rename(sys.argv[2] + ".part", sys.argv[2])
server.serve_forever()
PY
server=$!
for _ in $(seq 100); do [[ -f $tmp/port ]] && break; sleep 0.1; done
url=http://127.0.0.1:$(cat "$tmp/port")/

set +e
"$linux_cli" --no-color --delay 0 --timeout 5 "$url" >"$tmp/linux.txt"
linux_status=$?
wine "$app/tarvilon-cli.exe" --no-color --delay 0 --timeout 5 "$url" </dev/null >"$tmp/windows.txt" 2>"$tmp/windows.err"
windows_status=$?
set -e
tr -d '\r' <"$tmp/windows.txt" >"$tmp/windows-lf.txt"
diff -u "$tmp/linux.txt" "$tmp/windows-lf.txt" || fail "the Windows command's output differs from Linux's"
((linux_status == windows_status)) || fail "exit status $windows_status on Windows, $linux_status on Linux"
echo "same output and exit status ($windows_status) as the Linux build: $(wc -l <"$tmp/linux.txt") lines"

mkdir -p "$tmp/Отчёты"
wine "$app/tarvilon-cli.exe" --delay 0 --timeout 5 --report "Z:$tmp/Отчёты/отчёт.xlsx" "$url" \
  </dev/null >/dev/null 2>"$tmp/report.err" || true
grep -q 'Отчёт сохранён' "$tmp/report.err" || fail "report: $(cat "$tmp/report.err")"
/usr/bin/python3 -c 'import openpyxl, sys; print("report read back:", openpyxl.load_workbook(sys.argv[1]).sheetnames)' \
  "$tmp/Отчёты/отчёт.xlsx"

# The window starts on the zip's own platform plugin, on a virtual display, and stays up until it
# is ended.
set +e
xvfb-run -a timeout 10 wine "$app/tarvilon.exe" </dev/null >/dev/null 2>&1
status=$?
set -e
((status == 124)) || fail "the window program ended by itself with status $status"
echo "zip test passed: $(basename "$zip") runs unpacked in an empty Wine prefix"
