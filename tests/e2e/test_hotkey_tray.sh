#!/usr/bin/env bash
# The program's hotkey and tray icon on a real X server with a tray host:
# a Ctrl+Shift+S held by another client stops the start with the hotkey's
# text, before any tray icon or first-run marker; otherwise the hotkey press
# reaches the program, a left click on the tray icon brings the hidden main
# window back, a right click opens the menu and leaves the window alone, and
# the menu's last item ends the program with status 0. No toolkit warning
# is logged on the way.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_session "$@"

marker=$XDG_DATA_HOME/Tavimor/.welcomed
tray_icon() { xdotool search --classname tavimor-tray 2>/dev/null | head -n1 || true; }
app_ended() { ! app_running; }
# Waits for the program to end; its exit status goes to $status.
wait_exit() {
  retry 20 app_ended || fail "the program did not end"
  status=0
  wait "$APP_PID" || status=$?
  APP_PID=
}

# ---- Ctrl+Shift+S held by another client
mkfifo "$E2E_DIR/grab.in"
"$E2E_PYTHON" "$E2E_LIB_DIR/xgrabkey.py" s control shift <"$E2E_DIR/grab.in" >"$E2E_DIR/grab.out" 2>&1 &
grabber=$!
exec 7>"$E2E_DIR/grab.in"
retry 10 grep -q grabbed "$E2E_DIR/grab.out" || fail "the other client could not grab: $(cat "$E2E_DIR/grab.out")"

start_app
wait_exit
((status != 0)) || fail "the start went on although the hotkey is taken"
refusal="Failed to setup app: error encountered during setup hook: HotKey already registered: control+shift+KeyS"
grep -qxF "$refusal" "$E2E_LOG" || fail "no hotkey failure on standard error"
[[ -z "$(tray_icon)" ]] || fail "a tray icon was made"
[[ ! -e "$marker" ]] || fail "the first-run marker was written"
exec 7>&-
wait "$grabber" || true

# ---- a normal first start
start_app
main=$(wait_for_window "Tavimor")
wait_mapped "$main" || fail "main window not shown on the first start"
retry 20 test -n "$(tray_icon)" || fail "no tray icon"
icon=$(tray_icon)
retry 10 window_mapped "$icon" || fail "the tray icon is not embedded in the tray"
[[ "$(cat "$marker")" == 1 ]] || fail "first-run marker"

# The hotkey press reaches the program: it shows the selector, or, where the
# selector cannot start, says so in the "Tavimor hotkey" notification.
hotkey_answered() {
  local overlay
  overlay=$(find_windows "Tavimor Selector" | head -n1)
  [[ -n "$overlay" ]] && window_mapped "$overlay" && return 0
  dunstctl close-all
  dunstctl history | grep -qF '"Tavimor hotkey"'
}
# The selector's page has loaded first: the Escape below follows the first
# sight of the selector at once, and a key that arrives before the page's
# script runs reaches nobody.
wait_for_page overlay
xdotool key ctrl+shift+s
retry 10 hotkey_answered || fail "the hotkey press did not reach the program"
overlay=$(find_windows "Tavimor Selector" | head -n1)
if [[ -n "$overlay" ]] && window_mapped "$overlay"; then
  xdotool key Escape
  wait_unmapped "$overlay" || fail "the selector stayed after Escape"
fi

# Left click: the hidden main window comes back.
close_window "$main"
wait_unmapped "$main" || fail "closing the main window did not hide it"
xdotool mousemove --window "$icon" 4 4 click 1
wait_mapped "$main" || fail "a left click on the tray icon did not show the main window"

# Right click: the menu opens, the window stays hidden; its last item quits.
close_window "$main"
wait_unmapped "$main" || fail "closing the main window did not hide it"
xdotool mousemove --window "$icon" 4 4 click 3
sleep 0.5
window_mapped "$main" && fail "a right click showed the main window"
app_running || fail "the program ended on a right click"
xdotool key Down Down Down Down Return
wait_exit
((status == 0)) || fail "Quit ended the program with status $status"
no_toolkit_warnings

pass "hotkey taken by another client, hotkey press, tray clicks and Quit"
