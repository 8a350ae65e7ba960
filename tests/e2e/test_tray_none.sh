#!/usr/bin/env bash
# A later start on a desktop with no tray at all (no StatusNotifierWatcher, no
# XEmbed tray): the main window starts hidden as usual, then the program says
# that no tray took its icon and why, and shows the main window, so the user
# still has a way in. The launch-at-login entry that it writes passes the
# freedesktop validator and names the program and its icon.
set -euo pipefail
E2E_SERVICES="keyring notifications"
source "$(dirname "$0")/lib.sh"
e2e_session "$@"

mkdir -p "$XDG_DATA_HOME/Tavimor"
printf 1 >"$XDG_DATA_HOME/Tavimor/.welcomed"

start_app
main=$(wait_for_window "Tavimor")
wait_for_log "[tavimor] tray failed: " 30
grep -F "[tavimor] tray failed: " "$E2E_LOG" | grep -q "StatusNotifierWatcher" ||
  fail "the tray line gives no reason: $(grep -F "tray failed" "$E2E_LOG")"
wait_mapped "$main" || fail "main not shown although no tray took the icon"

# Launch at login, as the main page's setting writes it.
wait_for_page main
tavctl invoke set_autostart '{"enable":true}' --window main >/dev/null
entry=$XDG_CONFIG_HOME/autostart/Tavimor.desktop
retry 10 test -s "$entry" || fail "no autostart entry"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the autostart entry"
grep -qx 'Icon=com.tavimor.app' "$entry" || fail "the autostart entry names no icon"
grep -qxF "Exec=\"$TAVIMOR_BIN\" " "$entry" || fail "the autostart entry does not start this program: $(grep ^Exec "$entry")"

no_toolkit_warnings
pass "no tray: the failure line with its reason, main shown; a valid autostart entry"
