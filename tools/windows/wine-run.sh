#!/usr/bin/env bash
# Runs a Windows program under Wine for ctest and test discovery:
#   wine-run.sh DLL_DIR[:DLL_DIR...] PROGRAM.exe [ARGS...]
# The Wine prefix is one of the build's own (TARVILON_WINEPREFIX, else beside the cache), made
# once under a lock so that parallel tests do not race its first start. Its user folders are
# its own, not links to the home folder, and the programs load the DLLs of DLL_DIR, also where
# Wine has one of the same name (wine-env.sh).
set -euo pipefail
dll_dirs=$1
shift
# shellcheck source=tools/windows/wine-env.sh
source "$(dirname "$0")/wine-env.sh"
export WINEPREFIX=${TARVILON_WINEPREFIX:-${TARVILON_WINDOWS_CACHE:-$HOME/.cache/tarvilon-windows}/wine-$(id -u)}
export WINEPATH=${dll_dirs//:/;}
export WINEDEBUG=${WINEDEBUG:--all}
IFS=: read -ra dll_dir_list <<<"$dll_dirs"
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-$(wine_overrides "${dll_dir_list[@]}")}
ready() {
  [[ -f $WINEPREFIX/system.reg ]] && ! wine_has_home_links && wine_has_shipped_dlls "${dll_dir_list[@]}"
}
if ! ready; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [[ ! -f $WINEPREFIX/system.reg ]]; then
      WINEDLLOVERRIDES=$wine_base_overrides wineboot -i </dev/null >/dev/null 2>&1 9>&- || true
      wineserver -w 9>&- || true
    fi
    wine_keep_user_folders_inside
    wine_use_shipped_dlls "${dll_dir_list[@]}"
  ) 9>"$WINEPREFIX.lock"
fi
# The Wine server and Wine's own services outlive the program that starts them, holding its
# output open. Started here first, they do not, so the caller sees the output end with the
# program.
running() { pgrep -u "$(id -u)" -x 'wineserver(64)?' >/dev/null; }
if ! running; then
  (
    flock 9
    if ! running; then
      # Without the lock's descriptor, or the lock would last as long as they do.
      wineserver -p30 </dev/null >/dev/null 2>&1 9>&- || true
      wine cmd /c exit 0 </dev/null >/dev/null 2>&1 9>&- || true
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
