#!/usr/bin/env bash
# The desktop facilities on a real X server, driven through a small probe
# program: a hotkey fires once per press however long it is held, also with
# CapsLock or NumLock on; a combination another client holds is refused with
# its name and is free again after unregistering; the tray icon reports left
# press and release and opens its menu on a right click only; notifications
# reach the notification daemon; secrets round-trip through the keyring; a
# folder goes to the desktop's folder handler untouched.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_session "$@"

probe=${DESKTOP_PROBE:-$(dirname "$TAVIMOR_BIN")/../../../app/tests/framework/desktop_probe}
[[ -x "$probe" ]] || fail "probe not built: $probe"

coproc PROBE { "$probe" 2>>"$E2E_LOG"; }
probe_pid=$PROBE_PID
out_fd=${PROBE[0]}
in_fd=${PROBE[1]}
trap 'status=$?; kill $probe_pid 2>/dev/null || true; (exit $status); _e2e_inner_cleanup' EXIT

# The next line of the probe, or "(none)" after SECS.
next() {
  local line
  if read -r -t "${1:-10}" -u "$out_fd" line; then echo "$line"; else echo "(none)"; fi
}
# Runs one probe command and checks its answer.
ask() {
  local want=$1
  shift
  echo "$*" >&"$in_fd"
  local got
  got=$(next)
  [[ "$got" == "$want" ]] || fail "'$*' answered '$got', expected '$want'"
}
# Checks that nothing more comes from the probe for a moment.
quiet() {
  local line
  if read -r -t 1 -u "$out_fd" line; then fail "unexpected: $line ($1)"; fi
}
expect() {
  local got
  got=$(next)
  [[ "$got" == "$1" ]] || fail "got '$got', expected '$1' ($2)"
}

[[ "$(next 20)" == ready ]] || fail "probe did not start"

# ---- hotkeys
ask ok hotkey control shift KeyS
xdotool key ctrl+shift+s
expect "key pressed" "a press"
expect "key released" "its release"
quiet "one press, one release"

# Held past the keyboard's repeat delay: the server repeats the key, the hotkey fires once.
xdotool keydown ctrl+shift+s
sleep 1.5
xdotool keyup s
xdotool keyup ctrl+shift
expect "key pressed" "held press"
expect "key released" "held release"
quiet "a held key fires once"

for lock in Caps_Lock Num_Lock; do
  xdotool key "$lock"
  xdotool key ctrl+shift+s
  xdotool key "$lock"
  expect "key pressed" "press with $lock on"
  expect "key released" "release with $lock on"
done
xdotool key s ctrl+s alt+shift+s
quiet "other combinations do not fire"

# A combination that another client holds.
mkfifo "$E2E_DIR/grab.in"
"$E2E_PYTHON" "$E2E_LIB_DIR/xgrabkey.py" a alt shift <"$E2E_DIR/grab.in" >"$E2E_DIR/grab.out" 2>&1 &
grabber=$!
exec 7>"$E2E_DIR/grab.in"
retry 10 grep -q grabbed "$E2E_DIR/grab.out" || fail "the other client could not grab: $(cat "$E2E_DIR/grab.out")"
ask "error: HotKey already registered: alt+shift+KeyA" hotkey alt shift KeyA
exec 7>&-
wait "$grabber" || true

# After unregistering, another client can take what this program held, CapsLock variant included.
ask ok unregister
"$E2E_PYTHON" "$E2E_LIB_DIR/xgrabkey.py" s control shift </dev/null >"$E2E_DIR/grab2.out" 2>&1
[[ "$(cat "$E2E_DIR/grab2.out")" == grabbed ]] || fail "unregister left a grab behind: $(cat "$E2E_DIR/grab2.out")"
xdotool key ctrl+shift+s
quiet "no hotkey after unregistering"

ask ok hotkey PrintScreen
xdotool key Print
expect "key pressed" "PrintScreen"
expect "key released" "PrintScreen release"
ask "error: unsupported key: F13" hotkey F13

# ---- tray icon
ask ok tray
retry 10 bash -c 'xdotool search --classname tavimor-tray >/dev/null 2>&1' || fail "no tray icon window"
icon=$(xdotool search --classname tavimor-tray | head -n1)
retry 10 window_mapped "$icon" || fail "the tray icon is not embedded"
# The probe's own visible windows (the status icon's has a class of its own).
probe_windows() { xdotool search --onlyvisible --classname desktop_probe 2>/dev/null | wc -l || true; }
menus_before=$(probe_windows)
xdotool mousemove --window "$icon" 4 4 click 1
expect "tray left pressed" "left press"
expect "tray left released" "left release"
sleep 0.3
[[ $(probe_windows) == "$menus_before" ]] || fail "a left click opened a window"
xdotool mousemove --window "$icon" 4 4 click 3
quiet "a right click is no left click"
menu_open() { (($(probe_windows) > menus_before)); }
retry 5 menu_open || fail "a right click opened no menu"
xdotool key Down Down Return
expect "menu quit" "the second menu item"

# ---- notifications
ask ok "notify Tavimor hotkey|Selector failed: no monitor"
dunstctl close-all
retry 10 bash -c 'dunstctl history | grep -q "Selector failed: no monitor"' || fail "notification not shown"
dunstctl history | "$E2E_PYTHON" -c '
import json, sys
shown = [(n["appname"]["data"], n["summary"]["data"], n["body"]["data"]) for n in json.load(sys.stdin)["data"][0]]
sys.exit(0 if ("Tavimor", "Tavimor hotkey", "Selector failed: no monitor") in shown else 1)' \
  || fail "notification fields: $(dunstctl history)"

# ---- secrets
ask "no secret" secret-get upload-token
ask ok secret-set upload-token tok-123
ask "secret tok-123" secret-get upload-token
ask ok secret-del upload-token
ask "no secret" secret-get upload-token
ask ok secret-del upload-token

# ---- opening a folder
opened=$(fake_handler inode/directory folder %f)
folder="$HOME/Pictures/Tavimor \$(touch pwned); 'x'"
mkdir -p "$folder"
ask ok "open-folder $folder"
retry 10 test -s "$opened" || fail "the folder handler did not run"
[[ "$(cat "$opened")" == "$folder" ]] || fail "handler got: $(cat "$opened")"
[[ ! -e pwned && ! -e "$HOME/pwned" ]] || fail "the path went through a shell"

echo quit >&"$in_fd"
wait "$probe_pid" || fail "probe exit status"
pass "hotkeys, tray, notifications, secrets and folder opening"
