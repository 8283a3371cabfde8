# Sourced by `./dev.sh test`: runs named steps and, however the run ends, lists every step it
# ran (with its time and outcome) and every step it skipped (with the reason).
#   step NAME "what it does" COMMAND...   runs COMMAND; a failure ends the run
#   skip NAME "why"                       records a step left out
# A command that exits with status 75 could not run on this machine; its last output line
# says why and the step counts as skipped. TARVILON_SKIP="NAME ..." leaves steps out by
# choice. With TARVILON_CI=1 a skip that was not chosen fails the run: a green CI then means
# every step ran.

steps_ran=()
steps_skipped=()
steps_unchosen=0
steps_failed=
steps_started=$SECONDS

steps_summary() {
  local status=$? line
  echo
  echo "=== Steps run ($((SECONDS - steps_started)) s in all) ==="
  for line in "${steps_ran[@]}"; do echo "  ran:     $line"; done
  [[ -n $steps_failed ]] && echo "  FAILED:  $steps_failed"
  echo "=== Steps skipped ==="
  ((${#steps_skipped[@]})) || echo "  none"
  for line in "${steps_skipped[@]}"; do echo "  skipped: $line"; done
  if ((status == 0 && steps_unchosen > 0)) && [[ ${TARVILON_CI:-} == 1 ]]; then
    echo "FAILED: $steps_unchosen step(s) skipped without TARVILON_SKIP naming them; CI runs every step"
    exit 1
  fi
}
trap steps_summary EXIT

steps_chosen_skip() { [[ " ${TARVILON_SKIP:-} " == *" $1 "* ]]; }

skip() {
  local name=$1 why=$2
  echo "=== $name: skipped: $why ==="
  steps_skipped+=("$name - $why")
  if ! steps_chosen_skip "$name"; then steps_unchosen=$((steps_unchosen + 1)); fi
}

step() {
  local name=$1 what=$2 t0=$SECONDS status out
  shift 2
  if steps_chosen_skip "$name"; then
    steps_skipped+=("$name - $what: left out by TARVILON_SKIP")
    echo "=== $name: left out by TARVILON_SKIP ==="
    return 0
  fi
  echo "=== $name: $what ==="
  out=$(mktemp)
  set +e
  "$@" 2>&1 | tee "$out"
  status=${PIPESTATUS[0]}
  set -e
  if ((status == 75)); then
    skip "$name" "$(tail -n 1 "$out")"
    rm -f "$out"
    return 0
  fi
  rm -f "$out"
  if ((status != 0)); then
    steps_failed="$name - $what (exit status $status after $((SECONDS - t0)) s)"
    exit "$status"
  fi
  steps_ran+=("$name - $what ($((SECONDS - t0)) s)")
}

# Windows: built and tested under Wine when the library cache is there. Without it, CI makes
# the cache (about 15 minutes on 12 cores, once per machine); elsewhere the step is skipped,
# since a developer's test run should not start a build of that size unasked.
windows_step() {
  if ! steps_chosen_skip windows && ! tools/windows/build.sh cached; then
    if [[ ${TARVILON_CI:-} == 1 ]]; then
      step windows-deps "Windows libraries built into the cache" tools/windows/build.sh deps
    else
      skip windows "no Windows library cache (tools/windows/build.sh deps makes it once)"
      return 0
    fi
  fi
  step windows "Windows build, tests under Wine, the zip and the installer checked" tools/windows/build.sh ci
}
