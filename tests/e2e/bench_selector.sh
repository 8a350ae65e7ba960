#!/usr/bin/env bash
# Benchmark (not a test): time from the hotkey press to the selector showing
# the dimmed frozen still, measured from outside by polling a screen pixel,
# at 1920 x 1080 and 3840 x 2160.
#   tests/e2e/bench_selector.sh [RUNS=9]
# The desktop alternates between a fixture and plain blue, so the still of
# the run before is told apart from the new one; the benchmark also counts
# the runs in which that old still showed before the new one. Each run ends
# with Escape, as a person would end it.
set -euo pipefail
if [[ -z "${BENCH_SIZE:-}" ]]; then
  for size in 1920x1080 3840x2160; do BENCH_SIZE=$size bash "$0" "$@"; done
  exit 0
fi
export E2E_SCREEN=$BENCH_SIZE E2E_SERVICES="keyring tray"
source "$(dirname "$0")/lib.sh"
e2e_session "$@"
runs=${1:-9}

w=${BENCH_SIZE%x*}
h=${BENCH_SIZE#*x}
images=("$E2E_ROOT/tests/fixtures/desktop_$BENCH_SIZE.png" "$E2E_DIR/blue.png")
convert -size "$BENCH_SIZE" xc:'rgb(0,0,255)' "${images[1]}"

rgb_at() { convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | sed -n '2s/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'; }
# A probe point, away from the tip bar, where the fixture is bright in red or
# green: its dimmed colour then differs from it, from black and from blue.
px=
for candidate in "$((w / 2)) $((h / 2))" "$((w / 3)) $((h * 2 / 3))" "$((w / 4)) $((h / 4))" "$((w * 3 / 4)) $((h * 3 / 4))" "$((w / 5)) $((h / 2))" "$((w * 4 / 5)) $((h / 2))"; do
  read -r cx cy <<<"$candidate"
  read -r r g _ <<<"$(rgb_at "${images[0]}" "$cx" "$cy")"
  if ((r >= 100 || g >= 100)); then px=$cx py=$cy; break; fi
done
[[ -n "$px" ]] || fail "no bright probe point in the fixture"
# The shade dims by 35 %.
dimmed() { local r g b; read -r r g b <<<"$(rgb_at "$1" "$px" "$py")"; echo $(((r * 65 + 50) / 100)) $(((g * 65 + 50) / 100)) $(((b * 65 + 50) / 100)); }
expect=("$(dimmed "${images[0]}")" "$(dimmed "${images[1]}")")

start_app
main=$(wait_for_window "Tavimor")
overlay=$(wait_for_window "Tavimor Selector")
wait_for_page main
wait_for_page overlay
started() { [[ "$(tavctl eval main 'return document.getElementById("status").textContent')" == *"Ctrl+Shift+S"* ]]; }
retry 20 started || fail "main page did not start"
close_window "$main"
wait_unmapped "$main" || fail "main window still shown"

times=()
stale=0  # runs in which the still of the run before showed first
for ((i = 0; i < runs; i++)); do
  k=$((i % 2))
  display -window root "${images[$k]}" 2>/dev/null || true
  sleep 0.3
  # shellcheck disable=SC2086
  t=$(python3 "$E2E_LIB_DIR/hotkey_latency.py" ctrl+shift+s "$px" "$py" ${expect[$k]} 4 10 ${expect[$((1 - k))]}) ||
    fail "run $i: no still"
  [[ "$t" == *stale ]] && stale=$((stale + 1))
  times+=("${t%% *}")
  # Escape, as a person ends it: the page takes its still down first.
  xdotool key Escape
  wait_unmapped "$overlay" 5 || fail "run $i: selector stayed on screen"
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo "selector at $BENCH_SIZE: median ${median} ms over $runs runs (${times[*]}); the old still showed first in $stale"
pass "benchmark done"
