# Shared harness of the end-to-end tests: each test starts the real program in
# a desktop session of its own (virtual X server, session bus, keyring,
# notification daemon, tray host, fresh home folder) and drives it as a
# person would, with xdotool and the automation socket of test builds.
#
# A test script:
#   #!/usr/bin/env bash
#   set -euo pipefail
#   source "$(dirname "$0")/lib.sh"
#   e2e_session "$@"              # first: builds the session and runs the script again inside it
#   start_app
#   wid=$(wait_for_window "Tavimor")
#   ...
#   pass "main window shown"      # or fail "why"; any other non-zero exit also fails
#
# Settings, read by e2e_session (set them before calling it):
#   E2E_SCREEN=3840x1080          size of the virtual screen (depth 24)
#   E2E_PICTURES=1                write user-dirs.dirs with XDG_PICTURES_DIR="$HOME/Pictures";
#                                 0 leaves the user without a Pictures folder
#   E2E_BUS=1                     run inside dbus-run-session; 0: no session bus at all
#   E2E_SERVICES="keyring notifications tray"   services started on the bus (any subset)
#   E2E_KEEP=1                    keep the temp folder after the test (its path is printed)
#   TAVIMOR_BIN                   the program (default: <repo>/build/app/src/main/tavimor)
#
# Set by e2e_session: HOME and XDG_{CONFIG,DATA,CACHE}_HOME under it, XDG_RUNTIME_DIR (0700), TMPDIR,
# DISPLAY, E2E_ROOT (the repository), E2E_DIR (the temp folder), E2E_LOG (the program's
# standard error), PICTURES (the Pictures folder, when there is one).
#
# Functions:
#   start_app [ARGS...]           starts the program in the background, standard error appended
#                                 to $E2E_LOG; sets APP_PID
#   stop_app                      ends the program (TERM, then KILL after 5 s)
#   app_running                   true while the program started last still runs
#   start_app_with_selector [ARGS...]   start_app, then waits for the main window (mapped), the
#                                 selector's window and both their pages; sets MAIN_WINDOW and
#                                 SELECTOR_WINDOW (window ids)
#   hide_main_window              closes the main window (its close only hides it) and waits until
#                                 it is off the screen
#   add_history_snap PATH CREATED_AT WIDTH HEIGHT [REMOTE_URL DELETE_TOKEN]
#                                 a snap in the history database, made as the program makes it when
#                                 there is none yet ($XDG_DATA_HOME/Tavimor/history.db)
#   wait_for_log TEXT [SECS=20]   waits until $E2E_LOG contains TEXT (a fixed string); fails
#                                 the test when it does not come
#   two_monitors PRIMARY          splits the 3840x1080 screen into two 1920x1080 monitors side by
#                                 side, LEFT and RIGHT; PRIMARY (LEFT or RIGHT) is the primary one
#   two_monitor_desktop OUT       writes a 3840x1080 desktop picture for them: a fixture on each half
#   differing A B                 how many pixels of two pictures differ
#   find_windows TITLE            ids of the windows whose title is exactly TITLE, one a line
#   wait_for_window TITLE [SECS=20]   waits for a window titled TITLE and prints its id
#   window_mapped ID              true when the window is viewable (mapped)
#   wait_mapped ID [SECS=10], wait_unmapped ID [SECS=10]
#   question_box MAIN_ID          prints the id of a native question box a page opened (a mapped
#                                 window titled "Tavimor" other than the main window); false if none
#   close_window ID               asks the window to close, as a window manager's close button
#                                 or Alt+F4 does (WM_DELETE_WINDOW)
#   tavctl ARGS...                the automation client (test builds), see tavctl.py:
#                                 tavctl invoke NAME '{"k":1}' [--window L] | eval LABEL 'return ...'
#                                 | windows | events
#   wait_for_page LABEL [SECS=20] waits until that window's page has loaded with the bridge
#   fake_handler MIME_TYPE NAME [FIELD=%u]   makes a recording program the default handler of
#                                 MIME_TYPE (e.g. inode/directory, x-scheme-handler/https); each
#                                 launch appends its argument to the file it prints
#                                 ($E2E_DIR/NAME.opened); FIELD %f hands it paths, not URIs
#   page_call JS_EXPRESSION       awaits a bridge call in the main page; prints "<ms> <outcome>",
#                                 the outcome being "error:<text>" or "value:<JSON>"
#   refused_within WHAT MOST_MS GOT TEXT   fails unless GOT (page_call's line) is a refusal that
#                                 came within MOST_MS and whose text contains TEXT
#   ms_since EPOCHREALTIME        milliseconds since that moment
#   history_ms                    milliseconds that the get_history command takes to answer
#   start_standin ARGS...         starts bus_standin.py ARGS (services that own their bus names
#                                 but misbehave) as a session service and waits until it is ready;
#                                 sets STANDIN_PID
#   retry SECS COMMAND...         runs COMMAND every 0.1 s until it succeeds; false after SECS
#   tree_pids PID                 PID and every process below it (web processes included)
#   smaps_mib FIELD PID...        a field of /proc/PID/smaps_rollup (Pss, Rss, ...) summed over
#                                 the processes, in MiB
#   no_toolkit_warnings           fails when $E2E_LOG has a GTK/GDK/GLib CRITICAL or WARNING line
#   pass MESSAGE / fail MESSAGE   ends the test

