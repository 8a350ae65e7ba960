#!/usr/bin/env bash
# While a command runs, the program stays alive on a desktop without a
# compositor: a snap over its own main window equals the screen as it was
# before the selector showed (the window repaints during the wait after the
# selector is hidden); a paste from another program during a GIF recording is
# answered at once (the time is printed); a hotkey press and a page call that
# arrive during the recording run after it, in the order they came.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
E2E_SCREEN=1920x1080
E2E_SERVICES="keyring"
e2e_session "$@"

work=$E2E_DIR/busy
mkdir -p "$work"
# Pixels that differ by more than a rounding step: a page painted twice may
# blend an edge pixel one level apart, the selector's shade differs far more.
unlike() { compare -metric AE -fuzz 1% "$1" "$2" null: 2>&1 || true; }
saves() { grep -c '^\[tavimor\] saved ' "$E2E_LOG" || true; }
saved_more() { (($(saves) > $1)); }

display -window root "$E2E_ROOT/tests/fixtures/desktop_1920x1080.png" 2>/dev/null || true
start_app_with_selector
main=$MAIN_WINDOW overlay=$SELECTOR_WINDOW
xdotool windowmove "$main" 300 200
xdotool mousemove 1800 1000
sleep 1
(tavctl events | while IFS= read -r line; do echo "$(date +%s.%N) $line"; done) >"$work/events" &
sleep 0.3

# ---- a snap over the main window ----------------------------------------------------
# The screen once the moved window has been painted: two pictures in a row agree.
import -window root "$work/before.png"
settled() {
  mv "$work/before.png" "$work/earlier.png"
  sleep 0.3
  import -window root "$work/before.png"
  [[ "$(unlike "$work/before.png" "$work/earlier.png")" == 0 ]]
}
retry 30 settled || fail "the screen does not settle"
[[ "$(tavctl invoke start_selection)" == null ]] || fail "start_selection did not answer null"
wait_mapped "$overlay" || fail "the selector is not shown"
still_shown() { [[ "$(tavctl eval overlay 'return document.getElementById("frozen").naturalWidth')" == 1920 ]]; }
retry 10 still_shown || fail "the selector did not show the still"
# From inside the window to beyond its lower right corner: the pointer ends
# off the window, so no hover changes its page.
xdotool mousemove 250 150 mousedown 1 mousemove 600 400 mousemove 1300 900 mouseup 1
retry 20 saved_more 0 || fail "no snap saved"
saved=$(sed -n 's/^\[tavimor\] saved //p' "$E2E_LOG" | tail -n1)
convert "$work/before.png" -crop 1050x750+250+150 +repage "$work/region.png"
d=$(unlike "$saved" "$work/region.png")
[[ "$d" == 0 ]] || fail "the snap over the main window differs from the screen before the selector in $d pixels"

# ---- a GIF recording, with a paste, a hotkey press and a page call during it ----------
[[ "$(tavctl invoke start_gif_selection)" == null ]] || fail "start_gif_selection did not answer null"
wait_mapped "$overlay" || fail "the selector is not shown for the GIF"
sleep 0.5
xdotool mousemove 100 100 mousedown 1 mousemove 300 200 mousemove 500 300 mouseup 1
wait_for_log "[tavimor] gif x=100 y=100 w=400 h=200"
sleep 0.8
start=$(date +%s%N)
timeout 5 xclip -selection clipboard -t image/png -o >"$work/pasted.png" || fail "the paste was not answered"
ms=$((($(date +%s%N) - start) / 1000000))
echo "paste during the recording answered in $ms ms"
cmp -s "$work/pasted.png" "$saved" || fail "the paste is not the snap on the clipboard"
grep -q "\[tavimor\] gif [0-9]* frames" "$E2E_LOG" && fail "the recording was over before the paste"

xdotool key ctrl+shift+s
sleep 0.2
tavctl invoke start_gif_selection >"$work/page-call" 2>&1 &
call_pid=$!
sleep 0.2
grep -q "\[tavimor\] gif [0-9]* frames" "$E2E_LOG" && fail "the recording was over before the hotkey and the page call"
wait "$call_pid" || fail "the page call failed: $(cat "$work/page-call")"
event_order() { grep -o '"event": *"tavimor:[a-z-]*"' "$work/events" | sed 's/.*"tavimor:/tavimor:/; s/"$//' | tr '\n' ' '; }
# Before the recording: the still snap's start and notice, the GIF's start.
# After it: its notice, then the hotkey's start, then the page call's.
expected="tavimor:frozen tavimor:new-snap tavimor:gif-start tavimor:new-snap tavimor:frozen tavimor:gif-start "
arrived() { [[ "$(event_order)" == "$expected" ]]; }
retry 40 arrived || fail "events: $(event_order)"
grep -c "\[tavimor\] gif [0-9]* frames" "$E2E_LOG" | grep -qx 1 || fail "more than one recording"

pass "own windows repaint, the paste is answered, waiting handlers run after the recording in order"
