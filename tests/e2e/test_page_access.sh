#!/usr/bin/env bash
# What a page may reach: snap files the back end reported (loadable on the
# program's origin, drawable on a readable canvas, readable as bytes) and
# nothing else; the grant folders for file access; the pages' two secrets;
# the native confirm question; navigation kept on the origin; the link-click
# rule opening the default handler.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
E2E_SERVICES="keyring" e2e_session "$@"

# A snap in a custom save folder outside the grant folders, known to the history.
custom=$HOME/custom\ snaps/2025-03
mkdir -p "$custom"
snap=$custom/snap_2025-03-14_09-26-53-123.png
"$E2E_PYTHON" - "$snap" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
raw = b"".join(b"\x00" + b"\xff\x00\x00" * 4 for _ in range(3))  # 4 x 3 red pixels
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 3, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
cp "$snap" "$custom/unreported.png"
add_history_snap "$snap" 2025-03-14T09:26:53.123+01:00 4 3
echo "in pictures" >"$PICTURES/note.txt"
https_record=$(fake_handler x-scheme-handler/https browser)

start_app
main=$(wait_for_window "Tavimor")
wait_for_page main
js_snap=$(printf '%s' "$snap" | "$E2E_PYTHON" -c 'import json,sys; print(json.dumps(sys.stdin.read()))')

