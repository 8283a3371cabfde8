#!/usr/bin/env bash
# One entry point for a new machine: installs what is missing, builds, then runs or tests.
#   ./dev.sh run   - set up, build and launch the program
#   ./dev.sh test  - set up, build and run the whole test suite (plain, sanitizers, packages,
#                    Windows under Wine, fuzz); ends with the steps it ran and those it skipped
# TARVILON_WERROR=ON turns warnings into errors (the CI build); TARVILON_JOBS limits the build.
# TARVILON_SKIP="windows deb-install ..." leaves out steps by name (the summary says so).
# TARVILON_CI=1 (set by .ci/run) fails the run when a step was skipped for any other reason,
# and builds the Windows library cache when it is missing instead of skipping Windows.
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
    source tools/test-steps.sh
    step setup "install missing packages" tools/setup.sh
    if [[ ${TARVILON_CI:-} == 1 ]]; then
      # The benchmarks' smoke run needs nginx; elsewhere it is left to `tools/setup.sh bench`,
      # since the package starts a system web server where systemd runs.
      step setup-bench "install the benchmarks' missing packages" tools/setup.sh bench
      # LibreOffice, for the check of the report printed to PDF; too large for every machine.
      step setup-report-pdf "install the report PDF check's missing packages" \
        tools/setup.sh report-pdf
    fi
    step format "clang-format check" tools/format.sh --check
    for preset in default asan tsan; do
      step "$preset" "$preset build and tests" bash -c \
        "cmake --preset $preset -DTARVILON_WERROR=$TARVILON_WERROR >/dev/null &&
         cmake --build --preset $preset -j $jobs && ctest --preset $preset"
      if [[ $preset == default ]]; then
        step slow "the tests labelled slow, plain build only" ctest --preset slow
        step bench-smoke "every benchmark once, briefly (targets not judged)" tools/bench-smoke.sh
      fi
    done
    step deb "Debian package" bash -c 'cpack --preset deb | tail -n 1'
    if [[ $(id -u) -eq 0 ]]; then
      step deb-install ".deb installed with apt into a fresh Debian 12 root" \
        packaging/test-deb-install.sh
      step bare-setup "this command, as the README gives it, in a fresh Debian 12 root" \
        tools/test-bare-setup.sh
    else
      skip deb-install "needs root (debootstrap, chroot)"
      skip bare-setup "needs root (debootstrap, chroot)"
    fi
    windows_step
    step fuzz "fuzzers, 90 s" tools/fuzz.sh
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
