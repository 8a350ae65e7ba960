#!/usr/bin/env bash
# Dragging in the selector, as seen on the screen: while the button is held,
# the rectangle, its size read-out and the magnifier show the right pixels at
# the right places, over the frozen still and in live mode; the release saves
# exactly the dragged region. A drag cancelled with Escape leaves nothing of
# its rectangle for the next press.
set -euo pipefail
export E2E_SCREEN=1920x1080 E2E_SERVICES="keyring tray"
source "$(dirname "$0")/lib.sh"
e2e_session "$@"

fixture=$E2E_ROOT/tests/fixtures/desktop_1920x1080.png
convert "$fixture" -depth 8 "rgb:$E2E_DIR/fixture.rgb"
display -window root "$fixture" 2>/dev/null || true

start_app_with_selector
main=$MAIN_WINDOW overlay=$SELECTOR_WINDOW
hide_main_window

frozen_loaded() {
  [[ "$(tavctl eval overlay 'const f = document.getElementById("frozen"); return getComputedStyle(f).display === "block" && f.complete && f.naturalWidth')" == 1920 ]]
}
probe() { # MODE X0 Y0 X1 Y1
  import -window root -depth 8 "rgb:$E2E_DIR/screen.rgb" 2>/dev/null &&
    "$E2E_PYTHON" "$E2E_LIB_DIR/drag_probe.py" "$1" "$E2E_DIR/fixture.rgb" "$E2E_DIR/screen.rgb" 1920 "${@:2}" >"$E2E_DIR/probe.txt"
}
newest_snap() { find "$PICTURES/Tavimor" -name 'snap_*.png' -newer "$E2E_DIR/mark" -print -quit 2>/dev/null; }
snap_saved() { [[ -n "$(newest_snap)" ]]; }

# drag_and_check MODE X0 Y0 X1 Y1: drags with the button held, checks the
# picture, releases, and checks the saved snap against the desktop.
drag_and_check() {
  local mode=$1 x0=$2 y0=$3 x1=$4 y1=$5
  local w=$((x1 - x0)) h=$((y1 - y0))
  touch "$E2E_DIR/mark"
  xdotool mousemove "$x0" "$y0" mousedown 1
  local i
  for i in 1 2 3 4; do
    xdotool mousemove $((x0 + w * i / 4)) $((y0 + h * i / 4))
    sleep 0.05
  done
  retry 15 probe "$mode" "$x0" "$y0" "$x1" "$y1" || {
    import -window root "$E2E_DIR/failed-$mode.png" 2>/dev/null || true
    fail "$mode mode, the picture mid-drag: $(cat "$E2E_DIR/probe.txt")"
  }
  [[ "$(tavctl eval overlay 'return document.getElementById("dims").textContent')" == "\"$w × ${h}px\"" ]] \
    || fail "$mode mode, size read-out: $(tavctl eval overlay 'return document.getElementById("dims").textContent')"
  xdotool mouseup 1
  retry 15 snap_saved || fail "$mode mode: no snap saved"
  wait_unmapped "$overlay" 5 || fail "$mode mode: the selector stayed on screen"
  local png
  png=$(newest_snap)
  convert "$fixture" -crop "${w}x${h}+${x0}+${y0}" +repage "$E2E_DIR/expected.png"
  [[ "$(identify -format '%wx%h' "$png")" == "${w}x${h}" ]] || fail "$mode mode: snap size $(identify -format '%wx%h' "$png")"
  local diff
  diff=$(compare -metric AE "$png" "$E2E_DIR/expected.png" null: 2>&1 || true)
  [[ "$diff" == 0 ]] || fail "$mode mode: the snap differs from the dragged region in $diff pixels"
}

# Frozen: the still under the shade; the magnifier shows it enlarged.
xdotool key ctrl+shift+s
wait_mapped "$overlay" 10 || fail "the hotkey did not show the selector"
retry 10 frozen_loaded || fail "the selector does not show the frozen still"
drag_and_check frozen 300 200 800 420

# Live: the page gets the live start, as when no still can be taken: no
# magnifier, and the same rectangle and read-out.
xdotool key ctrl+shift+s
wait_mapped "$overlay" 10 || fail "the hotkey did not show the selector again"
retry 10 frozen_loaded || fail "the selector does not show the second still"
tavctl eval overlay 'window.__TAVIMOR__.__deliver("tavimor:start", "null"); return true' >/dev/null
drag_and_check live 780 300 1280 420

# Escape in the middle of a drag, the button released only once the selector
# has gone: at the next press nothing of that rectangle shows, from the first
# frame of the still on. The probe sits on the old rectangle's right edge.
xdotool key ctrl+shift+s
wait_mapped "$overlay" 10 || fail "the hotkey did not show the selector a third time"
retry 10 frozen_loaded || fail "the selector does not show the third still"
xdotool mousemove 300 600 mousedown 1
for p in "500 700" "700 800" "900 900"; do xdotool mousemove $p; sleep 0.05; done
retry 15 probe frozen 300 600 900 900 || fail "the rectangle to cancel did not show: $(cat "$E2E_DIR/probe.txt")"
xdotool key Escape
wait_unmapped "$overlay" 5 || fail "Escape mid-drag left the selector on screen"
xdotool mouseup 1
edge_x=900 edge_y=750
read -r r g b < <(convert "$fixture" -crop "1x1+$edge_x+$edge_y" -depth 8 txt:- | sed -n '2s/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p')
dim=("$(((r * 65 + 50) / 100))" "$(((g * 65 + 50) / 100))" "$(((b * 65 + 50) / 100))")
"$E2E_PYTHON" "$E2E_LIB_DIR/hotkey_latency.py" ctrl+shift+s "$edge_x" "$edge_y" "${dim[@]}" 8 10 >/dev/null ||
  fail "the fourth press did not show the dimmed still"
left=$("$E2E_PYTHON" "$E2E_LIB_DIR/pixel_steady.py" "$edge_x" "$edge_y" "${dim[@]}" 8 2) ||
  fail "the cancelled rectangle's edge showed again: ${left//$'\n'/, }"
xdotool key Escape
wait_unmapped "$overlay" 5 || fail "Escape left the fourth selector on screen"

pass "rectangle, size read-out and magnifier on screen mid-drag, frozen and live; the snaps equal the dragged regions; a drag cancelled with Escape leaves nothing for the next press"
