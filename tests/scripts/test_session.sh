#!/usr/bin/env bash
# The session that ./scripts/run starts the program in:
# - a Wayland session without an X display stops with a message naming X11,
#   and the command is not run on a hidden virtual display; the program
#   itself, started there, names X11 too;
# - without a display and a bus, the command's own lines reach the terminal
#   while the bus daemon's and the virtual X server's go to the log file.
set -euo pipefail
root=${TAVIMOR_ROOT:?the repository}
bin=${TAVIMOR_BIN:?the program}
dir=$(mktemp -d /tmp/tavimor-session.XXXXXX)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

status=0
env -u DISPLAY WAYLAND_DISPLAY=wayland-0 XDG_SESSION_TYPE=wayland \
  "$root/scripts/session.sh" -- touch "$dir/ran" 2>"$dir/wayland.err" || status=$?
((status != 0)) || fail "the session went on without an X display"
[[ ! -e "$dir/ran" ]] || fail "the command ran without an X display"
grep -q "needs X11" "$dir/wayland.err" || fail "no word of X11: $(cat "$dir/wayland.err")"

status=0
env -u DISPLAY WAYLAND_DISPLAY=wayland-0 XDG_SESSION_TYPE=wayland "$bin" 2>"$dir/program.err" || status=$?
((status != 0)) || fail "the program started without an X display"
grep -q "X11 display.*needs X11.*XWayland" "$dir/program.err" || fail "the program's failure names no X11: $(cat "$dir/program.err")"

# A command that writes a line of its own and makes the bus start a service.
cat >"$dir/cmd.sh" <<'EOS'
echo "own line" >&2
dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.StartServiceByName \
  string:org.example.Missing uint32:0 >/dev/null 2>&1 || true
EOS
env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE -u DBUS_SESSION_BUS_ADDRESS \
  "$root/scripts/session.sh" --log "$dir/session.log" -- bash "$dir/cmd.sh" 2>"$dir/terminal.err" ||
  fail "the session failed: $(cat "$dir/terminal.err")"
grep -qx "own line" "$dir/terminal.err" || fail "the command's own line did not reach the terminal"
unexpected=$(grep -vx -e "own line" -e "No display found: starting a virtual one.*" "$dir/terminal.err" || true)
[[ -z "$unexpected" ]] || fail "service messages on the terminal: $unexpected"
echo "PASS: session on Wayland without X, and a quiet session"
