#!/usr/bin/env bash
# The tray icon on a desktop whose panel speaks StatusNotifierItem: with a
# watcher and host on the session bus (and no XEmbed tray), the program
# registers an item with the same id, tooltip and icon as its XEmbed icon;
# Activate (a left click) brings the hidden main window back, and the four
# items of its D-Bus menu reach their handlers: show, snap, the save folder,
# and Quit, which ends the program with status 0. The run's log holds no
# tray failure and no toolkit warning.
set -euo pipefail
E2E_SERVICES="keyring notifications"
source "$(dirname "$0")/lib.sh"
e2e_session "$@"

sni() { "$E2E_PYTHON" "$E2E_LIB_DIR/sni_host.py" "$@"; }
app_ended() { ! app_running; }

sni watch >"$E2E_DIR/watcher.out" 2>"$E2E_DIR/watcher.err" &
E2E_SERVICE_PIDS="${E2E_SERVICE_PIDS:-} $!"
retry 10 grep -q watching "$E2E_DIR/watcher.out" || fail "the watcher did not start: $(cat "$E2E_DIR/watcher.err")"

# A later start: the main window starts hidden, the tray is the way in.
mkdir -p "$XDG_DATA_HOME/Tavimor"
printf 1 >"$XDG_DATA_HOME/Tavimor/.welcomed"
opened=$(fake_handler inode/directory folder %f)

start_app
retry 20 grep -q '^registered ' "$E2E_DIR/watcher.out" || fail "no item registered with the watcher"
service=$(sed -n 's/^registered //p' "$E2E_DIR/watcher.out" | head -n1)
main=$(wait_for_window "Tavimor")
wait_unmapped "$main" || fail "main shown on a later start"

props=$(sni props "$service")
for want in "Id=main" "ToolTip=Tavimor — Ctrl+Shift+S to snap" "ItemIsMenu=False" "Menu=/MenuBar" "Icons=32x32:4096"; do
  grep -qxF "$want" <<<"$props" || fail "item property $want; the item has: $props"
done
[[ -z "$(xdotool search --classname tavimor-tray 2>/dev/null)" ]] || fail "an XEmbed icon was made beside the item"

sni activate "$service"
wait_mapped "$main" || fail "Activate did not show the main window"

menu=$(sni menu "$service")
[[ "$(cut -f2 <<<"$menu")" == $'Show Tavimor\nTake snap  (Ctrl+Shift+S)\nOpen save folder\nQuit' ]] ||
  fail "menu items: $menu"
item_id() { awk -F'\t' -v label="$1" '$2 == label { print $1 }' <<<"$menu"; }

close_window "$main"
wait_unmapped "$main" || fail "closing main did not hide it"
sni click "$service" "$(item_id "Show Tavimor")"
wait_mapped "$main" || fail "the menu's show item did not show the main window"

# The snap item starts the selector (or says why it cannot in a notification).
snap_answered() {
  local overlay
  overlay=$(find_windows "Tavimor Selector" | head -n1)
  [[ -n "$overlay" ]] && window_mapped "$overlay" && return 0
  dunstctl history | grep -qF '"Selector failed: '
}
sni click "$service" "$(item_id "Take snap  (Ctrl+Shift+S)")"
retry 10 snap_answered || fail "the menu's snap item did not start the selector"
overlay=$(find_windows "Tavimor Selector" | head -n1)
if [[ -n "$overlay" ]] && window_mapped "$overlay"; then
  xdotool key Escape
  wait_unmapped "$overlay" || fail "the selector stayed after Escape"
fi

sni click "$service" "$(item_id "Open save folder")"
retry 10 test -s "$opened" || fail "the menu's folder item opened nothing"

sni click "$service" "$(item_id "Quit")" || true  # the program may end before it answers
retry 20 app_ended || fail "Quit did not end the program"
status=0
wait "$APP_PID" || status=$?
APP_PID=
((status == 0)) || fail "Quit ended the program with status $status"

! grep -F "tray failed" "$E2E_LOG" || fail "a tray failure was logged although a host shows the item"
no_toolkit_warnings
pass "StatusNotifierItem: registered, Activate, the four menu items, Quit"
