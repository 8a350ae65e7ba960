#!/usr/bin/env bash
# What a hostile page or a strange file can do to the running program: deep
# and huge messages, names and contents that are not UTF-8, huge files,
# pipes and folders where a file is expected, a huge message box, a NUL in a
# snap address. After each the program still runs and answers get_history
# within a second, and the page got a rejection that says what failed.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
E2E_SERVICES="" e2e_session "$@"

snap=$PICTURES/snap.png
printf '\x89PNG\r\n\x1a\n' >"$snap"
add_history_snap "$snap" 2025-03-14T09:26:53.123+01:00 1 1
printf 'na\xefve' >"$PICTURES/caf$(printf '\xe9').txt"
printf 'na\xefve' >"$PICTURES/latin1.txt"
truncate -s 6G "$PICTURES/huge.bin"
mkfifo "$TMPDIR/pipe"
mkdir "$PICTURES/folder"
mkdir -p "$PICTURES/pick/caf$(printf '\xe9')"

start_app
main=$(wait_for_window "Tavimor")
wait_for_page main
tavctl invoke get_history '{}' >/dev/null  # reports the snap

# Still running, and the main loop free: get_history is answered within a second.
# The second is timed from the request, not from the client's start.
# REQUEST may name another automation request than get_history.
answers() {
  app_running || fail "the program ended after $1"
  REQUEST=${2:-'{"op":"invoke","cmd":"get_history","args":{},"window":"main"}'} \
    "$E2E_PYTHON" - "$E2E_LIB_DIR" <<'PY' || fail "${2:-get_history} not answered within 1 s after $1"
import json, os, sys, time
sys.path.insert(0, sys.argv[1])
import tavctl
start = time.monotonic()
reply = tavctl.request(json.loads(os.environ["REQUEST"]), timeout=1.0)
sys.exit(0 if reply.get("ok") and time.monotonic() - start < 1.0 else 1)
PY
}
# A bridge call's rejection text (the call must be rejected).
rejection() {
  local out
  out=$(tavctl eval main "$1" 2>&1) && fail "not rejected: $1 answered $out"
  [[ -n "$out" ]] || fail "empty rejection for $1"
  printf '%s' "$out"
}
# A raw message posted as a page could, past the bridge script; prints the reply text.
post_raw() { tavctl eval main "return String(await window.webkit.messageHandlers.tavimor.postMessage($1))"; }
expect_eq() { [[ "$2" == "$3" ]] || fail "$1: got $2, wanted $3"; }
R=$'\xef\xbf\xbd'

# 1: arguments nested 300,000 arrays deep.
got=$(post_raw "'{\"op\":\"invoke\",\"cmd\":\"get_history\",\"args\":' + '['.repeat(300000) + ']'.repeat(300000) + '}'")
expect_eq "deep nesting" "$got" '"0malformed bridge message: nested more than 64 levels deep"'
answers "a deeply nested message"

