#!/usr/bin/env bash
# Installs the system packages the build, tests, fuzzing and benchmarks need; skips what is present.
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev googletest libgtest-dev libgmock-dev
          libbenchmark-dev libmeshoptimizer-dev libcurl4-openssl-dev libtiff-dev nlohmann-json3-dev libsimdjson-dev pkg-config
          openssl python3)  # the last two run the update check's local test server
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
