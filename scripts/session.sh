#!/usr/bin/env bash
# Runs a command inside a desktop session: the current display when there is
# one, otherwise a virtual X server; always with a session bus.
#   session.sh [--fresh-home] -- command...
set -euo pipefail
if [[ "${1:-}" == "--" ]]; then shift; fi
cleanup() { [[ -n "${XVFB_PID:-}" ]] && kill "$XVFB_PID" 2>/dev/null || true; }
trap cleanup EXIT
if [[ -z "${DISPLAY:-}" ]] || ! xdpyinfo >/dev/null 2>&1; then
  n=99
  while [[ -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
  echo "No display found: starting a virtual one (Xvfb :$n, 1920x1080)." >&2
  Xvfb ":$n" -screen 0 1920x1080x24 -noreset -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi
export NO_AT_BRIDGE=1
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]]; then
  exec_cmd=(dbus-run-session -- "$@")
else
  exec_cmd=("$@")
fi
"${exec_cmd[@]}"
