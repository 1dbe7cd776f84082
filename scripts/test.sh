#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite: plain, then under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz targets (the reader's and the
# whole import's) sharing FUZZ_SECONDS (default 60).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
# Half again as many tests as cores: many wait on the runner they start or on page faults, and
# on a busy machine the suite keeps its share; more would crowd the sanitizer runs' memory.
jobs="$(( $(nproc) * 3 / 2 ))"

echo "== plain build"
# Tests on explicitly: the demo builds the same folder without them, and the cache would keep that.
bash "$root/scripts/build.sh" "$root/build" -DKOVEX_TESTS=ON -DKOVEX_BENCH=OFF
ctest --test-dir "$root/build" --output-on-failure --no-tests=error -j "$jobs"

echo "== sanitizer build (ASan + UBSan)"
bash "$root/scripts/build.sh" "$root/build-asan" -DKOVEX_SANITIZE=ON -DKOVEX_TESTS=ON -DKOVEX_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure --no-tests=error -j "$jobs"

if [ -f "$root/scripts/fuzz.sh" ]; then
  echo "== fuzzing the exchange-file reader and the whole import"
  bash "$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-60}"
fi
echo "all test stages passed"