E2E_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The system's interpreter: version-manager shims take seconds per start.
E2E_PYTHON=/usr/bin/python3
[[ -x "$E2E_PYTHON" ]] || E2E_PYTHON=python3

e2e_session() {
  if [[ -z "${E2E_INNER:-}" ]]; then
    _e2e_outer "$@"
    exit $?
  fi
  trap _e2e_inner_cleanup EXIT
  local service
  for service in ${E2E_SERVICES-keyring notifications tray}; do
    case "$service" in
      keyring) _e2e_start_keyring ;;
      notifications) _e2e_start_dunst ;;
      tray) _e2e_start_trayer ;;
      *) fail "unknown service $service" ;;
    esac
  done
}

# ---- the session -----------------------------------------------------------------

_e2e_outer() {
  E2E_ROOT=$(cd "$E2E_LIB_DIR/../.." && pwd)
  export E2E_ROOT
  export TAVIMOR_BIN=${TAVIMOR_BIN:-$E2E_ROOT/build/app/src/main/tavimor}
  [[ -x "$TAVIMOR_BIN" ]] || { echo "FAIL: program not built: $TAVIMOR_BIN" >&2; return 1; }
  E2E_DIR=$(mktemp -d /tmp/tavimor-e2e.XXXXXX)
  export E2E_DIR E2E_LOG=$E2E_DIR/program.log
  export HOME=$E2E_DIR/home
  export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
  export XDG_RUNTIME_DIR=$E2E_DIR/runtime
  # The program's temp folder is a tree of its own, apart from the home folder.
  export TMPDIR=$E2E_DIR/tmp
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  : >"$E2E_LOG"
  if [[ "${E2E_PICTURES:-1}" == 1 ]]; then
    export PICTURES=$HOME/Pictures
    mkdir -p "$PICTURES"
    printf 'XDG_PICTURES_DIR="$HOME/Pictures"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
  else
    unset PICTURES
  fi
  unset DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_PID XDG_SESSION_TYPE WAYLAND_DISPLAY
  export NO_AT_BRIDGE=1 GDK_BACKEND=x11 LIBGL_ALWAYS_SOFTWARE=1

  trap _e2e_outer_cleanup EXIT
  Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN:-3840x1080}x24" -noreset -nolisten tcp \
    3>"$E2E_DIR/display" >"$E2E_DIR/xvfb.log" 2>&1 &
  E2E_XVFB_PID=$!
  local i
  for i in $(seq 200); do
    # The number is complete once its line has ended.
    [[ -s "$E2E_DIR/display" ]] && (($(wc -l <"$E2E_DIR/display") > 0)) && break
    sleep 0.05
  done
  (($(wc -l <"$E2E_DIR/display") > 0)) || { echo "FAIL: Xvfb did not start" >&2; cat "$E2E_DIR/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$E2E_DIR/display")"

  export E2E_INNER=1
  local status=0
  if [[ "${E2E_BUS:-1}" == 1 ]]; then
    dbus-run-session -- bash "$0" "$@" || status=$?
  else
    bash "$0" "$@" || status=$?
  fi
  return $status
}

