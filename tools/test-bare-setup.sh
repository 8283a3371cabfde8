#!/usr/bin/env bash
# Proves the package lists on a bare system: copies this clone into a fresh Debian 12 minbase
# root (tools/debian-root.sh) and there runs `tools/setup.sh` and `tools/setup.sh bench`, then
# configures, builds and packages the default preset, starts `tarvilon-cli --help` from the
# build and runs every benchmark once, briefly (tools/bench-smoke.sh). A package that the
# build, the package step or the benchmarks need and the lists lack fails here, whatever this
# machine has installed.
#   tools/test-bare-setup.sh [COMMAND]   (as root; COMMAND runs in the clone inside the root
#                                         instead, e.g. './dev.sh test')
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
clone=$(cd "$here/.." && pwd)
# shellcheck source=tools/debian-root.sh
source "$here/debian-root.sh"

# Each step's output is kept in the root and shown only when the step fails.
steps='quiet() { "$@" >/tmp/step.log 2>&1 || { s=$?; tail -n 60 /tmp/step.log; echo "bare setup: failed: $*" >&2; exit $s; }; }
quiet tools/setup.sh
quiet tools/setup.sh bench
quiet cmake --preset default -DTARVILON_WERROR="${TARVILON_WERROR:-OFF}"
quiet cmake --build --preset default -j "${TARVILON_JOBS:-$(nproc)}"
quiet cpack --preset deb
quiet build/default/cli/tarvilon-cli --help
quiet tools/bench-smoke.sh
echo "bare setup: the lists install everything the build, the package and the benchmarks need"'
[[ $# -gt 0 ]] && steps="$*"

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
in_root env TARVILON_WERROR="${TARVILON_WERROR:-OFF}" ${TARVILON_JOBS:+TARVILON_JOBS=$TARVILON_JOBS} \
  bash -euo pipefail -c "cd /src && $steps"
