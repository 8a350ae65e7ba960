#!/usr/bin/env bash
# The shell around the pages: the first start shows the main window and every
# later start keeps it hidden behind the tray icon; the tray's "Open save
# folder" opens the default save folder; a held hotkey starts the selector once.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_session "$@"

marker="$XDG_DATA_HOME/Tavimor/.welcomed"

wait_tray() {
  retry 10 bash -c '[[ -n "$(xdotool search --classname tavimor-tray 2>/dev/null)" ]]' || fail "no tray icon"
  local icon
  icon=$(xdotool search --classname tavimor-tray | head -n1)
  wait_mapped "$icon" || fail "the tray icon is not embedded"
  echo "$icon"
}

# ---- first start
start_app
main=$(wait_for_window "Tavimor")
wait_mapped "$main" || fail "main window hidden at the first start"
wait_for_page main
icon=$(wait_tray)

# "Open save folder" (the third item) opens the default save folder.
opened=$(fake_handler inode/directory folder %f)
xdotool mousemove --window "$icon" 4 4 click 3
sleep 0.5
xdotool key Down Down Down Return
xdotool mousemove 1000 700
retry 10 test -s "$opened" || fail "the save folder was not opened"
[[ "$(cat "$opened")" == "$PICTURES/Tavimor" ]] || fail "opened: $(cat "$opened")"

# Held past the keyboard's repeat delay, the hotkey starts the selector once.
overlay=$(wait_for_window "Tavimor Selector")
wait_for_page overlay
tavctl events >"$E2E_DIR/events.txt" &
events_pid=$!
retry 5 grep -q '"ok"' "$E2E_DIR/events.txt" || fail "no event subscription"
xdotool keydown ctrl+shift+s
sleep 1.5
xdotool keyup s
xdotool keyup ctrl+shift
wait_mapped "$overlay" || fail "the hotkey did not show the selector"
sleep 1
kill "$events_pid" 2>/dev/null || true
wait "$events_pid" 2>/dev/null || true
starts=$(grep -cE '"event":"tavimor:(frozen|start)"' "$E2E_DIR/events.txt" || true)
((starts == 1)) || fail "a held hotkey started the selector $starts times"
tavctl invoke cancel_selection >/dev/null
wait_unmapped "$overlay" || fail "the selector stayed up"
stop_app

# ---- a later start: only the tray icon
start_app
main=$(wait_for_window "Tavimor")
wait_for_page main
wait_tray >/dev/null
window_mapped "$main" && fail "main window shown at a later start"
[[ "$(tavctl windows)" == *'"main": {"exists": true, "visible": false}'* ]] || fail "main: $(tavctl windows)"
[[ "$(od -An -c "$marker" | tr -d ' ')" == 1 ]] || fail "marker: $(od -An -c "$marker" 2>&1)"

pass "first and later start, tray save folder, held hotkey"
