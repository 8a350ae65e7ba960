#!/usr/bin/env bash
# The editor in the real program: a snap of the history opened from its card,
# a box drawn with the mouse, Save writes the file while its history row stays,
# and Save & Upload sends that picture to a stand-in image host on the
# loopback address and records the link for the snap.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
E2E_SERVICES="keyring" e2e_session "$@"

node "$E2E_ROOT/tests/upload_double/server.mjs" --port 0 --token tok-e2e >"$E2E_DIR/double.out" 2>&1 &
double_pid=$!
retry 10 grep -q "listening on" "$E2E_DIR/double.out" || fail "upload double did not start"
service=$(sed -n 's/^upload double listening on //p' "$E2E_DIR/double.out")
printf 'tok-e2e' | secret-tool store --label=e2e xdg:schema com.tavimor.app.Secret name tavimor.uploadToken

snap=$PICTURES/Tavimor/2026-12/tavimor_edit.png
mkdir -p "$(dirname "$snap")"
convert -size 120x80 xc:white "$snap"
db=$XDG_DATA_HOME/Tavimor/history.db
add_history_snap "$snap" 2026-12-17T10:00:00Z 120 80
row() { sqlite3 "$db" "SELECT path, created_at, width, height FROM snaps"; }
row_before=$(row)
sum_before=$(md5sum <"$snap")

start_app
main=$(wait_for_window "Tavimor")
editor=$(wait_for_window "Tavimor Editor")
wait_for_page main
wait_for_page editor
tavctl eval main "localStorage.setItem('tavimor.uploadUrl', '$service/upload'); return 1" >/dev/null

status_is() { [[ "$(tavctl eval editor "return document.getElementById('status').textContent")" == "$1" ]]; }
editor_status() { tavctl eval editor "return document.getElementById('status').textContent"; }

# Open the snap from its card.
retry 20 tavctl eval main "const b = document.querySelector('#grid .card button[title^=\"Annotate\"]'); if (!b) throw 'no card'; b.click(); return 1" >/dev/null \
  || fail "no card with the annotate button"
wait_mapped "$editor" || fail "editor window not shown"
retry 20 status_is '"120×80 — pick a tool and drag."' || fail "snap not loaded: $(editor_status)"

# A box drawn with the mouse, from image pixel (10, 10) to (100, 60).
tavctl eval editor "document.querySelector('[data-tool=box]').click(); return 1" >/dev/null
read -r left top scale < <(tavctl eval editor "const r = document.getElementById('cv').getBoundingClientRect(); return [Math.round(r.left), Math.round(r.top), r.width / 120].join(' ')" | tr -d '"')
at() { echo "$((left + $1)) $((top + $2))"; }
[[ "$scale" == 1 ]] || fail "canvas shown at scale $scale"
xdotool mousemove --window "$editor" $(at 10 10) mousedown 1 \
  mousemove --window "$editor" $(at 60 40) sleep 0.1 \
  mousemove --window "$editor" $(at 100 60) sleep 0.1 mouseup 1
red_at() { tavctl eval editor "const d = document.getElementById('cv').getContext('2d').getImageData($1, $2, 1, 1).data; return d[0] > 200 && d[1] < 160"; }
[[ "$(red_at 10 35)" == true ]] || fail "no box edge where the mouse went down"
[[ "$(red_at 55 35)" == false ]] || fail "the box is filled"

# Save writes the file; the history row stays as it was.
tavctl eval editor "document.getElementById('save').click(); return 1" >/dev/null
retry 20 status_is '"Saved."' || fail "save: $(editor_status)"
[[ "$(md5sum <"$snap")" != "$sum_before" ]] || fail "the file did not change"
[[ "$(identify -format '%m %w %h' "$snap")" == "PNG 120 80" ]] || fail "saved file is $(identify -format '%m %w %h' "$snap")"
pixel=$(convert "$snap" -format '%[pixel:p{10,35}]' info:)
[[ "$pixel" == *"255,59,48"* || "$pixel" == "srgb(255,59,48)" ]] || fail "saved pixel is $pixel"
[[ "$(row)" == "$row_before" ]] || fail "history row changed: $(row)"

# Save & Upload: the service gets the saved picture, the link goes to this snap.
tavctl eval editor "document.getElementById('saveUpload').click(); return 1" >/dev/null
retry 20 tavctl eval editor "const t = document.getElementById('status').textContent; if (!t.startsWith('Uploaded: ')) throw t; return 1" >/dev/null \
  || fail "save and upload: $(editor_status)"
link=$(sqlite3 "$db" "SELECT remote_url FROM snaps")
[[ "$link" == "$service/i/"* ]] || fail "link not recorded: $link"
status_is "\"Uploaded: $link (link copied)\"" || fail "status: $(editor_status)"
curl -sf "$link" | cmp -s - "$snap" || fail "the service does not hold the saved picture"
[[ "$(row)" == "$row_before" ]] || fail "history row changed: $(row)"

# Close hides the window.
tavctl eval editor "document.getElementById('close').click(); return 1" >/dev/null
wait_unmapped "$editor" || fail "Close did not hide the editor"

kill "$double_pid" 2>/dev/null || true
pass "open from the card, draw, save over the file, save and upload, close"
