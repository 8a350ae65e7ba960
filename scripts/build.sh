#!/usr/bin/env bash
# Configures and builds into build/ (program and tests) and, with --asan,
# the tests again into build-asan/ with AddressSanitizer and UBSan.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$jobs"
if [[ "${1:-}" == "--asan" ]]; then
  cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTAVIMOR_SANITIZE=ON -DTAVIMOR_APP=OFF >/dev/null
  cmake --build "$root/build-asan" -j "$jobs"
fi
