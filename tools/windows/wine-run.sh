#!/usr/bin/env bash
# Runs a Windows program under Wine for ctest and test discovery:
#   wine-run.sh DLL_DIR[:DLL_DIR...] PROGRAM.exe [ARGS...]
# The Wine prefix is one of the build's own (TARVILON_WINEPREFIX, else beside the cache), made
# once under a lock so that parallel tests do not race its first start.
set -euo pipefail
dll_dirs=$1
shift
export WINEPREFIX=${TARVILON_WINEPREFIX:-${TARVILON_WINDOWS_CACHE:-$HOME/.cache/tarvilon-windows}/wine-$(id -u)}
export WINEPATH=${dll_dirs//:/;}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer prompts; they are never needed here.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [[ ! -f $WINEPREFIX/system.reg ]]; then
      wineboot -i >/dev/null 2>&1 || true
      wineserver -w || true
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
