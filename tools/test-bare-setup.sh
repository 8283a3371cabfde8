#!/usr/bin/env bash
# Proves the Quick start on a bare system: copies this clone into a fresh Debian 12 minbase root
# (tools/debian-root.sh) and there runs `./dev.sh test` as the README gives it, as root, with a
# login's environment and nothing installed first: no variable of ours, no other package list.
# A package that any step needs and tools/debian-packages.txt lacks fails here, whatever this
# machine has installed. Within that root the step that would start this check again is
# skipped (it is this check); every other step runs or names its skip as on a user's machine.
#   tools/test-bare-setup.sh [COMMAND]   (as root; COMMAND runs in the clone inside the root
#                                         instead, e.g. 'tools/setup.sh && cmake --preset default')
# TARVILON_JOBS=N confines the run to N processors, so the command sees a machine of that size
# rather than a variable.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
clone=$(cd "$here/.." && pwd)
# shellcheck source=tools/debian-root.sh
source "$here/debian-root.sh"

if debian_root_inside; then
  echo "this is a fresh root made for a check already: a root within it would repeat that check"
  exit 75
fi
command='./dev.sh test'
[[ $# -gt 0 ]] && command="$*"

debian_root_make
# What git tracks, and new files not yet added that it would take; no build trees.
mkdir "$root/src"
git -C "$clone" ls-files -z --cached --others --exclude-standard |
  (cd "$clone" && tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -xf - -C "$root/src"
# A repository of its own, as a fresh clone is one (the tests list files through git).
git -C "$root/src" init -q
git -C "$root/src" add -A
git -C "$root/src" -c user.name=bare-setup -c user.email=bare-setup@localhost \
  commit -q -m "the clone as it was copied"
cpus=()
if [[ -n ${TARVILON_JOBS:-} ]]; then
  cpus=(taskset -c "0-$((TARVILON_JOBS - 1))")
fi
echo "bare setup: $command, in a fresh $debian_root_suite minbase root"
"${cpus[@]}" chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" USER=root LOGNAME=root SHELL=/bin/bash \
  bash -c "cd /src && $command"
echo "bare setup: passed: $command, in a fresh $debian_root_suite minbase root"
