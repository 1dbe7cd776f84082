#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job in the headless host.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$root/build" -DKOVEX_TESTS=OFF -DKOVEX_BENCH=OFF
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
"$root/build/bin/headless-host" --home "$home" open "$root/examples/house.kovex" --tree
