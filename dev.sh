#!/usr/bin/env bash
# One entry point for a new machine: installs what is missing, builds, then runs or tests.
#   ./dev.sh run   - set up, build and launch the program
#   ./dev.sh test  - set up, build and run the whole test suite (plain, sanitizers, fuzz)
# TARVILON_WERROR=ON turns warnings into errors (the CI build); TARVILON_JOBS limits the build.
set -euo pipefail
cd "$(dirname "$0")"
jobs=${TARVILON_JOBS:-$(nproc)}  # a shared machine may ask for fewer

export TARVILON_WERROR="${TARVILON_WERROR:-OFF}"

build() {
  cmake --preset "$1" -DTARVILON_WERROR="$TARVILON_WERROR" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

case "${1:-}" in
  run)
    shift
    tools/setup.sh
    build default
    if [[ -x build/default/tarvilon ]]; then
      exec build/default/tarvilon "$@"
    fi
    exec build/default/cli/tarvilon-cli --help
    ;;
  test)
    tools/setup.sh
    for preset in default asan tsan; do
      echo "=== $preset build and tests ==="
      build "$preset"
      ctest --preset "$preset"
    done
    echo "=== Debian package ==="
    cpack --preset deb | tail -n 1
    echo "=== windows build and tests (under Wine) ==="
    tools/windows/build.sh ci
    if [[ -x tools/fuzz.sh ]]; then
      echo "=== fuzz ==="
      tools/fuzz.sh
    fi
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
