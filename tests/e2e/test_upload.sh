#!/usr/bin/env bash
# Upload through the real program: the main page registers this device with a
# stand-in image host on the loopback address (a cross-origin request from the
# program's origin), keeps the tokens in the keyring only, uploads a snap of
# the history, records its link, and after the native question deletes the
# copy and forgets the link while the file stays.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
E2E_SERVICES="keyring" e2e_session "$@"

# The stand-in image host.
node "$E2E_ROOT/tests/upload_double/server.mjs" --port 0 >"$E2E_DIR/double.out" 2>&1 &
double_pid=$!
retry 10 grep -q "listening on" "$E2E_DIR/double.out" || fail "upload double did not start"
service=$(sed -n 's/^upload double listening on //p' "$E2E_DIR/double.out")
requests() { curl -sf "$service/__requests"; }

# A token from an earlier run keeps the first start off the network.
printf 'seed-token' | secret-tool store --label=seed xdg:schema com.tavimor.app.Secret name tavimor.uploadToken

# One snap in the history.
snap=$PICTURES/Tavimor/2026-12/tavimor_e2e.png
mkdir -p "$(dirname "$snap")"
convert -size 64x48 xc:'#3366cc' "$snap"
db=$XDG_DATA_HOME/Tavimor/history.db
add_history_snap "$snap" 2026-12-17T10:00:00Z 64 48

start_app
main=$(wait_for_window "Tavimor")
wait_for_page main

page() { tavctl eval main "$1"; }
status_is() { [[ "$(page "return document.getElementById('status').textContent")" == "$1" ]]; }
buttons_are() { [[ "$(page "return [...document.querySelectorAll('#grid .card button')].map((b) => b.textContent).join(' ')")" == "\"$1\"" ]]; }
click() { page "setTimeout(() => document.querySelector('$1').click(), 0); return 1" >/dev/null; }

retry 20 buttons_are "Upload Open ✏️" || fail "card without Upload"
retry 10 status_is '"Cloud: manual token in use."' || fail "start did not find the stored token"

# Point the endpoint at the stand-in, as typing it would, and register anew.
page "const f = document.getElementById('uploadUrl'); f.value = '$service/upload'; f.dispatchEvent(new Event('input')); return 1" >/dev/null
click '#reconnectCloud'
retry 20 status_is '"Cloud: connected (auto) — snaps upload with zero setup."' \
  || fail "registration: $(page "return document.getElementById('status').textContent")"
requests | grep -q '"path":"/register"' || fail "no registration reached the service"
requests | grep -q '"origin":"tavimor://localhost"' || fail "requests do not come from the program's origin"
token=$(page "return document.getElementById('uploadToken').value" | tr -d '"')
[[ -n "$token" && "$token" != seed-token ]] || fail "token field not filled by registration"
[[ "$(secret-tool lookup name tavimor.deviceToken)" == "$token" ]] || fail "device token not in the keyring"
[[ "$(secret-tool lookup name tavimor.uploadToken)" == "$token" ]] || fail "upload token not in the keyring"
page "return JSON.stringify(localStorage)" | grep -qF "$token" && fail "a token is in web storage"

# Upload from the card; the link is recorded and the card offers it. The web
# views may write the clipboard only within a second of a click, so a copy
# after the upload may be refused; either text ends the upload.
click '#grid .card button'
retry 20 page "const t = document.getElementById('status').textContent; if (!/^Link copied: /.test(t)) throw t; return t" >/dev/null \
  || fail "upload: $(page "return document.getElementById('status').textContent")"
link=$(sqlite3 "$db" "SELECT remote_url FROM snaps")
[[ "$link" == "$service/i/"* ]] || fail "link not recorded: $link"
[[ -n "$(sqlite3 "$db" "SELECT delete_token FROM snaps")" ]] || fail "delete token not recorded"
curl -sf "$link" | cmp -s - "$snap" || fail "the service does not hold the snap's bytes"
retry 20 buttons_are "Copy link Open ✏️ ☁🗑" || fail "card does not offer the link"

# Delete: the native question holds the page until it is answered OK.
click '#grid .card button[title^="Delete from cloud"]' &
asker=$!
box=""
for _ in $(seq 100); do
  for w in $(find_windows "Tavimor"); do
    [[ "$w" != "$main" ]] && window_mapped "$w" && box=$w
  done
  [[ -n "$box" ]] && break
  sleep 0.1
done
[[ -n "$box" ]] || fail "no question before deleting"
xdotool windowfocus --sync "$box" key Return
wait "$asker" || true
retry 20 status_is '"Deleted from cloud (local file kept)."' \
  || fail "delete: $(page "return document.getElementById('status').textContent")"
[[ "$(sqlite3 "$db" "SELECT remote_url IS NULL AND delete_token IS NULL FROM snaps")" == 1 ]] || fail "link not forgotten"
[[ "$(curl -s -o /dev/null -w '%{http_code}' "$link")" == 404 ]] || fail "the copy is still on the service"
[[ -f "$snap" ]] || fail "the local file was touched"
retry 20 buttons_are "Upload Open ✏️" || fail "card still offers the link"

kill "$double_pid" 2>/dev/null || true
pass "registration, upload, recorded link and deletion against the stand-in host"
