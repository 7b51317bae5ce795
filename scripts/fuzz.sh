#!/usr/bin/env bash
# Builds the archive reader under libFuzzer with ASan/UBSan and fuzzes it for
# a fixed time (FUZZ_SECONDS, default 60) from a fresh seed corpus. Any crash,
# leak or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target zip_fuzzer zip_fuzz_seeds download_record_fuzzer

seeds=build/fuzz/seeds
corpus=build/fuzz/corpus
mkdir -p "$seeds" "$corpus"
build/fuzz/fuzz/zip_fuzz_seeds "$seeds"
cp tests/zip/fixtures/*.zip "$seeds/"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
build/fuzz/fuzz/zip_fuzzer -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
  -dict=fuzz/zip.dict -print_final_stats=1 -artifact_prefix=build/fuzz/ "$corpus" "$seeds"

# The delivery service's answer: charset decoding and the strict record reader.
record_corpus=build/fuzz/record-corpus
mkdir -p "$record_corpus"
build/fuzz/fuzz/download_record_fuzzer -max_total_time="${RECORD_FUZZ_SECONDS:-30}" -max_len=4096 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=build/fuzz/record- "$record_corpus" fuzz/download_record_seeds
