#!/usr/bin/env bash
# Without a session bus the program still runs one copy per user: a lock and
# a socket in the user's runtime folder take the bus's place, and a later
# start still reaches the running copy.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
E2E_BUS=0 E2E_SERVICES="" e2e_session "$@"

start_app
main=$(wait_for_window "Tavimor")
wait_for_page main
[[ -S "$XDG_RUNTIME_DIR/com.tavimor.app.sock" ]] || fail "no hand-over socket in the runtime folder"
[[ "$(stat -c %a "$XDG_RUNTIME_DIR/com.tavimor.app.sock")" == 600 ]] || fail "hand-over socket is not private"

close_window "$main"
wait_unmapped "$main" || fail "main window still mapped after its close"
for i in 1 2; do
  status=0
  timeout 20 "$TAVIMOR_BIN" 2>>"$E2E_LOG" || status=$?
  ((status == 0)) || fail "start $((i + 1)) ended with status $status"
done
app_running || fail "the running copy ended"
[[ $(find_windows "Tavimor" | wc -l) == 1 ]] || fail "a later start made a window"
wait_mapped "$main" || fail "the running copy did not show its main window"

# Once the running copy has ended, the next start runs.
stop_app
start_app
wait_for_window "Tavimor" >/dev/null
wait_for_page main
app_running || fail "a start after the first copy ended did not run"

pass "one copy per user without a session bus"
