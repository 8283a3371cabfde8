# Sourced by test-zip.sh and test-installer.sh: what both need to check a Тарвилон folder as a
# user has it, unpacked or installed, in a fresh Wine prefix.
# shellcheck source=tools/windows/wine-env.sh
source tools/windows/wine-env.sh

# The Linux tarvilon-cli the Windows one is compared with, on stdout: the one named, else the
# default preset's, configured when the clone has none yet and brought up to date.
#   linux_cli_for_checks [PATH]
linux_cli_for_checks() {
  if [[ -n ${1:-} ]]; then
    echo "$1"
    return
  fi
  tools/setup.sh >&2
  [[ -f build/default/CMakeCache.txt ]] || cmake --preset default >/dev/null
  cmake --build --preset default --target tarvilon-cli -j "${TARVILON_JOBS:-$(nproc)}" >&2
  echo build/default/cli/tarvilon-cli
}

# A folder of the checks' own in $tmp, removed with the site's server and the Wine prefix in it
# when the script ends; fail() ends the script with a message.
checks_begin() {
  tmp=$(mktemp -d)
  server=
  trap checks_end EXIT
}
checks_end() {
  [[ -n $server ]] && kill "$server" 2>/dev/null
  WINEPREFIX=$tmp/wine wineserver -k 2>/dev/null || true
  rm -rf "$tmp"
}
fail() { echo "FAILED: $*" >&2; exit 1; }

# An empty Wine prefix in $tmp/wine with no DLL path, for the programs of APP_DIR: they and Wine
# load the DLLs shipped there, the user folders are inside the prefix (wine-env.sh). Wine's
# server and services are started apart, so they do not hold the programs' output open.
#   fresh_wine_prefix APP_DIR
fresh_wine_prefix() {
  export WINEPREFIX=$tmp/wine WINEDEBUG=-all
  unset WINEPATH
  WINEDLLOVERRIDES=$wine_base_overrides wineboot -i </dev/null >/dev/null 2>&1 || true
  wineserver -w
  wine_keep_user_folders_inside
  wine_use_shipped_dlls "$1"
  WINEDLLOVERRIDES=$(wine_overrides "$1")
  export WINEDLLOVERRIDES
  wineserver -p5 </dev/null >/dev/null 2>&1 || true
  wine cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
}

# tarvilon-cli.exe loads the copy shipped in APP_DIR of each DLL Wine also has built in.
check_shipped_dlls_load() {
  local app=$1 loaded file name
  loaded=$(WINEDEBUG=+loaddll wine "$app/tarvilon-cli.exe" --help </dev/null 2>&1 >/dev/null | tr -d '\r')
  while read -r file; do
    name=${file##*/}
    grep -qiE "Loaded L\".*\\\\${name//./\\.}\" at [0-9A-Fa-f]+: native" <<<"$loaded" ||
      fail "$name: not the shipped copy: $(grep -i "$name" <<<"$loaded" | head -1)"
    echo "$name: the shipped copy is loaded"
  done < <(wine_shadowed_dlls "$app")
}

# The checks of the folder APP_DIR in the Wine prefix $WINEPREFIX, against a small site served on
# loopback from this machine.
#   app_checks APP_DIR LINUX_CLI TMP_DIR
# The headless command's output must be the Linux build's, byte for byte (after line ends);
# a report into a Cyrillic folder must read back with openpyxl; the window must start; the
# licence must be there. The site's server is $server, for checks_end to end.
app_checks() {
  local app=$1 linux_cli=$2 tmp=$3 site url linux_status windows_status status
  grep -q '^MIT License' "$app/LICENSE.txt" || fail "no LICENSE.txt in $app"
  check_shipped_dlls_load "$app"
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

  # The window starts on the folder's own platform plugin, on a virtual display, and stays up
  # until it is ended.
  set +e
  xvfb-run -a timeout 10 wine "$app/tarvilon.exe" </dev/null >/dev/null 2>&1
  status=$?
  set -e
  ((status == 124)) || fail "the window program ended by itself with status $status"
}
