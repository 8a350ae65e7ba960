#!/usr/bin/env bash
# Runs a command inside a desktop session: the current X display when there is
# one, otherwise a virtual X server; always with a session bus. On a Wayland
# session without an X display it stops: Tavimor speaks X11 only, and a virtual
# display there would hide it from the user.
#   session.sh [--log FILE] -- command...   the messages of the services that the
#                                            session starts (the bus daemon and what
#                                            it activates) go to FILE, not to the
#                                            terminal; the command's own stay there
#   session.sh --check                      only says whether a session can be had
set -euo pipefail
log=/dev/null
check=0
while (($#)); do
  case "$1" in
    --log) log=$2; shift 2 ;;
    --check) check=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done

have_x() {
  [[ -n "${DISPLAY:-}" ]] || return 1
  # Before the set-up has installed xdpyinfo, a named display is taken as it is.
  command -v xdpyinfo >/dev/null 2>&1 || return 0
  xdpyinfo >/dev/null 2>&1
}
if ! have_x && [[ -n "${WAYLAND_DISPLAY:-}" || "${XDG_SESSION_TYPE:-}" == wayland ]]; then
  if [[ -n "${DISPLAY:-}" ]]; then
    why="its X display $DISPLAY does not answer"
  else
    why="it offers no X display"
  fi
  echo "Tavimor needs X11: this is a Wayland session and $why." >&2
  echo "Turn on XWayland for the session (or log in to an X11 session) and start it again." >&2
  exit 1
fi
((check)) && exit 0

cleanup() { [[ -n "${XVFB_PID:-}" ]] && kill "$XVFB_PID" 2>/dev/null || true; }
trap cleanup EXIT
if ! have_x; then
  n=99
  while [[ -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
  echo "No display found: starting a virtual one (Xvfb :$n, 1920x1080)." >&2
  Xvfb ":$n" -screen 0 1920x1080x24 -noreset -nolisten tcp >>"$log" 2>&1 &
  XVFB_PID=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi
export NO_AT_BRIDGE=1
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]]; then
  # The bus daemon and the services it starts write to the standard error
  # that they inherit: the log. The command gets the terminal's back (fd 3).
  dbus-run-session -- bash -c 'exec "$@" 2>&3 3>&-' session "$@" 3>&2 2>>"$log"
else
  "$@"
fi
