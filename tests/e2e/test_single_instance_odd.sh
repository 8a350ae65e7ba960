#!/usr/bin/env bash
# One copy per user also when the bus address names a bus that does not run
# (the lock in the runtime folder takes over), and whatever bytes a later
# start's argument and working folder hold: the later start ends at once and
# the running copy shows its main window.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
E2E_SERVICES="" e2e_session "$@"

odd_dir=$E2E_DIR/$'caf\xe9'
mkdir -p "$odd_dir"
# A later start from a folder whose name is not UTF-8, with such an argument.
later_start() {
  local status=0
  (cd "$odd_dir" && timeout 20 "$TAVIMOR_BIN" $'caf\xe9' $'\xff\xfe') 2>>"$E2E_LOG" || status=$?
  ((status == 0)) || fail "a later start ($1) ended with status $status"
}
check_one_copy() {
  app_running || fail "the running copy ended ($1)"
  [[ $(find_windows "Tavimor" | wc -l) == 1 ]] || fail "a later start made a window ($1)"
  wait_mapped "$2" || fail "the running copy did not show its main window ($1)"
}

for bus in running dead; do
  if [[ $bus == dead ]]; then
    real_bus=$DBUS_SESSION_BUS_ADDRESS
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$E2E_DIR/no-bus-here"
  fi
  start_app
  main=$(wait_for_window "Tavimor")
  wait_for_page main
  close_window "$main"
  wait_unmapped "$main" || fail "main window still mapped after its close"
  later_start "bus $bus"
  check_one_copy "bus $bus" "$main"
  later_start "bus $bus, again"
  check_one_copy "bus $bus, again" "$main"
  stop_app
done
export DBUS_SESSION_BUS_ADDRESS=$real_bus
grep -qF "using the lock in the runtime folder" "$E2E_LOG" || fail "the dead bus was not noticed"

pass "one copy per user with a dead bus address and with any argument bytes"
