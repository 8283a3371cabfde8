#!/usr/bin/env bash
# Checks the Windows installer as a user runs it, in a fresh Wine prefix: an older version
# installed silently, then this one over it and over itself, each time the files, the Start menu
# shortcut and the "Apps & features" entry checked; the installed programs then pass the zip's
# checks (app-checks.sh); a silent uninstall leaves neither files, shortcut nor entry.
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

checks_begin
fresh_wine_prefix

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
# shortcut say VERSION.
check_installed() {
  local want=$1 size
  read_entry
  diff <(cd "$stage" && find . -type f | LC_ALL=C sort) \
    <(cd "$inst" && find . -type f ! -name uninstall.exe | LC_ALL=C sort) ||
    fail "the installed files are not the zip's (version $want)"
  [[ -f $inst/uninstall.exe ]] || fail "no uninstaller"
  cmp -s "$stage/tarvilon.exe" "$inst/tarvilon.exe" || fail "tarvilon.exe is not the zip's"
  [[ -f $shortcut ]] || fail "no Start menu shortcut at $shortcut"
  # A shortcut holds its target's path in UTF-16.
  python3 -c 'import sys; sys.exit("tarvilon.exe".encode("utf-16-le") not in open(sys.argv[1], "rb").read())' \
    "$shortcut" || fail "the shortcut does not lead to tarvilon.exe"
  [[ ! -e $desktop ]] || fail "a desktop shortcut, which is not chosen by default"
  [[ $(entry DisplayName) == Тарвилон ]] || fail "DisplayName: $(entry DisplayName)"
  [[ $(entry DisplayVersion) == "$want" ]] || fail "DisplayVersion: $(entry DisplayVersion), not $want"
  [[ $(entry Publisher) == 'Разработчики Тарвилона' ]] || fail "Publisher: $(entry Publisher)"
  [[ $(entry DisplayIcon) == *'\Programs\Тарвилон\tarvilon.exe,0' ]] || fail "DisplayIcon: $(entry DisplayIcon)"
  [[ $(entry UninstallString) == *'\uninstall.exe"' ]] || fail "UninstallString: $(entry UninstallString)"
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
echo "installed 0.0.1 with its own old-only.txt"

run_setup "$setup" /S
check_installed "$version"
echo "over 0.0.1: the older version's files are gone"
run_setup "$setup" /S
check_installed "$version"
echo "over itself: the same files"

app_checks "$inst" "$linux_cli" "$tmp"

run_setup "$inst/uninstall.exe" /S
[[ ! -e $inst ]] || fail "left after uninstalling: $(find "$inst" | head)"
[[ ! -e $shortcut ]] || fail "the Start menu shortcut is left after uninstalling"
if wine reg query "$key" </dev/null >/dev/null 2>&1; then fail "the uninstall entry is left"; fi
echo "uninstalled: no folder, shortcut or entry left"
echo "installer test passed: $(basename "$setup") ($(du -k "$setup" | cut -f1) KB)"
