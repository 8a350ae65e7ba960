#!/usr/bin/env bash
# Runs the steps of keyring_read_failure_test against a real keyring, twice:
# once with the keyring locked and no prompt possible, once with its unlock
# prompt shown and dismissed (a stand-in prompter that cancels). Each run has
# its own home, session bus and keyring, stopped afterwards.
#   keyring_read_failure.sh TEST_BINARY
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
[[ -x "$python" ]] || python=python3
export TEST_BINARY=$1 STANDIN=$here/prompter_standin.py PYTHON=$python

for case in locked dismissed; do
  home=$(mktemp -d)
  export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
  export XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" NO_AT_BRIDGE=1 CASE=$case
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  # No display: a real prompter, if one is installed, can not show itself.
  unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
  echo "== keyring $case"
  status=0
  dbus-run-session -- bash -c '
    set -euo pipefail
    pids=""
    trap "kill \$pids 2>/dev/null || true; wait 2>/dev/null || true" EXIT
    owned() {
      dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q "boolean true"
    }
    wait_owned() {
      for _ in $(seq 100); do owned "$1" && return 0; sleep 0.1; done
      echo "FAIL: $1 did not appear on the bus" >&2
      return 1
    }
    start_keyring() {
      printf pw | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
      keyring=$!
      pids="$pids $keyring"
      wait_owned org.freedesktop.secrets
    }
    step() { TAVIMOR_KEYRING_STEP=$1 "$TEST_BINARY" --gtest_filter="KeyringReadFailure.$1"; }

    start_keyring
    step Seal
    # Lock the keyring that holds the key; make the always-open session
    # collection the default, where a newly made key would be stored.
    "$PYTHON" - <<PY
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
def call(method, args, types):
    return bus.call_sync("org.freedesktop.secrets", "/org/freedesktop/secrets",
                         "org.freedesktop.Secret.Service", method, GLib.Variant(types, args),
                         None, Gio.DBusCallFlags.NONE, 5000, None)
call("Lock", (["/org/freedesktop/secrets/collection/login"],), "(ao)")
call("SetAlias", ("default", "/org/freedesktop/secrets/collection/session"), "(so)")
unlocked, locked = call("SearchItems", ({"name": "tavimor.historyKey"},), "(a{ss})").unpack()
assert not unlocked and len(locked) == 1, (unlocked, locked)
PY
    if [[ "$CASE" == dismissed ]]; then
      "$PYTHON" "$STANDIN" "$HOME/prompts" &
      pids="$pids $!"
      wait_owned org.gnome.keyring.SystemPrompter
    fi
    step Locked
    if [[ "$CASE" == dismissed ]]; then
      grep -q "^password " "$HOME/prompts" || { echo "FAIL: no unlock prompt was shown" >&2; exit 1; }
    fi
    kill "$keyring"
    wait "$keyring" 2>/dev/null || true
    start_keyring
    step After
  ' || status=$?
  rm -rf "$home"
  ((status == 0)) || exit "$status"
done