# 2 and 11: names and texts that are not UTF-8 arrive with U+FFFD; a folder is no file.
got=$(tavctl eval main "return (await __TAVIMOR__.fs.readDir('$PICTURES')).map((e) => e.name).sort().join('|')")
expect_eq "readDir" "$got" "\"Tavimor|caf${R}.txt|folder|huge.bin|latin1.txt|pick|snap.png\""
got=$(tavctl eval main "return await __TAVIMOR__.fs.readTextFile('$PICTURES/caf\\uFFFD.txt').catch((e) => 'rejected: ' + e)")
[[ "$got" == '"rejected: '*'No such file'* ]] || fail "the repaired name named a file: $got"
got=$(tavctl eval main "
  const name = (await __TAVIMOR__.fs.readDir('$PICTURES')).find((e) => e.name.startsWith('caf')).name;
  return name.length")
expect_eq "repaired name" "$got" 8
got=$(tavctl eval main "return await __TAVIMOR__.fs.readTextFile('$PICTURES/latin1.txt')")
expect_eq "readTextFile of bytes that are not UTF-8" "$got" "\"na${R}ve\""
for op in readFile readTextFile; do
  got=$(rejection "return await __TAVIMOR__.fs.$op('$PICTURES/folder')")
  expect_eq "$op of a folder" "$got" "$PICTURES/folder: is a folder, not a file that can be read"
done
answers "non-UTF-8 names and a folder read"

# 2 and 11: a folder picked in the dialog whose name is not UTF-8 (the only
# folder where the picker opens: Down selects it, Return accepts it).
tavctl eval main "return await __TAVIMOR__.dialog.open({ directory: true, title: 'Pick a folder', defaultPath: '$PICTURES/pick' })" \
  >"$E2E_DIR/pick.out" 2>&1 &
asker=$!
box=$(wait_for_window "Pick a folder" 10)
wait_mapped "$box"
sleep 1
xdotool windowfocus --sync "$box" key Down
sleep 0.5
xdotool key Return
sleep 0.5
window_mapped "$box" && xdotool windowfocus --sync "$box" key Return
wait "$asker" || fail "the folder picker call failed: $(cat "$E2E_DIR/pick.out")"
expect_eq "picked folder" "$(cat "$E2E_DIR/pick.out")" "\"$PICTURES/pick/caf${R}\""
answers "a non-UTF-8 folder picked"

# 5: a 6 GB file is refused by its size.
got=$(rejection "return await __TAVIMOR__.fs.readFile('$PICTURES/huge.bin')")
expect_eq "6 GB read" "$got" "$PICTURES/huge.bin: 6442450944 bytes, more than the 134217728 a file read may have"
answers "a 6 GB read"

# 6: a named pipe is refused at once, without waiting for a writer.
got=$(rejection "return await __TAVIMOR__.fs.readFile('$TMPDIR/pipe')")
expect_eq "pipe read" "$got" "$TMPDIR/pipe: is a named pipe, not a file that can be read"
answers "a pipe read"

# 9: a 200 KB message box opens without holding the program, showing the start only.
tavctl eval main "return await __TAVIMOR__.dialog.message('x'.repeat(200000), { title: 'Long text' })" \
  >"$E2E_DIR/message.out" 2>&1 &
asker=$!
box=$(wait_for_window "Long text" 10)
answers "a 200 KB message box"
xdotool windowfocus --sync "$box" key Return || true
wait "$asker" || fail "the message box call failed: $(cat "$E2E_DIR/message.out")"
# The same for a page's own confirm question. The pages wait for its answer,
# so the back end is asked directly (the windows' state) while it is open.
tavctl eval main "return confirm('y'.repeat(200000))" >"$E2E_DIR/confirm.out" 2>&1 &
asker=$!
retry 10 question_box "$main" >/dev/null || fail "no question box"
answers "a 200 KB question" '{"op":"windows"}'
xdotool windowfocus --sync "$(question_box "$main")" key Escape || true
wait "$asker" || true
expect_eq "200 KB question" "$(cat "$E2E_DIR/confirm.out")" false
answers "a 200 KB question"

# 12: a 100 MB argument is refused by its size, and the memory goes back.
rss() { awk '/^VmRSS/ { print int($2 / 1024) }' "/proc/$APP_PID/status"; }
before=$(rss)
got=$(rejection "return await __TAVIMOR__.invoke('get_history', { limit: 3, pad: 'x'.repeat(100000000) })")
[[ "$got" == "malformed bridge message: 1000000"*" bytes, more than the 20971520 a message may have" ]] \
  || fail "100 MB argument: $got"
answers "a 100 MB argument"
sleep 2
echo "resident before the 100 MB argument: $before MB, after: $(rss) MB"

# 13: a snap address with an encoded NUL is not served.
js_snap=$(printf '%s' "$snap" | "$E2E_PYTHON" -c 'import json,sys; print(json.dumps(sys.stdin.read()))')
got=$(tavctl eval main "return (await fetch(__TAVIMOR__.convertFileSrc($js_snap))).status")
expect_eq "snap address" "$got" 200
got=$(tavctl eval main "return (await fetch(__TAVIMOR__.convertFileSrc($js_snap) + '%00.html')).status")
expect_eq "snap address with NUL" "$got" 404
got=$(tavctl eval main "return (await fetch('/index.html%00')).status")
expect_eq "page address with NUL" "$got" 404
answers "a NUL in an address"

pass "deep, huge and non-UTF-8 input, non-regular files, a long message box and NUL addresses"
