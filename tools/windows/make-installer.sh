#!/usr/bin/env bash
# Makes the Windows installer from the folder the zip holds, with NSIS (packaging/windows/installer.nsi):
#   tools/windows/make-installer.sh STAGE_DIR OUTPUT.exe [VERSION]
# VERSION stands in for the build's own (the test makes an older installer with it).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
stage=$(cd "$1" && pwd)
out=$(realpath -m "$2")
values=$root/build/windows/packaging/installer-values.nsh
[[ -f $values ]] || { echo "no $values: configure the windows preset first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The file lists, from the folder itself: a file added to the zip is installed and uninstalled
# without an edit here. Folders are removed deepest first, and only when empty.
nsis_path() { local p=${1//\//\\}; printf '%s' "${p//\$/\$\$}"; }
{
  while read -r dir; do
    rel=${dir#"$stage"}
    printf 'SetOutPath "$INSTDIR%s"\n' "$(nsis_path "$rel")"
    find "$dir" -maxdepth 1 -type f | LC_ALL=C sort | while read -r file; do
      printf 'File "%s"\n' "${file//\$/\$\$}"
    done
  done < <(find "$stage" -type d | LC_ALL=C sort)
} >"$work/files.nsh"
{
  (cd "$stage" && find . -type f | LC_ALL=C sort) | while read -r file; do
    printf 'Delete "$INSTDIR\\%s"\n' "$(nsis_path "${file#./}")"
  done
  (cd "$stage" && find . -mindepth 1 -type d | LC_ALL=C sort -r) | while read -r dir; do
    printf 'RMDir "$INSTDIR\\%s"\n' "$(nsis_path "${dir#./}")"
  done
} >"$work/unfiles.nsh"
# The licence page reads UTF-8 only with a byte order mark.
{ printf '\xef\xbb\xbf'; sed 's/$/\r/' "$root/LICENSE"; } >"$work/LICENSE.txt"

defines=(-DVALUES="$values" -DSTAGE="$stage" -DOUTFILE="$out" -DLICENSE="$work/LICENSE.txt"
  -DFILES="$work/files.nsh" -DUNFILES="$work/unfiles.nsh")
[[ -n ${3:-} ]] && defines+=(-DVERSION="$3")
makensis -V2 -INPUTCHARSET UTF8 "${defines[@]}" "$root/packaging/windows/installer.nsi"
