#!/usr/bin/env bash
# Start-up: the three windows with their titles (only the main window mapped),
# the pages served on the program's origin with the bridge, an invoke round
# trip through a real page, one copy per session, the window closes (the main
# window's only hides it, the editor's destroys it), and the two failure exits.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_session "$@"

start_app
main=$(wait_for_window "Tavimor")
wait_mapped "$main" || fail "main window not mapped"
overlay=$(wait_for_window "Tavimor Selector")
editor=$(wait_for_window "Tavimor Editor")
# Each hidden window may be mapped for a moment at start, with no visible area
# and out of the window manager's hands, while its page draws its first frame.
wait_unmapped "$overlay" 10 || fail "selector window is mapped at start"
wait_unmapped "$editor" 10 || fail "editor window is mapped at start"

# The window table: sizes, icon, the selector's frameless full-screen window
# (its alpha comes with a showing that must let the screen through: see
# test_monitor_layout).
geometry() { xwininfo -id "$1" | sed -n 's/^ *-geometry \([0-9]*x[0-9]*\).*/\1/p'; }
[[ "$(geometry "$main")" == 880x620 ]] || fail "main window size $(geometry "$main")"
[[ "$(geometry "$editor")" == 980x720 ]] || fail "editor window size $(geometry "$editor")"
[[ "$(geometry "$overlay")" == "${E2E_SCREEN:-3840x1080}" ]] || fail "selector does not cover the screen"
xprop -id "$overlay" _MOTIF_WM_HINTS | grep -q "= 0x2, 0x0," || fail "selector window has a frame"
xprop -id "$main" _NET_WM_ICON | grep -q "Icon (32 x 32)" || fail "main window icon"

# Every page comes from the program's origin with the bridge in place.
for label in main overlay editor; do wait_for_page "$label"; done
[[ "$(tavctl eval main 'return location.href')" == '"tavimor://localhost/index.html"' ]] || fail "main page address"
[[ "$(tavctl eval overlay 'return location.href')" == '"tavimor://localhost/overlay.html"' ]] || fail "selector page address"
[[ "$(tavctl eval main 'return document.title')" == '"Tavimor"' ]] || fail "main page title"
# An address without ".html" is served the page of that name; an unknown one the main page.
[[ "$(tavctl eval main 'const r = await fetch("/overlay"); return r.status + " " + r.headers.get("content-type") + " " + (await r.text()).includes("overlay.js")')" \
  == '"200 text/html; charset=utf-8 true"' ]] || fail "/overlay is not the selector page"
[[ "$(tavctl eval main 'return (await (await fetch("/no/such/page")).text()).includes("main.js")')" == true ]] \
  || fail "an unknown path is not answered with the main page"

# A command through the page's bridge: an unknown name is rejected with the plain text.
if out=$(tavctl invoke no_such_command '{}' 2>&1); then fail "unknown command resolved: $out"; fi
[[ "$out" == "Command no_such_command not found" ]] || fail "rejection text: $out"

# Events reach every page that listens for the name, and only those.
tavctl events >"$E2E_DIR/events.log" &
events_pid=$!
retry 10 grep -qF '{"ok":true}' "$E2E_DIR/events.log" || fail "no event subscription"
tavctl eval editor "window.got = []; await __TAVIMOR__.listen('e2e:ping', (e) => got.push(e.payload)); return 1" >/dev/null
tavctl eval overlay "window.got = []; await __TAVIMOR__.listen('e2e:other', (e) => got.push(e.payload)); return 1" >/dev/null
tavctl eval main "await __TAVIMOR__.emit('e2e:ping', { n: 1, text: 'a é' }); return 1" >/dev/null
got_ping() { [[ "$(tavctl eval editor "return got.map((p) => p.n + '|' + p.text).join(',')")" == '"1|a é"' ]]; }
retry 5 got_ping || fail "listening page did not get the event: $(tavctl eval editor 'return JSON.stringify(got)')"
[[ "$(tavctl eval overlay 'return got.length')" == 0 ]] || fail "a page got an event it does not listen for"
retry 5 grep -qF '{"event":"e2e:ping","payload":{"n":1,"text":"a é"}}' "$E2E_DIR/events.log" || fail "event not seen on the automation socket"
kill "$events_pid" 2>/dev/null || true

# Closing the main window only hides it; the program runs on.
close_window "$main"
wait_unmapped "$main" || fail "main window still mapped after its close"
sleep 0.5
app_running || fail "the program ended when the main window was closed"
[[ -n "$(find_windows "Tavimor")" ]] || fail "main window destroyed"
[[ "$(tavctl windows)" == *'"main": {"exists": true, "visible": false}'* ]] || fail "main: $(tavctl windows)"

# A second start hands over and ends; the running copy stays alone and brings
# its main window back.
second_status=0
timeout 20 "$TAVIMOR_BIN" 2>>"$E2E_LOG" || second_status=$?
((second_status == 0)) || fail "second start ended with status $second_status"
app_running || fail "the running copy ended"
[[ $(find_windows "Tavimor" | wc -l) == 1 ]] || fail "a second main window appeared"
wait_mapped "$main" || fail "the running copy did not show its main window"

# Closing the editor destroys it for good.
close_window "$editor"
retry 10 bash -c '[[ -z "$(xdotool search --name "^Tavimor Editor$" 2>/dev/null)" ]]' \
  || fail "editor window still exists after its close"
[[ "$(tavctl windows)" == *'"editor": {"exists": false'* || "$(tavctl windows)" == *'"editor":{"exists":false'* ]] \
  || fail "editor still reported: $(tavctl windows)"
app_running || fail "the program ended when the editor was closed"

# Without a display the program cannot start and says so.
status=0
out=$(env -u DISPLAY "$TAVIMOR_BIN" 2>&1) || status=$?
((status != 0)) || fail "started without a display"
[[ "$out" == "Tavimor failed to start: cannot open the X11 display (DISPLAY is not set): Tavimor needs X11" ]] ||
  fail "start failure text: $out"

# When another client holds Ctrl+Shift+S the setup step fails and the program ends.
stop_app
mkfifo "$E2E_DIR/grab.in"
"$E2E_PYTHON" "$E2E_LIB_DIR/xgrabkey.py" s control shift <"$E2E_DIR/grab.in" >"$E2E_DIR/grab.out" 2>&1 &
grabber=$!
exec 7>"$E2E_DIR/grab.in"
retry 10 grep -q grabbed "$E2E_DIR/grab.out" || fail "the other client could not grab: $(cat "$E2E_DIR/grab.out")"
status=0
timeout 30 "$TAVIMOR_BIN" 2>"$E2E_DIR/setup.err" || status=$?
exec 7>&-
wait "$grabber" || true
((status != 0 && status != 124)) || fail "setup failure ended with status $status"
grep -q '^Failed to setup app: error encountered during setup hook: HotKey already registered: ' "$E2E_DIR/setup.err" \
  || fail "setup failure text: $(cat "$E2E_DIR/setup.err")"

pass "start-up, pages, single instance and window close"
