#!/usr/bin/env bash
# The selector and the main page in the real program: the hotkey freezes the
# screen under the selector, a drag with the mouse saves exactly the dragged
# region as a PNG, and the main page reports it and shows its card.
# Screenshots of the selector mid-drag and of the main page are kept in
# build/e2e-artifacts/pages/.
set -euo pipefail
export E2E_SCREEN=1920x1080
source "$(dirname "$0")/lib.sh"
e2e_session "$@"

art=${E2E_ARTIFACTS:-$E2E_ROOT/build/e2e-artifacts}/pages
mkdir -p "$art"
fixture=$E2E_ROOT/tests/fixtures/desktop_1920x1080.png

# The desktop shows the fixture, so the still and the snap have known pixels
# (the tray host covers a corner of it, away from the region dragged below).
region=400x250+300+200
display -window root "$fixture" 2>/dev/null || true
convert "$fixture" -crop "$region" +repage "$E2E_DIR/expected.png"
import -window root -crop "$region" +repage "$E2E_DIR/desktop.png"
[[ "$(compare -metric AE "$E2E_DIR/desktop.png" "$E2E_DIR/expected.png" null: 2>&1)" == 0 ]] || fail "the fixture is not on the desktop"

start_app_with_selector
main=$MAIN_WINDOW overlay=$SELECTOR_WINDOW
# The main page sends the hotkey preset at its start, before it loads the
# history; once the history is there, hide the window so that it covers nothing.
main_started() { [[ "$(tavctl eval main 'return document.getElementById("status").textContent')" == '"No snaps yet — press Ctrl+Shift+S anywhere."' ]]; }
retry 20 main_started || fail "main page did not start: $(tavctl eval main 'return document.getElementById("status").textContent')"
close_window "$main"
wait_unmapped "$main" || fail "main window still shown"

xdotool key ctrl+shift+s
wait_mapped "$overlay" 10 || fail "the hotkey did not show the selector"
geometry=$(xwininfo -id "$overlay")
grep -q 'Absolute upper-left X:  0' <<<"$geometry" && grep -q 'Absolute upper-left Y:  0' <<<"$geometry" \
  && grep -q 'Width: 1920' <<<"$geometry" && grep -q 'Height: 1080' <<<"$geometry" \
  || fail "the selector does not cover the screen: $geometry"
still_shown() {
  [[ "$(tavctl eval overlay 'const f = document.getElementById("frozen"); return getComputedStyle(f).display === "block" && f.complete && f.naturalWidth')" == 1920 ]]
}
retry 10 still_shown || fail "the selector does not show the frozen still"

# Drag from (300, 200) to (700, 450): 400 x 250 physical pixels at scale 1.
xdotool mousemove 300 200 mousedown 1
for p in "400 260" "550 350" "700 450"; do xdotool mousemove $p; sleep 0.05; done
dims() { tavctl eval overlay 'return document.getElementById("dims").textContent'; }
dims_shows() { [[ "$(dims)" == '"400 × 250px"' ]]; }
retry 5 dims_shows || fail "size read-out: $(dims)"
# The screenshot once the web view has painted the whole drag: the
# rectangle's blue border just left of the region.
rect_on_screen() {
  [[ "$(import -window root -crop 1x1+298+440 -depth 8 txt:- 2>/dev/null | sed -n '2s/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p')" == "90 169 255" ]]
}
retry 10 rect_on_screen || echo "note: the web view has not painted the rectangle yet" >&2
import -window root "$art/selector-mid-drag.png"
xdotool mouseup 1

snap_file() { find "$PICTURES/Tavimor" -name 'snap_*.png' -print -quit 2>/dev/null | grep -q .; }
retry 15 snap_file || fail "no PNG was saved"
png=$(find "$PICTURES/Tavimor" -name 'snap_*.png' -print -quit)
wait_unmapped "$overlay" 5 || fail "the selector stayed on screen"
[[ "$(identify -format '%wx%h' "$png")" == 400x250 ]] || fail "snap size $(identify -format '%wx%h' "$png")"
diff=$(compare -metric AE "$png" "$E2E_DIR/expected.png" null: 2>&1 || true)
[[ "$diff" == 0 ]] || fail "the snap differs from the dragged region in $diff pixels"

# The main page heard of the snap while hidden and shows its card.
page_reports() {
  [[ "$(tavctl eval main 'return document.getElementById("status").textContent')" == *"Saved 400×250"*"$png"* ]] \
    && [[ "$(tavctl eval main 'return document.querySelector("#grid .card .meta")?.textContent ?? ""')" == '"400×250 · '* ]]
}
retry 10 page_reports || fail "main page: $(tavctl eval main 'return document.getElementById("status").textContent + " | " + document.getElementById("grid").textContent')"

# Bring the main window back (a second start does that) for its screenshot.
timeout 20 "$TAVIMOR_BIN" 2>>"$E2E_LOG" || true
wait_mapped "$main" 10 || fail "main window not shown again"
# The thumbnail loads lazily: once the window is on screen.
thumbnail() { tavctl eval main 'const i = document.querySelector("#grid .card img"); return i ? i.complete && i.naturalWidth : "none"'; }
thumbnail_loaded() { [[ "$(thumbnail)" == 400 ]]; }
retry 10 thumbnail_loaded || fail "the card's thumbnail did not load: $(thumbnail)"
tavctl eval main 'document.getElementById("grid").scrollIntoView(); return true' >/dev/null
sleep 0.5
import -window "$main" "$art/main-page.png"

pass "hotkey, selector drag, PNG of the dragged region, main page notice and card"
