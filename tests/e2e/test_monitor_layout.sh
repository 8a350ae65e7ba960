#!/usr/bin/env bash
# The selector covers the monitor whose still it shows, also after the monitor
# layout changed while the program ran: first the primary monitor is the right
# one, then the left one. A drag on the selector saves what it showed there.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
E2E_SCREEN=3840x1080
E2E_SERVICES="keyring"
e2e_session "$@"

work=$E2E_DIR/layout
mkdir -p "$work"
two_monitors RIGHT
two_monitor_desktop "$work/desk.png"
display -window root "$work/desk.png" 2>/dev/null || true

start_app_with_selector
main=$MAIN_WINDOW overlay=$SELECTOR_WINDOW
hide_main_window

# "X,Y WxH" of a window on the screen.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
    /^ *Width/{w=$NF} /^ *Height/{h=$NF} END{print x "," y " " w "x" h}'
}
placed_at() { [[ "$(geometry "$overlay")" == "$1" ]]; }
saves() { grep -c '^\[tavimor\] saved ' "$E2E_LOG" || true; }
saved_more() { (($(saves) > $1)); }
still_shown() { [[ "$(tavctl eval overlay 'return document.getElementById("frozen").naturalWidth')" == 1920 ]]; }

# Snaps a 400x300 drag at (300, 200) of the selector and checks it against
# the part of desk.png that lies at desktop column $1.
snap_and_check() {
  local column=$1 saved
  retry 10 still_shown || fail "the selector did not show the still"
  local before
  before=$(saves)
  xdotool mousemove $((column + 300)) 200 mousedown 1 mousemove $((column + 450)) 300 \
    mousemove $((column + 700)) 500 mouseup 1
  retry 20 saved_more "$before" || fail "no snap saved"
  saved=$(sed -n 's/^\[tavimor\] saved //p' "$E2E_LOG" | tail -n1)
  convert "$work/desk.png" -crop "400x300+$((column + 300))+200" +repage "$work/region-$column.png"
  [[ "$(differing "$saved" "$work/region-$column.png")" == 0 ]] \
    || fail "the snap over column $column is not what the selector showed ($(differing "$saved" "$work/region-$column.png") pixels differ)"
}

# ---- the primary monitor on the right ---------------------------------------------
[[ "$(tavctl invoke start_selection)" == null ]] || fail "start_selection did not answer null"
wait_mapped "$overlay" || fail "the selector is not shown"
retry 5 placed_at "1920,0 1920x1080" || fail "the selector is at $(geometry "$overlay"), not over the right monitor"
snap_and_check 1920

# ---- the layout changes: the primary monitor is now the left one --------------------
two_monitors LEFT
[[ "$(tavctl invoke start_selection)" == null ]] || fail "start_selection did not answer null"
wait_mapped "$overlay" || fail "the selector is not shown after the change"
retry 5 placed_at "0,0 1920x1080" || fail "the selector is at $(geometry "$overlay"), not over the left monitor"
snap_and_check 0

# ---- no still to be had: the first monitor lies beyond the screen ----------------
# The live selector must let the screen show through, so its window has alpha;
# over a still it is opaque, in the screen's own depth. It is made anew for
# the change, so it is looked up again by its title each time.
depth_of() { xwininfo -id "$1" | awk '/Depth:/{print $NF}'; }
shown_selector() {
  local id
  for id in $(xdotool search --name '^Tavimor Selector$' 2>/dev/null); do
    window_mapped "$id" && { echo "$id"; return 0; }
  done
  return 1
}
xrandr --delmonitor RIGHT >/dev/null 2>&1 || true
xrandr --delmonitor LEFT >/dev/null 2>&1 || true
xrandr --setmonitor '*BEYOND' 1920/508x1080/286+3840+0 none >/dev/null
[[ "$(tavctl invoke start_selection)" == null ]] || fail "start_selection without a still did not answer null"
wait_for_log "frozen capture failed, live fallback" 10
live=$(retry 10 shown_selector) || fail "the live selector is not shown"
[[ "$(depth_of "$live")" == 32 ]] || fail "the live selector's window has depth $(depth_of "$live"), not 32 (no alpha)"
[[ "$(tavctl invoke cancel_selection)" == null ]] || fail "cancel_selection did not answer null"
wait_unmapped "$live" 5 || fail "the live selector stayed on screen"

two_monitors LEFT
[[ "$(tavctl invoke start_selection)" == null ]] || fail "start_selection did not answer null after the live one"
frozen=$(retry 10 shown_selector) || fail "the selector is not shown after the live one"
[[ "$(depth_of "$frozen")" == 24 ]] || fail "the selector over a still has depth $(depth_of "$frozen"), not the screen's 24"
overlay=$frozen
snap_and_check 0

pass "the selector follows the first monitor; snaps equal what it showed; only a live selector has alpha"
