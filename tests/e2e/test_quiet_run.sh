#!/usr/bin/env bash
# A normal run, once with each kind of tray, leaves no GTK/GLib warning or
# critical in the program's log: a later start (main hidden), the tray menu
# brings main back, Ctrl+Shift+S and a drag take a snap, the snap opens in the
# editor from its card, a box is drawn and saved, the editor closes, and the
# tray menu's Quit ends the program with status 0. First with an XEmbed tray
# (trayer) and its right-click menu, then with a StatusNotifierWatcher on the
# bus and the item's D-Bus menu.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_session "$@"

mkdir -p "$XDG_DATA_HOME/Tavimor"
printf 1 >"$XDG_DATA_HOME/Tavimor/.welcomed"

sni() { "$E2E_PYTHON" "$E2E_LIB_DIR/sni_host.py" "$@"; }
app_ended() { ! app_running; }
xembed_icon() { xdotool search --classname tavimor-tray 2>/dev/null | head -n1 || true; }
have_xembed_icon() { [[ -n "$(xembed_icon)" ]]; }
frozen_loaded() {
  [[ "$(tavctl eval overlay 'const f = document.getElementById("frozen"); return f.complete && f.naturalWidth > 0')" == true ]]
}
editor_status() { tavctl eval editor "return document.getElementById('status').textContent"; }
editor_status_has() { [[ "$(editor_status)" == *"$1"* ]]; }
# Whether the log has TEXT after its first N lines.
logged_after() { tail -n "+$(($1 + 1))" "$E2E_LOG" | grep -qF -- "$2"; }

# ---- the tray menu, either kind: tray_menu ITEM (1 = Show Tavimor, 4 = Quit)
tray_menu() {
  local item=$1
  if [[ "$tray" == xembed ]]; then
    xdotool mousemove --window "$icon" 4 4 click 3
    sleep 0.5
    local keys=() i
    for ((i = 0; i < item; i++)); do keys+=(Down); done
    xdotool key "${keys[@]}" Return
  else
    local id
    id=$(sni menu "$service" | sed -n "${item}p" | cut -f1)
    [[ -n "$id" ]] || fail "$tray: no menu item $item"
    sni click "$service" "$id" || true  # Quit may end the program before it answers
  fi
}

normal_run() {
  tray=$1
  start_app
  main=$(wait_for_window "Tavimor")
  overlay=$(wait_for_window "Tavimor Selector")
  editor=$(wait_for_window "Tavimor Editor")
  if [[ "$tray" == xembed ]]; then
    retry 20 have_xembed_icon || fail "xembed: no tray icon"
    icon=$(xembed_icon)
    retry 10 window_mapped "$icon" || fail "xembed: the icon is not embedded in the tray"
  else
    retry 20 grep -q '^registered ' "$E2E_DIR/watcher.out" || fail "sni: no item registered"
    service=$(sed -n 's/^registered //p' "$E2E_DIR/watcher.out" | tail -n1)
  fi
  wait_unmapped "$main" || fail "$tray: main shown on a later start"

  tray_menu 1
  wait_mapped "$main" || fail "$tray: the tray menu's first item did not show main"
  wait_for_page main
  wait_for_page overlay

  # A snap: the hotkey, then a drag over the frozen still.
  local lines
  lines=$(wc -l <"$E2E_LOG")
  xdotool key ctrl+shift+s
  wait_mapped "$overlay" || fail "$tray: the hotkey did not show the selector"
  retry 15 frozen_loaded || fail "$tray: the selector shows no still"
  xdotool mousemove 300 200 mousedown 1 mousemove 450 300 sleep 0.1 mousemove 700 500 sleep 0.1 mouseup 1
  retry 20 logged_after "$lines" "[tavimor] saved " || fail "$tray: no snap saved"
  wait_unmapped "$overlay" || fail "$tray: the selector stayed after the snap"
  snap=$(sed -n 's/^\[tavimor\] saved //p' "$E2E_LOG" | tail -n1)
  [[ -f "$snap" ]] || fail "$tray: the snap file is missing: $snap"

  # The snap in the editor, opened from its card: a box drawn, saved, closed.
  wait_for_page editor
  retry 20 tavctl eval main "const b = document.querySelector('#grid .card button[title^=\"Annotate\"]'); if (!b) throw 'no card'; b.click(); return 1" >/dev/null ||
    fail "$tray: no card with the annotate button"
  wait_mapped "$editor" || fail "$tray: the editor is not shown"
  retry 20 editor_status_has "400×300" ||
    fail "$tray: the snap did not load in the editor: $(editor_status)"
  tavctl eval editor "document.querySelector('[data-tool=box]').click(); return 1" >/dev/null
  read -r left top < <(tavctl eval editor "const r = document.getElementById('cv').getBoundingClientRect(); return Math.round(r.left) + ' ' + Math.round(r.top)" | tr -d '"')
  xdotool mousemove --window "$editor" $((left + 20)) $((top + 20)) mousedown 1 \
    mousemove --window "$editor" $((left + 100)) $((top + 80)) sleep 0.1 \
    mousemove --window "$editor" $((left + 200)) $((top + 150)) sleep 0.1 mouseup 1
  local before
  before=$(md5sum <"$snap")
  tavctl eval editor "document.getElementById('save').click(); return 1" >/dev/null
  retry 20 editor_status_has "Saved." ||
    fail "$tray: save in the editor: $(editor_status)"
  [[ "$(md5sum <"$snap")" != "$before" ]] || fail "$tray: the drawn box was not saved into the snap"
  tavctl eval editor "document.getElementById('close').click(); return 1" >/dev/null
  wait_unmapped "$editor" || fail "$tray: Close did not hide the editor"

  tray_menu 4
  retry 20 app_ended || fail "$tray: the tray menu's Quit did not end the program"
  local status=0
  wait "$APP_PID" || status=$?
  APP_PID=
  ((status == 0)) || fail "$tray: Quit ended the program with status $status"
  ! grep -F "tray failed" "$E2E_LOG" || fail "$tray: a tray failure was logged"
  no_toolkit_warnings
}

# ---- XEmbed: trayer alone
normal_run xembed

# ---- StatusNotifierItem: a watcher on the bus takes precedence over trayer
sni watch >"$E2E_DIR/watcher.out" 2>"$E2E_DIR/watcher.err" &
E2E_SERVICE_PIDS="${E2E_SERVICE_PIDS:-} $!"
retry 10 grep -q watching "$E2E_DIR/watcher.out" || fail "the watcher did not start: $(cat "$E2E_DIR/watcher.err")"
normal_run sni
[[ -z "$(xembed_icon)" ]] || fail "sni: an XEmbed icon was made beside the item"

pass "a normal run with an XEmbed tray and with a StatusNotifierItem tray logs no toolkit warning"
