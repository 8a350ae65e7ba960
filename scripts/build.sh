#!/usr/bin/env bash
# Configures and builds into build/ and, with --asan, the tests again into
# build-asan/ with AddressSanitizer and UBSan.
# --test builds the tests too, and the program with the automation socket that
# the end-to-end tests drive it through; without it (the run command) only the
# program is built, and it has no such socket.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
asan=0
automation=OFF
tests=OFF
# ccache, when installed, lets repeated and side-by-side builds reuse objects.
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
for arg in "$@"; do
  case "$arg" in
    --asan) asan=1 ;;
    --test) automation=ON tests=ON ;;
    *) echo "usage: build.sh [--test] [--asan]" >&2; exit 2 ;;
  esac
done
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIMOR_AUTOMATION=$automation -DTAVIMOR_TESTS=$tests "${launcher[@]}" >/dev/null
cmake --build "$root/build" -j "$jobs"
if ((asan)); then
  cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTAVIMOR_SANITIZE=ON -DTAVIMOR_APP=OFF "${launcher[@]}" >/dev/null
  cmake --build "$root/build-asan" -j "$jobs"
fi
