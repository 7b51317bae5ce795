#!/usr/bin/env bash
# Builds the archive reader under libFuzzer with ASan/UBSan and fuzzes it for
# a fixed time (FUZZ_SECONDS, default 60) from a fresh seed corpus. Any crash,
# leak or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target zip_fuzzer zip_fuzz_seeds

seeds=build/fuzz/seeds
corpus=build/fuzz/corpus
mkdir -p "$seeds" "$corpus"
build/fuzz/fuzz/zip_fuzz_seeds "$seeds"
cp tests/zip/fixtures/*.zip "$seeds/"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
build/fuzz/fuzz/zip_fuzzer -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
  -dict=fuzz/zip.dict -print_final_stats=1 -artifact_prefix=build/fuzz/ "$corpus" "$seeds"
