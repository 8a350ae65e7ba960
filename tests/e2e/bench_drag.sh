#!/usr/bin/env bash
# Benchmark (not a test): how long the selector takes to draw the selection
# rectangle after the pointer moves, against Flameshot on the same screen
# size, the two alternated drag by drag, at 1920 x 1080 and 3840 x 2160.
#   tests/e2e/bench_drag.sh [MOVES=20] [FIRST=3]
# Needs the drag meter of the shared latency tools (../shared/tools/latency,
# built on first use) and Flameshot installed. Prints, per size, the medians
# of later drags (one jump, 60 Hz steps) and of the first drag after a start,
# and the ratios Tavimor / Flameshot and first / later drag.
# Settings: TAVIMOR_BIN (default build/app/src/main/tavimor), SIZES, WORK
# (the meter's folder, default /tmp/tavimor-drag-bench), LATENCY_TOOLS.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tools=${LATENCY_TOOLS:-$root/../shared/tools/latency}
moves=${1:-20}
first=${2:-3}
export WORK=${WORK:-/tmp/tavimor-drag-bench}
export TAVIMOR_BIN=${TAVIMOR_BIN:-$root/build/app/src/main/tavimor}
[[ -f "$tools/drag.sh" ]] || { echo "no drag meter at $tools (set LATENCY_TOOLS)" >&2; exit 2; }
command -v flameshot >/dev/null || { echo "flameshot is not installed (apt-get install flameshot)" >&2; exit 2; }
[[ -x "$WORK/build/xdrag" ]] || bash "$tools/build.sh"

out=$WORK/out-$(date +%Y%m%d-%H%M%S)
for size in ${SIZES:-1920x1080 3840x2160}; do
  echo "== $size, load $(cut -d' ' -f1-3 /proc/loadavg)"
  (cd "$root" && OUT=$out SIZE=$size MOVES=$moves FIRST=$first bash "$tools/drag.sh" >"$out-$size.log" 2>&1) \
    || { echo "drag meter failed at $size, see $out-$size.log" >&2; exit 1; }
done
python3 "$tools/drag_summary.py" "$out"

# The figures the targets name: later drags against the peer, the first drag
# after a start against our own later drag.
python3 - "$out" <<'EOF'
import csv, glob, statistics, sys

rows = []
for path in glob.glob(sys.argv[1] + '/drag_*.csv'):
    with open(path) as f:
        rows += [r for r in csv.DictReader(f) if r['ok'] == '1']

def median(tool, phase, mode, size):
    v = [float(r['t1_ms']) for r in rows
         if r['label'].startswith(f'{tool}_{phase}_{mode}_{size}_')]
    return statistics.median(v) if v else None

for size in sorted({f"{r['W']}x{r['H']}" for r in rows}):
    print(f'-- {size}')
    for mode, name in (('jump', 'one move'), ('seq', '60 Hz steps')):
        t, f = median('tav', 'later', mode, size), median('fs', 'later', mode, size)
        if t and f:
            print(f'later drags, {name}: Tavimor {t:.1f} ms, Flameshot {f:.1f} ms, ratio {t / f:.1f} (target <= 4)')
    later = median('tav', 'later', 'jump', size)
    for phase, name in (('warmup', 'first drag after a start, main window closed'), ('first', 'first drag after a fresh start')):
        t = median('tav', phase, 'jump', size)
        if t and later:
            print(f'{name}: {t:.1f} ms, {t / later:.1f} x our later drag (target <= 2)')
EOF
