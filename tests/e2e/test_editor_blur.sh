#!/usr/bin/env bash
# The editor's blur in the real web view: a snap of black lines, a blur
# dragged with the mouse from edge to edge of a rectangle. Inside it no line
# can be told apart anywhere, right up to its edges; outside it every pixel
# is as it was.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
E2E_SERVICES="" e2e_session "$@"

# 200 x 150, black lines 2 pixels wide every 6 pixels across and down, on white.
snap=$PICTURES/Tavimor/2026-12/lines.png
mkdir -p "$(dirname "$snap")"
"$E2E_PYTHON" - "$snap" <<'EOF'
import struct, sys, zlib
w, h = 200, 150
rows = b"".join(b"\0" + b"".join(b"\0\0\0" if x % 6 < 2 or y % 6 < 2 else b"\xff\xff\xff" for x in range(w)) for y in range(h))
chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                              + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
EOF
add_history_snap "$snap" 2026-12-17T10:00:00Z 200 150

start_app
editor=$(wait_for_window "Tavimor Editor")
wait_for_page editor
wait_for_page main
tavctl invoke open_editor "{\"path\":\"$snap\"}" >/dev/null || fail "open_editor refused"
wait_mapped "$editor" || fail "editor window not shown"
status() { tavctl eval editor "return document.getElementById('status').textContent"; }
loaded() { [[ "$(status)" == '"200×150 — pick a tool and drag."' ]]; }
retry 20 loaded || fail "snap not loaded: $(status)"

tavctl eval editor "document.querySelector('[data-tool=blur]').click(); return 1" >/dev/null
read -r left top scale < <(tavctl eval editor "const r = document.getElementById('cv').getBoundingClientRect(); return [Math.round(r.left), Math.round(r.top), r.width / 200].join(' ')" | tr -d '"')
[[ "$scale" == 1 ]] || fail "canvas shown at scale $scale"
at() { echo "$((left + $1)) $((top + $2))"; }
# From image pixel (24, 18), on a line crossing, to (163, 127), past the last
# line of the rectangle, through a larger rectangle on the way.
xdotool mousemove --window "$editor" $(at 24 18) mousedown 1 \
  mousemove --window "$editor" $(at 190 140) sleep 0.1 \
  mousemove --window "$editor" $(at 100 80) sleep 0.1 \
  mousemove --window "$editor" $(at 163 127) sleep 0.1 mouseup 1

# The largest difference between two pixels at most 6 apart along a row or a
# column inside the rectangle (its outline ring measured along its own sides),
# and the pixels outside that differ from the snap file.
verdict=$(tavctl eval editor "
  const W = 200, H = 150;
  const cv = document.getElementById('cv');
  // Where the mouse went down and up, in canvas pixels, as the page reads them.
  const box = cv.getBoundingClientRect();
  const px = (v, edge) => Math.round(Math.round(edge) + v - edge);
  const [L, T, R, B] = [px(24, box.left), px(18, box.top), px(163, box.left), px(127, box.top)];
  const now = cv.getContext('2d').getImageData(0, 0, W, H).data;
  const img = new Image();
  img.src = window.__TAVIMOR__.convertFileSrc('$snap');
  await img.decode();
  const ref = document.createElement('canvas');
  ref.width = W;
  ref.height = H;
  ref.getContext('2d').drawImage(img, 0, 0);
  const was = ref.getContext('2d').getImageData(0, 0, W, H).data;
  let changedOutside = 0;
  for (let y = 0; y < H; y++) for (let x = 0; x < W; x++) {
    if (x >= L && x < R && y >= T && y < B) continue;
    const i = (y * W + x) * 4;
    if (now[i] !== was[i] || now[i + 1] !== was[i + 1] || now[i + 2] !== was[i + 2] || now[i + 3] !== was[i + 3]) changedOutside++;
  }
  const contrast = ([l, t, r, b]) => {
    let worst = 0;
    const at = (x, y) => now[(y * W + x) * 4];
    for (let y = t; y < b; y++) for (let x = l; x < r; x++) for (let d = 1; d <= 6; d++) {
      if (x + d < r) worst = Math.max(worst, Math.abs(at(x, y) - at(x + d, y)));
      if (y + d < b) worst = Math.max(worst, Math.abs(at(x, y) - at(x, y + d)));
    }
    return worst;
  };
  const parts = [[L + 1, T + 1, R - 1, B - 1], [L + 1, T, R - 1, T + 1], [L + 1, B - 1, R - 1, B], [L, T + 1, L + 1, B - 1], [R - 1, T + 1, R, B - 1]];
  return changedOutside + ' ' + Math.max(...parts.map(contrast));
" | tr -d '"') || fail "could not read the canvas"
read -r changed contrast <<<"$verdict"
((changed == 0)) || fail "$changed pixels outside the rectangle changed"
((contrast <= 20)) || fail "lines still show inside the rectangle: contrast $contrast"
pass "blur: no line left inside (contrast $contrast), nothing changed outside"
