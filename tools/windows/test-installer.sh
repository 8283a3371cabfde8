#!/usr/bin/env bash
# Checks the Windows installer as a user runs it, in a fresh Wine prefix with a code page other
# than Russian: an older version installed silently; while its program runs, this version's
# silent upgrade and the silent uninstall fail and change nothing; closed, this one goes over
# it (keeping the user's desktop shortcut) and over itself, each time the files, the shortcuts
# and the "Apps & features" entry checked and the program started through its Start menu
# shortcut; the installed programs then pass the zip's checks (app-checks.sh); a silent uninstall
# leaves neither files, shortcuts nor entry.
#   tools/windows/test-installer.sh [tarvilon-*-setup-x64.exe] [Linux tarvilon-cli]
# Without the second argument, the `default` preset's tarvilon-cli is configured when missing
# and built.
set -euo pipefail
cd "$(dirname "$0")/../.."
setup=${1:-$(ls build/windows/tarvilon-*-setup-x64.exe 2>/dev/null | head -1)}
[[ -f $setup ]] || { echo "no installer: run tools/windows/build.sh package" >&2; exit 2; }
stage=$(ls -d build/windows/zip/*/ 2>/dev/null | head -1)
[[ -d $stage ]] || { echo "no build/windows/zip: run tools/windows/build.sh package" >&2; exit 2; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
# shellcheck source=tools/windows/app-checks.sh
source tools/windows/app-checks.sh
linux_cli=$(linux_cli_for_checks "${2:-}")
[[ -x $linux_cli ]] || { echo "no Linux build of tarvilon-cli at $linux_cli" >&2; exit 2; }

# The English one, whatever the caller's: Wine takes its ANSI code page (1252) from it, in which
# the folder's name cannot be written.
export LC_ALL=C.UTF-8
checks_begin
fresh_wine_prefix "$stage"

# The user's folders, as this Wine prefix has them.
windows_dir() { winepath -u "$(wine cmd /c echo "%$1%" </dev/null 2>/dev/null | tr -d '\r')"; }
inst=$(windows_dir LOCALAPPDATA)/Programs/Тарвилон
shortcut=$(windows_dir APPDATA)/Microsoft/Windows/Start\ Menu/Programs/Тарвилон.lnk
desktop=$(windows_dir USERPROFILE)/Desktop/Тарвилон.lnk
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarvilon'

# An installer runs to its end (Wine's server waits for every program of the prefix).
run_setup() {
  wine "$@" </dev/null >/dev/null 2>&1 || fail "$* ended with status $?"
  wineserver -w
}

# The processes of this prefix whose command line matches PATTERN, by id: another check on the
# machine runs programs of the same names in a prefix of its own.
prefix_processes() {
  local pid
  for pid in $(pgrep -u "$(id -u)" -f "$1"); do
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
  done
  return 0
}

# Waits up to 30 s until this prefix has a process matching PATTERN (status 1 if none came).
wait_for_process() {
  local _
  for _ in $(seq 300); do
    [[ -n $(prefix_processes "$1") ]] && return 0
    sleep 0.1
  done
  return 1
}

# Waits up to 60 s until no process of this prefix matches PATTERN.
wait_for_no_process() {
  local _
  for _ in $(seq 600); do
    [[ -z $(prefix_processes "$1") ]] && return 0
    sleep 0.1
  done
  fail "still running after 60 s: $1"
}

# The window program runs from the installed folder, on a virtual display, until stop_program.
start_program() {
  xvfb-run -a wine "$inst/tarvilon.exe" </dev/null >/dev/null 2>&1 &
  program_runner=$!
  wait_for_process 'Programs[\/]Тарвилон[\/]tarvilon\.exe' || fail "tarvilon.exe did not start"
}
stop_program() {
  local pid
  for pid in $(prefix_processes 'Programs[\/]Тарвилон[\/]tarvilon\.exe'); do kill "$pid"; done
  wait "$program_runner" 2>/dev/null || true
  wait_for_no_process 'Programs[\/]Тарвилон[\/]tarvilon\.exe'
}

# The shortcut LNK, opened as Explorer opens it, starts the installed tarvilon.exe.
start_through_shortcut() {
  local lnk=$1 pid
  xvfb-run -a wine start /unix "$lnk" </dev/null >/dev/null 2>&1 &
  program_runner=$!
  wait_for_process 'Programs[\/]Тарвилон[\/]tarvilon\.exe' || fail "$lnk did not start tarvilon.exe"
  pid=$(prefix_processes 'Programs[\/]Тарвилон[\/]tarvilon\.exe' | head -1)
  echo "${lnk#"$WINEPREFIX"/dosdevices/} started $(tr '\0' ' ' <"/proc/$pid/cmdline" | sed 's/ *$//')"
  for pid in $(prefix_processes 'Programs[\/]Тарвилон[\/]tarvilon\.exe'); do kill "$pid"; done
  wait "$program_runner" 2>/dev/null || true
  wait_for_no_process 'Programs[\/]Тарвилон[\/]tarvilon\.exe'
  wineserver -w
}

# The state a refused run must leave: the folder's files, the entry and the shortcut as recorded.
snapshot() {
  (cd "$inst" && find . -type f -exec md5sum {} + | LC_ALL=C sort)
  read_entry
  cat "$tmp/entry.txt"
  md5sum "$shortcut" | cut -d' ' -f1
}

# The uninstall entry's values as NAME=VALUE lines: `reg query` prints them in the console's
# code page, where Cyrillic is lost; `reg export` writes UTF-16.
read_entry() {
  wine reg query "$key" </dev/null >/dev/null 2>&1 || fail "no uninstall entry $key"
  rm -f "$tmp/entry.reg"
  wine reg export "$key" "$(winepath -w "$tmp/entry.reg")" /y </dev/null >/dev/null 2>&1
  python3 - "$tmp/entry.reg" >"$tmp/entry.txt" <<'PY'
import re, sys
for line in open(sys.argv[1], encoding="utf-16").read().splitlines():
    m = re.fullmatch(r'"(\w+)"=(?:"(.*)"|dword:([0-9a-f]{8}))', line)
    if m:
        value = m[2].replace('\\"', '"').replace("\\\\", "\\") if m[2] is not None else int(m[3], 16)
        print(f"{m[1]}={value}")
PY
}
entry() { sed -n "s/^$1=//p" "$tmp/entry.txt"; }

# The installed folder holds exactly the stage's files and the uninstaller; the entry and the
# shortcut say VERSION; a desktop shortcut is there when the second argument says so.
check_installed() {
  local want=$1 want_desktop=${2:-} size lnk
  read_entry
  diff <(cd "$stage" && find . -type f | LC_ALL=C sort) \
    <(cd "$inst" && find . -type f ! -name uninstall.exe | LC_ALL=C sort) ||
    fail "the installed files are not the zip's (version $want)"
  [[ -f $inst/uninstall.exe ]] || fail "no uninstaller"
  cmp -s "$stage/tarvilon.exe" "$inst/tarvilon.exe" || fail "tarvilon.exe is not the zip's"
  [[ -f $shortcut ]] || fail "no Start menu shortcut at $shortcut"
  if [[ -n $want_desktop ]]; then
    [[ -f $desktop ]] || fail "the desktop shortcut the user had is gone"
  else
    [[ ! -e $desktop ]] || fail "a desktop shortcut, which is not chosen by default"
  fi
  # A shortcut holds its target's path in UTF-16, and no link info: Wine would take the target
  # from that path in the ANSI code page.
  for lnk in "$shortcut" ${want_desktop:+"$desktop"}; do
    python3 - "$lnk" <<'PY' || fail "$lnk: not a shortcut to tarvilon.exe without link info"
import struct, sys
data = open(sys.argv[1], "rb").read()
flags = struct.unpack_from("<I", data, 20)[0]
sys.exit(not (flags & 0x01) or flags & 0x02 or "\\Тарвилон\\tarvilon.exe".encode("utf-16-le") not in data)
PY
  done
  [[ $(entry DisplayName) == Тарвилон ]] || fail "DisplayName: $(entry DisplayName)"
  [[ $(entry DisplayVersion) == "$want" ]] || fail "DisplayVersion: $(entry DisplayVersion), not $want"
  [[ $(entry Publisher) == 'Разработчики Тарвилона' ]] || fail "Publisher: $(entry Publisher)"
  [[ $(entry DisplayIcon) == *'\Programs\Тарвилон\tarvilon.exe,0' ]] || fail "DisplayIcon: $(entry DisplayIcon)"
  [[ $(entry UninstallString) == *'\uninstall.exe"' ]] || fail "UninstallString: $(entry UninstallString)"
  [[ $(entry URLInfoAbout) == https://tarvilon.ru/ ]] || fail "URLInfoAbout: $(entry URLInfoAbout)"
  [[ $(entry HelpLink) == https://tarvilon.ru/ ]] || fail "HelpLink: $(entry HelpLink)"
  [[ $(entry Contact) == info@tarvilon.ru ]] || fail "Contact: $(entry Contact)"
  # EstimatedSize is in KB, within a tenth of the folder's size.
  size=$(($(entry EstimatedSize)))
  local du_kb
  du_kb=$(du -sk "$inst" | cut -f1)
  ((size > du_kb * 9 / 10 && size < du_kb * 11 / 10)) || fail "EstimatedSize $size KB, folder $du_kb KB"
  echo "installed $want: $(find "$inst" -type f | wc -l) files, $size KB in the entry, shortcut and entry present"
}

# An older version with a file this one does not have: installing over it must remove that file.
mkdir -p "$tmp/old"
cp -a "$stage" "$tmp/old/stage"
echo "only in the old version" >"$tmp/old/stage/old-only.txt"
tools/windows/make-installer.sh "$tmp/old/stage" "$tmp/old/tarvilon-0.0.1-setup-x64.exe" 0.0.1
run_setup "$tmp/old/tarvilon-0.0.1-setup-x64.exe" /S
[[ -f $inst/old-only.txt ]] || fail "the older version's own file is not installed"
read_entry
[[ $(entry DisplayVersion) == 0.0.1 ]] || fail "the older version: DisplayVersion $(entry DisplayVersion)"
[[ ! -e $desktop ]] || fail "a desktop shortcut, which is not chosen by default"
echo "installed 0.0.1 with its own old-only.txt"

# While Тарвилон runs, neither an upgrade nor the uninstaller may start: Windows would keep the
# running program's files, so either would leave a mix of versions or files behind. Silent,
# each ends with status 3 and changes nothing. The uninstaller as "Apps & features" starts it
# copies itself and ends at once (its status says nothing); in place (_?=) it ends with the
# status of the uninstall.
before=$(snapshot)
start_program
set +e
wine "$setup" /S </dev/null >/dev/null 2>&1
status=$?
set -e
((status == 3)) || fail "the upgrade while tarvilon.exe runs ended with status $status, not 3"
[[ $(snapshot) == "$before" ]] || fail "the refused upgrade changed the installation"
echo "upgrade while tarvilon.exe runs: status 3, nothing changed"
set +e
wine "$inst/uninstall.exe" /S "_?=$(winepath -w "$inst")" </dev/null >/dev/null 2>&1
status=$?
set -e
((status == 3)) || fail "the uninstall while tarvilon.exe runs ended with status $status, not 3"
wine "$inst/uninstall.exe" /S </dev/null >/dev/null 2>&1 || fail "uninstall.exe /S: status $?"
wait_for_no_process '~nsu'
[[ $(snapshot) == "$before" ]] || fail "the refused uninstall changed the installation"
echo "uninstall while tarvilon.exe runs: status 3 in place, nothing changed either way"
stop_program
wineserver -w

# The user had chosen a desktop shortcut for 0.0.1: the upgrade keeps it.
cp "$shortcut" "$desktop"
run_setup "$setup" /S
check_installed "$version" desktop
echo "over 0.0.1: the older version's files are gone, the desktop shortcut kept"
run_setup "$setup" /S
check_installed "$version" desktop
echo "over itself: the same files"
start_through_shortcut "$shortcut"
start_through_shortcut "$desktop"

app_checks "$inst" "$linux_cli" "$tmp"

run_setup "$inst/uninstall.exe" /S
wait_for_no_process '~nsu'
wineserver -w
[[ ! -e $inst ]] || fail "left after uninstalling: $(find "$inst" | head)"
[[ ! -e $shortcut ]] || fail "the Start menu shortcut is left after uninstalling"
[[ ! -e $desktop ]] || fail "the desktop shortcut is left after uninstalling"
if wine reg query "$key" </dev/null >/dev/null 2>&1; then fail "the uninstall entry is left"; fi
echo "uninstalled: no folder, shortcut or entry left"
echo "installer test passed: $(basename "$setup") ($(du -k "$setup" | cut -f1) KB)"
