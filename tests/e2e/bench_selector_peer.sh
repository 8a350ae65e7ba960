#!/usr/bin/env bash
# Benchmark (not a test): the selector against Flameshot with the shared
# latency meter (../shared/tools/latency), alternated run by run on the same
# screen size, at 1920 x 1080 and 3840 x 2160. Prints, per size, the warm
# press and the first press after a start (medians and their ratio to the
# peer), the runs in which an earlier still showed, and the time from Escape
# until the desktop is back (dismiss_ms, the selector held 1.5 s first).
#   tests/e2e/bench_selector_peer.sh [RUNS=10] [COLD=5]
# Needs flameshot installed. WORK (default /tmp/tavimor-latency) holds the
# meter and the results; SIZES picks the sizes; LATENCY_TOOLS the meter's folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tools=${LATENCY_TOOLS:-$root/../shared/tools/latency}
[[ -f "$tools/compare.sh" ]] || { echo "latency tools not found in $tools (set LATENCY_TOOLS)" >&2; exit 1; }
command -v flameshot >/dev/null || { echo "flameshot is not installed" >&2; exit 1; }
export WORK=${WORK:-/tmp/tavimor-latency}
[[ -x "$WORK/build/xlatency" ]] || bash "$tools/build.sh"
export RUNS=${1:-${RUNS:-10}} COLD=${2:-${COLD:-5}}
export TAVIMOR_BIN=${TAVIMOR_BIN:-$root/build/app/src/main/tavimor}
export XL_EXTRA=${XL_EXTRA:-"--hold 1500"}
rm -rf "$WORK/out"
cd "$root"
for size in ${SIZES:-1920x1080 3840x2160}; do
  echo "== $size, load $(cut -d' ' -f1-3 /proc/loadavg)"
  SIZE=$size bash "$tools/compare.sh" >"$WORK/compare_$size.log" 2>&1 ||
    { tail -n 20 "$WORK/compare_$size.log"; exit 1; }
done
python3 "$(dirname "$0")/bench_selector_summary.py" "$WORK/out"
