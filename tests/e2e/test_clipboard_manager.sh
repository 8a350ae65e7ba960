#!/usr/bin/env bash
# On Quit, and when the session asks the program to end (SIGTERM), the snap on
# the clipboard is handed to a running clipboard manager (a stand-in that
# answers SAVE_TARGETS); without one the program just ends.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
E2E_SCREEN=1920x1080
E2E_SERVICES="keyring tray"
e2e_session "$@"

work=$E2E_DIR/manager
mkdir -p "$work"
display -window root "$E2E_ROOT/tests/fixtures/desktop_1920x1080.png" 2>/dev/null || true

tray_icon() { xdotool search --classname tavimor-tray 2>/dev/null | head -n1 || true; }
app_ended() { ! app_running; }
snap() {
  start_app
  wait_for_window "Tavimor Selector" >/dev/null
  wait_for_page overlay
  snap=$(tavctl invoke finish_selection '{"x":40,"y":30,"w":120,"h":90,"saveDir":null}' --window overlay)
  saved=$("$E2E_PYTHON" -c 'import json,sys; print(json.loads(sys.argv[1])["path"])' "$snap")
}
ended_well() {
  retry 20 app_ended || fail "the program did not end after $1"
  wait "$APP_PID" || fail "$1 ended the program with a failure"
  APP_PID=
}
snap_then_quit() {
  snap
  # The tray menu's last item: Quit.
  retry 20 test -n "$(tray_icon)" || fail "no tray icon"
  local icon
  icon=$(tray_icon)
  retry 10 window_mapped "$icon" || fail "the tray icon is not embedded in the tray"
  xdotool mousemove --window "$icon" 4 4 click 3
  sleep 0.5
  xdotool key Down Down Down Down Return
  ended_well Quit
}
start_manager() {
  rm -f "$work/kept.png"
  "$E2E_PYTHON" "$E2E_LIB_DIR/clipboard_manager.py" "$work/kept.png" >"$work/manager.out" 2>&1 &
  manager=$!
  retry 10 grep -q ready "$work/manager.out" || fail "the stand-in manager did not start"
}
kept() { [[ -s "$work/kept.png" ]] && ! kill -0 "$manager" 2>/dev/null; }
check_kept() {
  retry 10 kept || { kill "$manager" 2>/dev/null || true; fail "the clipboard manager was offered nothing after $1: $(cat "$work/manager.out")"; }
  cmp -s "$work/kept.png" "$saved" || fail "the manager kept other bytes than the snap after $1"
}

# ---- no clipboard manager: the program ends at once ---------------------------------
snap_then_quit

# ---- with a clipboard manager --------------------------------------------------------
start_manager
snap_then_quit
check_kept Quit
# ---- the session ends the program -----------------------------------------------------
start_manager
snap
kill -TERM "$APP_PID"
ended_well SIGTERM
check_kept SIGTERM
pass "the snap goes to a clipboard manager on Quit and on SIGTERM"
