#!/usr/bin/env bash
# Benchmark (not a test): the web engine's own floor beside the program and
# the peer, in one session per screen size.
#   tests/e2e/bench_engine_floor.sh [ROUNDS=6]
# Four selectors take turns drag by drag on one virtual screen: the program;
# the bare selector (tests/e2e/bare_selector: the least a web-page selector
# can be on this engine, painted as the program paints its selector over a
# still); the bare selector with the program's size read-out and magnifier;
# Flameshot. Prints, per size, the idle PSS of the program and of the bare
# selector (each with its web processes, each alone), and the medians of
# later drags (one jump, 60 Hz steps) with the ratios to the peer.
# Needs the drag meter of the shared latency tools (built on first use) and
# Flameshot installed. Settings: TAVIMOR_BIN, SIZES (default "1920x1080
# 3840x2160"), WORK (the meter's folder, default /tmp/tavimor-drag-bench),
# LATENCY_TOOLS.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
export WORK=${WORK:-/tmp/tavimor-drag-bench}

if [[ -z "${FLOOR_SIZE:-}" ]]; then
  tools=${LATENCY_TOOLS:-$root/../shared/tools/latency}
  [[ -f "$tools/build.sh" ]] || { echo "no latency tools at $tools (set LATENCY_TOOLS)" >&2; exit 2; }
  command -v flameshot >/dev/null || { echo "flameshot is not installed (apt-get install flameshot)" >&2; exit 2; }
  [[ -x "$WORK/build/xdrag" ]] || bash "$tools/build.sh"
  # shellcheck disable=SC2046
  g++ -std=c++20 -O2 -Wall -Wextra -o "$WORK/build/bare_selector" "$here/bare_selector/bare_selector.cpp" \
    $(pkg-config --cflags --libs webkit2gtk-4.1)
  out=$WORK/floor-$(date +%Y%m%d-%H%M%S)
  mkdir -p "$out"
  for size in ${SIZES:-1920x1080 3840x2160}; do
    echo "== $size, load $(cut -d' ' -f1-3 /proc/loadavg)"
    FLOOR_SIZE=$size FLOOR_OUT=$out bash "$0" "${1:-6}" >"$out/$size.log" 2>&1 || { echo "failed at $size, see $out/$size.log" >&2; exit 1; }
    grep '^idle PSS' "$out/$size.log"
  done
  python3 - "$out" <<'EOF'
import csv, glob, statistics, sys

rows = []
for path in sorted(glob.glob(sys.argv[1] + '/drags_*.csv')):
    with open(path) as f:
        rows += [r for r in csv.DictReader(f) if r['ok'] == '1']

def median(tool, mode, size):
    v = [float(r['t1_ms']) for r in rows if r['label'].startswith(f'{tool}_{mode}_{size}_')]
    return statistics.median(v) if v else None

for size in sorted({f"{r['W']}x{r['H']}" for r in rows}):
    print(f'-- {size}, later drags (medians)')
    for mode, name in (('jump', 'one move'), ('seq', '60 Hz steps')):
        got = {t: median(t, mode, size) for t in ('tav', 'bare', 'baremag', 'fs')}
        peer = got['fs']
        if None in got.values():
            print(f'{name}: missing drags')
            continue
        print(f'{name}: Flameshot {peer:.1f} ms; ' + ', '.join(
            f'{what} {got[t]:.1f} ms ({got[t] / peer:.1f} x)' for t, what in
            (('tav', 'Tavimor'), ('bare', 'bare page'), ('baremag', 'bare page with magnifier'))))
EOF
  exit 0
fi

export E2E_SCREEN=$FLOOR_SIZE E2E_SERVICES="keyring tray"
source "$here/lib.sh"
e2e_session "$@"
rounds=${1:-6}
xdrag=$WORK/build/xdrag
fixture=$E2E_ROOT/tests/fixtures/desktop_$E2E_SCREEN.png
[[ -f "$fixture" ]] || fail "no desktop picture for $E2E_SCREEN"
csv=$FLOOR_OUT/drags_$E2E_SCREEN.csv

# start_bare [--magnifier]: sets bare_pid and bare (its window)
start_bare() {
  "$WORK/build/bare_selector" "$@" "$fixture" 2>>"$E2E_DIR/bare.log" &
  bare_pid=$!
  bare=$(wait_for_window "Bare selector${1:+ with magnifier}")
}
bare_pid=
mag_pid=
peer_pid=
trap 'kill $bare_pid $mag_pid $peer_pid 2>/dev/null || true; _e2e_inner_cleanup' EXIT
# PSS splits shared pages among the processes that map them, so the bare
# selector and the program are each measured with the other not running.
start_bare
sleep 8
# shellcheck disable=SC2046
bare_pss=$(smaps_mib Pss $(tree_pids "$bare_pid"))
kill "$bare_pid"
wait "$bare_pid" 2>/dev/null || true
start_app_with_selector
sleep 8
# shellcheck disable=SC2046
echo "idle PSS: Tavimor $(smaps_mib Pss $(tree_pids "$APP_PID")) MiB, bare engine page $bare_pss MiB (each with its web processes, each alone)"
start_bare --magnifier
mag_pid=$bare_pid
mag=$bare
start_bare
flameshot >>"$E2E_DIR/flameshot.log" 2>&1 &
peer_pid=$!
sleep 3

hide_main_window

# drag TOOL MODE LABEL
drag() {
  local tool=$1 mode=$2 label=$3 rc=0 window='' trigger
  case $tool in
    tav) trigger=(--key ctrl+shift+s) window=$SELECTOR_WINDOW ;;
    bare) trigger=(--cmd "kill -USR1 $bare_pid") window=$bare ;;
    baremag) trigger=(--cmd "kill -USR1 $mag_pid") window=$mag ;;
    fs) trigger=(--cmd 'flameshot gui' --wait-exit) ;;
  esac
  "$xdrag" --fixture "$fixture" "${trigger[@]}" --mode "$mode" --label "$label" --csv "$csv" || rc=$?
  [[ -z "$window" ]] || wait_unmapped "$window" 5 || fail "$label: the selector stayed on screen"
  ((rc == 0)) || echo "$label: meter rc=$rc"
}
for tool in tav bare baremag fs; do drag "$tool" jump "warmup_$tool"; done
for ((i = 1; i <= rounds; i++)); do
  for mode in jump seq; do
    for tool in tav bare baremag fs; do drag "$tool" "$mode" "${tool}_${mode}_${E2E_SCREEN}_$i"; done
  done
done
pass "engine floor $E2E_SCREEN"
