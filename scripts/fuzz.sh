#!/usr/bin/env bash
# Fuzzes the exchange-file reader and the whole import: builds both fuzz targets with clang,
# libFuzzer and the sanitizers in build-fuzz, writes their seed corpora with the test writer
# (the whole import's also from the example scene), and runs each for its share of the number
# of seconds given (default 60, half each). Any finding makes the script fail.
#   scripts/fuzz.sh [SECONDS]   FUZZ_BUILD_DIR overrides the build folder; FUZZ_FORK=N runs N
#                               workers per target, going on past findings (for long runs)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
fork="${FUZZ_FORK:-0}"

generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
CC=clang CXX=clang++ cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOVEX_FUZZ=ON -DKOVEX_TESTS=OFF -DKOVEX_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target kovex_loader_fuzz kovex_import_fuzz kovex_fuzz_seeds

artifacts="$build/fuzz-findings"
reader_corpus="$build/fuzz-corpus"
import_corpus="$build/fuzz-corpus-import"
rm -rf "$reader_corpus" "$import_corpus"
mkdir -p "$reader_corpus" "$import_corpus" "$artifacts"
"$build/bin/kovex_fuzz_seeds" "$reader_corpus" "$import_corpus" "$root/examples/house.kovex"

# Each whole import makes a host with its own home and module folders under TMPDIR; in memory
# the preferences' fsync costs nothing.
scratch=""
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  scratch="$(mktemp -d /dev/shm/kovex-fuzz-XXXXXX)"
  trap 'rm -rf "$scratch"' EXIT
fi

# libFuzzer exits non-zero on a crash, a sanitizer report, a leak, a timeout, running out of
# memory or (the whole import) a document the structural check finds wrong; the input that did
# it lands in $artifacts.
run() {
  local target="$1" corpus="$2" time="$3"
  local parallel=()
  [ "$fork" -gt 0 ] && parallel=(-fork="$fork" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  echo "== $target for $time seconds"
  TMPDIR="${scratch:-${TMPDIR:-/tmp}}" "$build/bin/$target" -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 \
    "${parallel[@]}" -artifact_prefix="$artifacts/$target-" -print_final_stats=1 "$corpus"
}
status=0
found_before="$(ls -A "$artifacts" | wc -l)"
run kovex_loader_fuzz "$reader_corpus" $((seconds / 2)) || status=1
run kovex_import_fuzz "$import_corpus" $((seconds - seconds / 2)) || status=1
# Past findings do not stop a forked run: what it found is in the folder.
if [ "$(ls -A "$artifacts" | wc -l)" -ne "$found_before" ]; then status=1; fi
exit "$status"
