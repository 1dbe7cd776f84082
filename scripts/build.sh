#!/usr/bin/env bash
# Configures and builds one build folder: scripts/build.sh DIR [cmake options...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
cmake -S "$root" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
# Twice as many jobs as cores: compiles also wait on the disk and on page faults, and on a
# machine that other work keeps busy the build keeps a fair share of it.
cmake --build "$dir" --parallel "$((2 * $(nproc)))"
