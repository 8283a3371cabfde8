#!/usr/bin/env bash
# Builds the libFuzzer targets with the `fuzz` preset (clang, address + undefined sanitizers)
# and runs them for about 90 s in all, split evenly, starting from the seed corpora in
# tests/fuzz/corpus/<fuzzer> and with the dictionary tests/fuzz/<fuzzer>.dict where there is one.
# Exits non-zero when a fuzzer finds a crash or a sanitizer report, 75 without clang.
#   tools/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-90}"

if ! command -v clang++ >/dev/null 2>&1 || ! command -v clang >/dev/null 2>&1; then
  echo "clang is not installed (tools/setup.sh installs it)"
  exit 75
fi

fuzzers=(html_tokenizer_fuzzer url_rules_fuzzer page_text_fuzzer report_cell_text_fuzzer
  cli_options_fuzzer response_head_fuzzer redirect_target_fuzzer)
cmake --preset fuzz -DTARVILON_WERROR="${TARVILON_WERROR:-OFF}" >/dev/null
cmake --build --preset fuzz -j "${TARVILON_JOBS:-$(nproc)}" --target "${fuzzers[@]}"

work=build/fuzz/fuzz-run
per_fuzzer=$(( seconds / ${#fuzzers[@]} ))
for fuzzer in "${fuzzers[@]}"; do
  corpus="$work/$fuzzer/corpus"
  mkdir -p "$corpus" "$work/$fuzzer/artifacts"
  dictionary=()
  if [[ -f "tests/fuzz/$fuzzer.dict" ]]; then
    dictionary=(-dict="tests/fuzz/$fuzzer.dict")
  fi
  echo "fuzz: $fuzzer for ${per_fuzzer}s"
  # New inputs go to the working corpus; the committed seeds are only read.
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "build/fuzz/tests/fuzz/$fuzzer" -max_total_time="$per_fuzzer" -rss_limit_mb=2048 \
      -timeout=10 -artifact_prefix="$work/$fuzzer/artifacts/" -print_final_stats=1 \
      "${dictionary[@]}" \
      "$corpus" "tests/fuzz/corpus/$fuzzer"
done
echo "fuzz: no crash"
