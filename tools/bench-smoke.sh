#!/usr/bin/env bash
# Runs every benchmark once on a small amount of work (--smoke), so that one that stopped
# working shows: each checks what does not depend on the machine's load (the runs end, their
# logs agree, the exit codes) and prints its times and memory without judging them.
# Builds nothing: build/default must hold the benchmarks (the default preset builds them).
# Prints one line per benchmark with its time and result, a failed one's output after it.
# Exits 1 when any failed. crawl_bench needs root and nginx (tools/setup.sh bench); without
# them the others still run and, when they passed, the script exits 75 with the reason on its
# last line.
#   tools/bench-smoke.sh
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
bench=build/default/bench
limit_s=120  # a benchmark that hangs is stopped and fails
export QT_QPA_PLATFORM=offscreen  # log_flood_bench shows the real window
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failed=0
ran=0

# Microseconds since the epoch, from bash's own clock.
now_us() { local t=$EPOCHREALTIME; echo $((10#${t/./})); }
seconds_since() { local us=$(($(now_us) - $1)); printf '%d.%02d' $((us / 1000000)) $((us / 10000 % 100)); }

# run NAME PROGRAM [ARGUMENTS...]: PROGRAM under build/default/bench, with --smoke added.
run() {
  local name=$1 program=$bench/$2 t0 status log=$scratch/$1.log result
  shift 2
  if [[ ! -x $program ]]; then
    printf '  %-22s %7s  FAILED: %s is not built (cmake --build --preset default)\n' \
      "$name" - "$program"
    failed=$((failed + 1))
    return
  fi
  t0=$(now_us)
  timeout -k 5 "$limit_s" "$program" --smoke "$@" >"$log" 2>&1
  status=$?
  ran=$((ran + 1))
  case $status in
    0) result=ok ;;
    124 | 137) result="FAILED: not done within $limit_s s" ;;
    *) result="FAILED: exit status $status" ;;
  esac
  printf '  %-22s %5s s  %s\n' "$name" "$(seconds_since "$t0")" "$result"
  if ((status != 0)); then
    failed=$((failed + 1))
    sed 's/^/      | /' "$log"
  fi
}

# Why crawl_bench cannot run here; empty when it can.
crawl_missing() {
  if (($(id -u) != 0)); then
    echo "crawl_bench needs root (a network namespace of its own)"
  elif [[ ! -x /usr/sbin/nginx && ! -x /usr/local/sbin/nginx ]] && ! command -v nginx >/dev/null; then
    echo "crawl_bench needs nginx (tools/setup.sh bench)"
  fi
}

started=$(now_us)
echo "benchmarks in smoke mode (times and memory printed, not judged):"
run tokenizer_bench tokenizer/tokenizer_bench
run hostile_bench hostile/hostile_bench
run log_flood_bench log_flood/log_flood_bench
run report_bench report/report_bench "$scratch/report.xlsx"
run parallel_hosts_bench parallel_hosts/parallel_hosts_bench
run refused_hosts_bench parallel_hosts/refused_hosts_bench
run menu_site_bench menu_site/menu_site_bench
run url_bench url/url_bench
crawl_skip=$(crawl_missing)
if [[ -z $crawl_skip ]]; then
  run crawl_bench crawl/crawl_bench
else
  printf '  %-22s %7s  skipped\n' crawl_bench -
fi

total=$(seconds_since "$started")
if ((failed > 0)); then
  echo "bench-smoke: $failed failed, $ran run, $total s in all"
  exit 1
fi
echo "bench-smoke: $ran run, all passed, $total s in all"
if [[ -n $crawl_skip ]]; then
  echo "$crawl_skip"
  exit 75
fi