_e2e_outer_cleanup() {
  local status=$?
  # Whatever the test started and left behind (web processes included) carries
  # E2E_DIR in its environment.
  if [[ -n "${E2E_XVFB_PID:-}" ]]; then
    kill "$E2E_XVFB_PID" 2>/dev/null || true
    wait "$E2E_XVFB_PID" 2>/dev/null || true
  fi
  local pid
  for pid in $(_e2e_own_pids); do kill -KILL "$pid" 2>/dev/null || true; done
  if [[ "${E2E_KEEP:-0}" == 1 ]]; then
    echo "kept: $E2E_DIR" >&2
  else
    rm -rf "$E2E_DIR"
  fi
  exit $status
}

_e2e_own_pids() {
  local f pid
  for f in $(grep -lzxF "E2E_DIR=$E2E_DIR" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${f#/proc/}
    pid=${pid%/environ}
    [[ "$pid" == "$$" || "$pid" == "$BASHPID" ]] && continue
    echo "$pid"
  done
}

_e2e_inner_cleanup() {
  local status=$?
  # A failure with the program already gone: say how it ended (a crash shows as a signal).
  if ((status != 0)) && [[ -n "${APP_PID:-}" ]] && ! kill -0 "$APP_PID" 2>/dev/null; then
    local ended=0
    wait "$APP_PID" 2>/dev/null || ended=$?
    if ((ended > 128)); then
      echo "---- the program had ended by signal $((ended - 128)) ($(kill -l "$((ended - 128))" 2>/dev/null))" >&2
    else
      echo "---- the program had exited with status $ended" >&2
    fi
    APP_PID=
  fi
  stop_app
  local pid
  for pid in ${E2E_SERVICE_PIDS:-}; do kill "$pid" 2>/dev/null || true; done
  for pid in ${E2E_SERVICE_PIDS:-}; do wait "$pid" 2>/dev/null || true; done
  if ((status != 0)) && [[ -s "$E2E_LOG" ]]; then
    echo "---- program log (last 60 lines)" >&2
    tail -n 60 "$E2E_LOG" >&2
  fi
  exit $status
}

_e2e_bus_name_owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

_e2e_start_keyring() {
  gnome-keyring-daemon --foreground --unlock --components=secrets <<<"e2e" >"$E2E_DIR/keyring.log" 2>&1 &
  E2E_SERVICE_PIDS="${E2E_SERVICE_PIDS:-} $!"
  retry 10 _e2e_bus_name_owned org.freedesktop.secrets || fail "the keyring did not start"
}

_e2e_start_dunst() {
  dunst >"$E2E_DIR/dunst.log" 2>&1 &
  E2E_SERVICE_PIDS="${E2E_SERVICE_PIDS:-} $!"
  retry 10 _e2e_bus_name_owned org.freedesktop.Notifications || fail "the notification daemon did not start"
}

# Services that own their names on the bus but never answer, or prompt: see bus_standin.py.
start_standin() {
  "$E2E_PYTHON" "$E2E_LIB_DIR/bus_standin.py" "$@" >"$E2E_DIR/standin.out" 2>&1 &
  STANDIN_PID=$!
  E2E_SERVICE_PIDS="${E2E_SERVICE_PIDS:-} $STANDIN_PID"
  retry 30 grep -qs ready "$E2E_DIR/standin.out" || fail "the stand-in did not start: $(cat "$E2E_DIR/standin.out")"
}

_e2e_tray_ready() { xprop -root _NET_SUPPORTED >/dev/null 2>&1 && xdotool search --classname trayer >/dev/null 2>&1; }

_e2e_start_trayer() {
  trayer --edge top --align right --widthtype request >"$E2E_DIR/trayer.log" 2>&1 &
  E2E_SERVICE_PIDS="${E2E_SERVICE_PIDS:-} $!"
  retry 10 _e2e_tray_ready || fail "the tray host did not start"
}

# ---- the program -----------------------------------------------------------------

start_app() {
  "$TAVIMOR_BIN" "$@" 2>>"$E2E_LOG" >>"$E2E_DIR/program.out" &
  APP_PID=$!
}

app_running() { [[ -n "${APP_PID:-}" ]] && kill -0 "$APP_PID" 2>/dev/null; }

stop_app() {
  [[ -n "${APP_PID:-}" ]] || return 0
  if kill -0 "$APP_PID" 2>/dev/null; then
    kill "$APP_PID" 2>/dev/null || true
    local i
    for i in $(seq 50); do
      kill -0 "$APP_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$APP_PID" 2>/dev/null || true
  fi
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=
}

start_app_with_selector() {
  start_app "$@"
  MAIN_WINDOW=$(wait_for_window "Tavimor")
  wait_mapped "$MAIN_WINDOW" || fail "main window not mapped"
  SELECTOR_WINDOW=$(wait_for_window "Tavimor Selector")
  wait_for_page main
  wait_for_page overlay
}

hide_main_window() {
  close_window "$MAIN_WINDOW"
  wait_unmapped "$MAIN_WINDOW" || fail "the main window stays on the screen"
}

add_history_snap() {
  local db=$XDG_DATA_HOME/Tavimor/history.db q="'" qq="''"
  local path=${1//$q/$qq} url=${5:-} token=${6:-}
  local remote=NULL delete=NULL
  [[ -n "$url" ]] && remote="'${url//$q/$qq}'"
  [[ -n "$token" ]] && delete="'${token//$q/$qq}'"
  mkdir -p "$(dirname "$db")"
  sqlite3 "$db" "CREATE TABLE IF NOT EXISTS snaps (id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL,
      created_at TEXT NOT NULL, width INTEGER NOT NULL, height INTEGER NOT NULL, remote_url TEXT, delete_token TEXT);
    INSERT INTO snaps (path, created_at, width, height, remote_url, delete_token)
      VALUES ('$path', '$2', $3, $4, $remote, $delete);"
}

wait_for_log() {
  local text=$1 secs=${2:-20}
  retry "$secs" grep -qF -- "$text" "$E2E_LOG" || fail "log line did not come: $text"
}

# ---- screen --------------------------------------------------------------------

two_monitors() {
  local left=LEFT right=RIGHT
  [[ "$1" == LEFT ]] && left='*LEFT'
  [[ "$1" == RIGHT ]] && right='*RIGHT'
  xrandr --delmonitor RIGHT >/dev/null 2>&1 || true
  xrandr --delmonitor LEFT >/dev/null 2>&1 || true
  xrandr --setmonitor "$left" 1920/508x1080/286+0+0 screen >/dev/null
  xrandr --setmonitor "$right" 1920/508x1080/286+1920+0 none >/dev/null
}

two_monitor_desktop() {
  local fixtures=$E2E_ROOT/tests/fixtures
  convert "$fixtures/desktop_1920x1080.png" \
    \( "$fixtures/desktop_3840x2160.png" -crop 1920x1080+960+540 +repage \) +append +repage -alpha off "$1"
}

# ImageMagick prints the count on the standard error stream.
differing() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

# ---- windows -------------------------------------------------------------------

find_windows() {
  local title=$1 id leader
  for id in $(xdotool search --name "$title" 2>/dev/null); do
    [[ "$(xdotool getwindowname "$id" 2>/dev/null)" == "$title" ]] || continue
    # A toolkit's hidden client-leader window may carry the program's name too.
    leader=$(xprop -id "$id" WM_CLIENT_LEADER 2>/dev/null | sed -n 's/.*window id # //p')
    [[ -n "$leader" ]] && ((leader == id)) && continue
    # So may the tray icon's own window.
    xprop -id "$id" WM_CLASS 2>/dev/null | grep -qF '"tavimor-tray"' && continue
    echo "$id"
  done
  return 0
}

wait_for_window() {
  local title=$1 secs=${2:-20} id=""
  local end=$((SECONDS + secs))
  while ((SECONDS <= end)); do
    id=$(find_windows "$title" | head -n1)
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  fail "no window titled '$title'"
}

window_mapped() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
_e2e_unmapped() { ! window_mapped "$1"; }
wait_mapped() { retry "${2:-10}" window_mapped "$1"; }
wait_unmapped() { retry "${2:-10}" _e2e_unmapped "$1"; }
question_box() {
  local w
  for w in $(find_windows "Tavimor"); do
    [[ "$w" != "$1" ]] && window_mapped "$w" && { echo "$w"; return 0; }
  done
  return 1
}

close_window() { "$E2E_PYTHON" "$E2E_LIB_DIR/xclose.py" "$1"; }

# ---- pages (test builds) ------------------------------------------------------------

tavctl() { "$E2E_PYTHON" "$E2E_LIB_DIR/tavctl.py" "$@"; }

_e2e_page_ready() {
  [[ "$(tavctl eval "$1" 'return !!window.__TAVIMOR__ && document.readyState' 2>/dev/null)" == '"complete"' ]]
}

wait_for_page() { retry "${2:-20}" _e2e_page_ready "$1" || fail "page of window '$1' did not load"; }

page_call() {
  tavctl eval main "const t0 = performance.now();
    let outcome;
    try { outcome = 'value:' + JSON.stringify(await $1); } catch (e) { outcome = 'error:' + String(e); }
    return Math.round(performance.now() - t0) + ' ' + outcome;" | "$E2E_PYTHON" -c 'import json, sys; print(json.load(sys.stdin))'
}

refused_within() {
  local what=$1 most=$2 got=$3 want=$4
  local ms=${got%% *} outcome=${got#* }
  [[ "$outcome" == error:* ]] || fail "$what was not refused: $got"
  [[ "$outcome" == *"$want"* ]] || fail "$what refused with another text: $got"
  ((ms <= most)) || fail "$what took $ms ms"
  echo "$what: $got"
}

ms_since() { echo $(((${EPOCHREALTIME/./} - ${1/./}) / 1000)); }

history_ms() {
  local t0=$EPOCHREALTIME
  tavctl invoke get_history '{}' >/dev/null || fail "get_history failed"
  ms_since "$t0"
}

# ---- helpers ------------------------------------------------------------------------

fake_handler() {
  local mime=$1 name=$2 field=${3:-%u}
  local apps=$XDG_DATA_HOME/applications record=$E2E_DIR/$name.opened
  mkdir -p "$apps"
  cat >"$E2E_DIR/$name.sh" <<EOS
#!/bin/sh
printf '%s\n' "\$1" >>"$record"
EOS
  chmod +x "$E2E_DIR/$name.sh"
  cat >"$apps/e2e-$name.desktop" <<EOS
[Desktop Entry]
Type=Application
Name=e2e $name
Exec=$E2E_DIR/$name.sh $field
MimeType=$mime;
NoDisplay=true
EOS
  local list=$XDG_CONFIG_HOME/mimeapps.list
  [[ -f "$list" ]] || printf '[Default Applications]\n' >"$list"
  printf '%s=e2e-%s.desktop\n' "$mime" "$name" >>"$list"
  : >"$record"
  echo "$record"
}

retry() {
  local secs=$1
  shift
  local end=$((SECONDS + secs))
  while true; do
    "$@" && return 0
    ((SECONDS >= end)) && return 1
    sleep 0.1
  done
}

tree_pids() {
  local all=("$1") i=0 p
  while ((i < ${#all[@]})); do
    for p in $(ps -o pid= --ppid "${all[$i]}" 2>/dev/null); do all+=("$p"); done
    i=$((i + 1))
  done
  echo "${all[@]}"
}

smaps_mib() {
  local field=$1 total=0 p v
  shift
  for p in "$@"; do
    v=$(awk -v f="$field:" '$1 == f { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null || true)
    total=$((total + ${v:-0}))
  done
  echo $((total / 1024))
}

pass() {
  echo "PASS: $*"
  exit 0
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Fails when the program's log holds a warning or critical line of GTK, GDK,
# GLib or another toolkit library (they read "(prog:pid): Gdk-CRITICAL **: ...").
no_toolkit_warnings() {
  local found
  found=$(grep -E '^\(.*\): [A-Za-z-]+-(CRITICAL|WARNING) \*\*' "$E2E_LOG" || true)
  [[ -z "$found" ]] || fail "toolkit warnings in the log:"$'\n'"$found"
}
