#!/usr/bin/env bash
# An upload service whose registration answers a 68 MB token: the program
# keeps running at this start and the next (the main page registers at each
# start), nothing reaches the keyring, and the page says why it is offline.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
E2E_SERVICES="keyring" e2e_session "$@"

"$E2E_PYTHON" "$E2E_LIB_DIR/big_token_service.py" >"$E2E_DIR/service.out" 2>&1 &
E2E_SERVICE_PIDS="$E2E_SERVICE_PIDS $!"
retry 30 grep -qs "listening on" "$E2E_DIR/service.out" || fail "the stand-in service did not start"
service=$(sed -n 's/^listening on //p' "$E2E_DIR/service.out")
registrations() {
  "$E2E_PYTHON" -c 'import sys, urllib.request; print(urllib.request.urlopen(sys.argv[1]).read().decode())' \
    "$service/__count"
}

page() { tavctl eval main "$1"; }
status() { page "return document.getElementById('status').textContent"; }
offline_with_reason() { [[ "$(status)" == *"offline mode"*"token too long to keep (68000000 characters"* ]]; }

# One snap in the history: the status line then keeps the cloud's state.
snap=$PICTURES/Tavimor/2026-12/tavimor_e2e.png
mkdir -p "$(dirname "$snap")"
convert -size 64x48 xc:'#3366cc' "$snap"
add_history_snap "$snap" 2026-12-17T10:00:00Z 64 48

start_app
wait_for_window "Tavimor" >/dev/null
wait_for_page main
# Point the endpoint at the stand-in, as typing it would, and register anew.
page "const f = document.getElementById('uploadUrl'); f.value = '$service/upload'; f.dispatchEvent(new Event('input')); return 1" >/dev/null
page "setTimeout(() => document.getElementById('reconnectCloud').click(), 0); return 1" >/dev/null
retry 60 offline_with_reason || fail "status after the oversized token: $(status)"
(($(registrations) >= 1)) || fail "no registration reached the service"
app_running || fail "the program ended"
tavctl invoke get_history '{}' >/dev/null || fail "no answer to get_history"

# The next start registers again with the stored address.
stop_app
before=$(registrations)
start_app
wait_for_window "Tavimor" >/dev/null
wait_for_page main
retry 60 offline_with_reason || fail "status at the next start: $(status)"
(($(registrations) > before)) || fail "the next start did not register"
app_running || fail "the program ended at the next start"
tavctl invoke get_history '{}' >/dev/null || fail "no answer to get_history at the next start"
[[ -z "$(secret-tool lookup name tavimor.deviceToken)" ]] || fail "a token reached the keyring"
echo "status: $(status)"

pass "an oversized registration token: the program runs on, the page says why"
