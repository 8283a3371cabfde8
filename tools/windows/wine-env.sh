# shellcheck shell=bash
# Sourced by wine-run.sh and app-checks.sh: what every Wine prefix of the checks is set up with,
# so that a check writes only inside its own folders and runs the DLLs the zip ships.

# Wine names Unix files in the locale's character set: outside a UTF-8 locale (a bare `env -i`,
# a service without LANG) a Cyrillic folder cannot be made at all. The checks' names are UTF-8,
# as the program's are.
if [[ $(locale charmap 2>/dev/null) != UTF-8 ]]; then
  export LC_ALL=C.UTF-8
fi

# No Mono or Gecko installer prompts (never needed here), and no menu builder, which would write
# icons and menu entries into the home folder for each shortcut and program.
wine_base_overrides="mscoree,mshtml=;winemenubuilder.exe=d"

# The DLLs in the folders named that Wine also has built in (zlib1.dll), one path a line. Wine
# takes its own for them, and its own user32.dll imports zlib1.dll from the system folder only,
# so a process would never load the copy shipped beside the program.
#   wine_shadowed_dlls DLL_DIR...
wine_shadowed_dlls() {
  local builtin dir file name
  for builtin in /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/wine/x86_64-windows \
    /usr/lib64/wine/x86_64-windows; do
    [[ -d $builtin ]] && break
  done
  for dir in "$@"; do
    for file in "$dir"/*.dll; do
      [[ -f $file ]] || continue
      name=${file##*/}
      [[ -f $builtin/${name,,} ]] && printf '%s\n' "$file"
    done
  done
}

# WINEDLLOVERRIDES for programs whose DLLs are in the folders named: the base ones, and the
# shipped copy ("native") of each DLL Wine also has, once wine_use_shipped_dlls has put it into
# the prefix's system folder for Wine's own DLLs.
#   wine_overrides DLL_DIR...
wine_overrides() {
  local names
  names=$(wine_shadowed_dlls "$@" | sed 's|.*/||; s|\.[dD][lL][lL]$||' | tr '[:upper:]' '[:lower:]' | sort -u | paste -sd,)
  printf '%s%s\n' "$wine_base_overrides" "${names:+;$names=n}"
}

# Status 0 when the prefix's system folder holds each shadowed DLL of the folders as shipped.
#   wine_has_shipped_dlls DLL_DIR...
wine_has_shipped_dlls() {
  local file name
  while read -r file; do
    name=${file##*/}
    cmp -s "$file" "$WINEPREFIX/drive_c/windows/system32/${name,,}" || return 1
  done < <(wine_shadowed_dlls "$@")
}

# Puts each shadowed DLL of the folders into the prefix's system folder, in place of Wine's stub:
# Wine's DLLs then load the same copy as the program. Each file is renamed into place, so a
# program of the prefix that has the old one open keeps it.
#   wine_use_shipped_dlls DLL_DIR...
wine_use_shipped_dlls() {
  local file name target
  while read -r file; do
    name=${file##*/}
    target=$WINEPREFIX/drive_c/windows/system32/${name,,}
    cp "$file" "$target.new"
    mv -f "$target.new" "$target"
  done < <(wine_shadowed_dlls "$@")
}

# A new prefix links Desktop, Documents, Downloads, Music, Pictures and Videos to the home folder:
# each becomes a folder of the prefix's own.
wine_keep_user_folders_inside() {
  local link
  for link in "$WINEPREFIX"/drive_c/users/*/*; do
    [[ -L $link ]] || continue
    rm "$link"
    mkdir "$link"
  done
}

# Status 0 when the prefix still has a user folder that is a link.
wine_has_home_links() {
  [[ -n $(find "$WINEPREFIX/drive_c/users" -mindepth 2 -maxdepth 2 -type l -print -quit 2>/dev/null) ]]
}
