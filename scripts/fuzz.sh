#!/usr/bin/env bash
# Fuzzes the exchange-file reader: builds the fuzz target with clang, libFuzzer and the
# sanitizers in build-fuzz, writes a seed corpus with the test writer, and runs the target
# for the number of seconds given (default 60). Any finding makes the script fail.
#   scripts/fuzz.sh [SECONDS]        (FUZZ_BUILD_DIR overrides the build folder)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"

generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
CC=clang CXX=clang++ cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOVEX_FUZZ=ON -DKOVEX_TESTS=OFF -DKOVEX_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target kovex_loader_fuzz kovex_fuzz_seeds

corpus="$build/fuzz-corpus"
artifacts="$build/fuzz-findings"
rm -rf "$corpus"
mkdir -p "$corpus" "$artifacts"
"$build/bin/kovex_fuzz_seeds" "$corpus"

# libFuzzer exits non-zero on a crash, a sanitizer report, a leak, a timeout or running out
# of memory; the input that did it lands in $artifacts.
"$build/bin/kovex_loader_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus"