# get_history reports it: now it loads, draws on a canvas that stays readable, and reads as bytes.
tavctl invoke get_history '{"limit":3}' | grep -qF "\"path\": $js_snap" || fail "history does not list the snap"
got=$(tavctl eval main "
  const r = await fetch(__TAVIMOR__.convertFileSrc($js_snap));
  return r.status + ' ' + r.headers.get('content-type') + ' ' + (await r.arrayBuffer()).byteLength;")
[[ "$got" == "\"200 image/png $(stat -c %s "$snap")\"" ]] || fail "snap address answered $got"
pixel=$(tavctl eval main "
  const img = new Image();
  img.src = __TAVIMOR__.convertFileSrc($js_snap);
  await img.decode();
  const c = document.createElement('canvas');
  c.width = img.naturalWidth; c.height = img.naturalHeight;
  const g = c.getContext('2d');
  g.drawImage(img, 0, 0);
  return [c.width, c.height, ...g.getImageData(1, 1, 1, 1).data].join(',');")
[[ "$pixel" == '"4,3,255,0,0,255"' ]] || fail "canvas of the snap: $pixel"
[[ "$(tavctl eval main "return (await __TAVIMOR__.fs.readFile($js_snap)).length")" == "$(stat -c %s "$snap")" ]] \
  || fail "readFile of the snap"

# Other files stay out of reach, in the same folder too.
for path in /etc/passwd "$custom/unreported.png" "$custom" "$PICTURES/../custom snaps/2025-03/unreported.png"; do
  js=$(printf '%s' "$path" | "$E2E_PYTHON" -c 'import json,sys; print(json.dumps(sys.stdin.read()))')
  [[ "$(tavctl eval main "return (await fetch(__TAVIMOR__.convertFileSrc($js))).status")" == 403 ]] \
    || fail "snap address served $path"
  out=$(tavctl eval main "return await __TAVIMOR__.fs.readFile($js)" 2>&1) && fail "readFile gave $path"
  [[ "$out" == "forbidden path: $path" ]] || fail "readFile refusal: $out"
done
[[ "$(tavctl eval main "return (await fetch('/snap/%2Fetc%2Fpasswd')).status")" == 403 ]] || fail "/etc/passwd served"

# The grant folders: Pictures and temp yes, the web view's own storage no.
[[ "$(tavctl eval main "return await __TAVIMOR__.fs.readTextFile('$PICTURES/note.txt')")" == '"in pictures\n"' ]] \
  || fail "Pictures file not readable"
[[ "$(tavctl eval main "return await __TAVIMOR__.fs.exists('$PICTURES/absent.png')")" == false ]] || fail "exists"
webdata=$XDG_DATA_HOME/com.tavimor.app/webview
tavctl eval main "localStorage.setItem('tavimor.probe', '1'); return 1" >/dev/null
out=$(tavctl eval main "return await __TAVIMOR__.fs.readDir('$webdata')" 2>&1) && fail "web view data folder listed"
[[ "$out" == "forbidden path: $webdata" ]] || fail "web view data refusal: $out"

# The pages' secrets live in the keyring, under their two names only.
tavctl eval main "await __TAVIMOR__.secrets.set('tavimor.uploadToken', 'tok-123'); return 1" >/dev/null
[[ "$(tavctl eval main "return await __TAVIMOR__.secrets.get('tavimor.uploadToken')")" == '"tok-123"' ]] \
  || fail "secret not read back"
tavctl eval main "await __TAVIMOR__.secrets.delete('tavimor.uploadToken'); return 1" >/dev/null
[[ "$(tavctl eval main "return await __TAVIMOR__.secrets.get('tavimor.uploadToken')")" == null ]] \
  || fail "secret not deleted"
out=$(tavctl eval main "return await __TAVIMOR__.secrets.get('login')" 2>&1) && fail "a foreign secret name was read"
[[ "$out" == "unknown secret login" ]] || fail "secret refusal: $out"

# confirm() is a native question: Cancel answers false, OK true.
answer_question() {
  local key=$1 out=$E2E_DIR/confirm.out box=""
  tavctl eval main "return confirm('Delete this upload?')" >"$out" 2>&1 &
  local asker=$! i
  for i in $(seq 100); do
    box=$(question_box "$main") && break
    sleep 0.1
  done
  [[ -n "$box" ]] || fail "no question box"
  xdotool windowfocus --sync "$box" key "$key"
  wait "$asker" || true
  cat "$out"
}
answer=$(answer_question Escape)
[[ "$answer" == false ]] || fail "Cancel did not answer false: $answer"
answer=$(answer_question Return)
[[ "$answer" == true ]] || fail "OK did not answer true: $answer"

# The folder picker answers the chosen folder, or null when cancelled.
pick_folder() {
  local key=$1 out=$E2E_DIR/pick.out box=""
  tavctl eval main "return await __TAVIMOR__.dialog.open({ directory: true, title: 'Pick a folder', defaultPath: '$PICTURES' })" \
    >"$out" 2>&1 &
  local asker=$!
  box=$(wait_for_window "Pick a folder" 10)
  wait_mapped "$box"
  sleep 0.5
  xdotool windowfocus --sync "$box" key "$key"
  wait "$asker" || true
  cat "$out"
}
[[ "$(pick_folder Escape)" == null ]] || fail "a cancelled folder picker did not answer null"
[[ "$(pick_folder Return)" == "\"$PICTURES\"" ]] || fail "the folder picker did not answer the folder"

# Navigation stays on the program's origin.
tavctl eval main "location.href = 'https://example.invalid/'; return 1" >/dev/null
sleep 1
[[ "$(tavctl eval main 'return location.href')" == '"tavimor://localhost/index.html"' ]] || fail "the page left the origin"
[[ ! -s "$https_record" ]] || fail "a scripted navigation was opened outside"

# The link-click rule: a left click on a target=_blank link opens the default handler;
# a plain click on an ordinary link does nothing.
place_link() {
  tavctl eval main "
    document.getElementById('e2e-link')?.remove();
    const a = document.createElement('a');
    a.id = 'e2e-link'; a.href = '$1'; a.textContent = 'link';
    if ('$2') a.target = '$2';
    a.style.cssText = 'position:fixed;inset:0;z-index:99999;display:block;background:#fff';
    document.body.appendChild(a);
    return 1" >/dev/null
}
xdotool windowfocus --sync "$main" || true
place_link https://i.example/a.png _blank
xdotool mousemove --window "$main" 200 200 click 1
retry 10 grep -qxF https://i.example/a.png "$https_record" || fail "target=_blank link not opened by the handler"
place_link https://i.example/b.png ""
xdotool mousemove --window "$main" 220 220 click 1
sleep 1
grep -qF b.png "$https_record" && fail "a plain click was taken over"
[[ "$(tavctl eval main 'return location.href')" == '"tavimor://localhost/index.html"' ]] || fail "a plain click left the origin"

pass "snap files, file grants, secrets, confirm, navigation and link clicks"
