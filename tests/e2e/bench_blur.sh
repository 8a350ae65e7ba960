#!/usr/bin/env bash
# Benchmark (not a test): one redraw of the editor's blur tool over a
# 1920 x 1080 snap in the real web view, as a drag over the whole snap makes
# it: the snapshot put back, the rectangle blurred, its outline drawn.
# Prints the median and the spread in ms per redraw. Needs a test build
# (scripts/build.sh --test); TAVIMOR_BIN picks another build to compare.
#   bench_blur.sh [REDRAWS=15]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
E2E_SERVICES="" e2e_session "$@"
redraws=15
[[ "${1:-}" =~ ^[0-9]+$ ]] && redraws=$1

snap=$PICTURES/Tavimor/2026-12/bench_blur.png
mkdir -p "$(dirname "$snap")"
cp "$E2E_ROOT/tests/fixtures/desktop_1920x1080.png" "$snap"
add_history_snap "$snap" 2026-12-17T10:00:00Z 1920 1080

start_app
wait_for_window "Tavimor Editor" >/dev/null
wait_for_page editor
wait_for_page main
tavctl invoke open_editor "{\"path\":\"$snap\"}" >/dev/null || fail "open_editor refused"
loaded() { [[ "$(tavctl eval editor "return document.getElementById('status').textContent")" == '"1920×1080 — pick a tool and drag."' ]]; }
retry 20 loaded || fail "snap not loaded: $(tavctl eval editor "return document.getElementById('status').textContent")"

# The page draws a drag's latest move in the next animation frame. A frame
# callback asked for before the move runs just before that drawing and one
# asked for after it just after, so their distance is the redraw alone.
times=$(tavctl eval editor "
  document.querySelector('[data-tool=blur]').click();
  const cv = document.getElementById('cv');
  const r = cv.getBoundingClientRect();
  const at = (x, y) => ({ clientX: r.left + x * r.width / cv.width, clientY: r.top + y * r.height / cv.height, button: 0, bubbles: true });
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve(performance.now())));
  cv.dispatchEvent(new MouseEvent('mousedown', at(0, 0)));
  const times = [];
  for (let i = 0; i < $redraws + 2; i++) {
    const before = frame();
    cv.dispatchEvent(new MouseEvent('mousemove', at(1920 - (i % 2), 1080 - (i % 2))));
    const after = frame();
    const [t0, t1] = await Promise.all([before, after]);
    times.push(t1 - t0);
  }
  window.dispatchEvent(new MouseEvent('mouseup', at(1920, 1080)));
  return times.slice(2).map((t) => t.toFixed(1)).join(' ');
" | tr -d '"') || fail "the benchmark script failed"

median=$(tr ' ' '\n' <<<"$times" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo "blur redraw of 1920x1080: median ${median} ms over $redraws redraws ($times); load: $(cut -d' ' -f1-3 /proc/loadavg)"
pass "benchmark done"
