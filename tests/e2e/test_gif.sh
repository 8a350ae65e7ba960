#!/usr/bin/env bash
# GIF recording as a person does it: the main page's GIF button, a drag on the
# selector over a window that moves across the screen, and after about three
# seconds a looping GIF in the month folder, its first frame on the clipboard,
# a history row and the notice to the main page. The frames must show the
# window moving. Prints the time from the mouse release to the notice and the
# program's memory peak during the recording.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
E2E_SCREEN=1920x1080
E2E_SERVICES="keyring"
e2e_session "$@"

work=$E2E_DIR/gif
mkdir -p "$work"

start_app_with_selector
main=$MAIN_WINDOW overlay=$SELECTOR_WINDOW
xdotool windowmove "$main" 1100 600

# The moving picture: a 160 x 120 window, left half red, right half blue, on a
# plain background; it starts stepping to the right just before the drag.
xsetroot -solid "#203040"
convert -size 80x120 xc:red -size 80x120 xc:blue +append "$work/movie.png"
display -title movie -geometry +250+300 "$work/movie.png" &
movie_pid=$!
mover_pid=
movie=$(wait_for_window movie)
cleanup_movie() { kill $mover_pid "$movie_pid" 2>/dev/null || true; }

# Events with the time they arrive.
(tavctl events | while IFS= read -r line; do echo "$(date +%s.%N) $line"; done) >"$work/events" &

# The GIF button, clicked where it shows.
eval "$(xdotool getwindowgeometry --shell "$main")"
read -r bx by < <(tavctl eval main 'const r = document.getElementById("gifBtn").getBoundingClientRect();
  return Math.round(r.x + r.width / 2) + " " + Math.round(r.y + r.height / 2)' | tr -d '"')
xdotool mousemove $((X + bx)) $((Y + by)) click 1
wait_mapped "$overlay" || fail "the selector did not show"
sleep 0.5

# Drag a 600 x 200 region across the window's path.
(
  for x in $(seq 250 4 700); do
    xdotool windowmove "$movie" "$x" 300 2>/dev/null || exit 0
    sleep 0.04
  done
) &
mover_pid=$!
xdotool mousemove 200 260 mousedown 1 mousemove 400 330 mousemove 800 460
released=$(date +%s.%N)
xdotool mouseup 1
wait_unmapped "$overlay" 5 || fail "the selector stayed on screen"
wait_for_log "[tavimor] gif x=200 y=260 w=600 h=200"
retry 20 grep -q '"tavimor:new-snap"' "$work/events" || fail "no tavimor:new-snap event"
noticed=$(grep '"tavimor:new-snap"' "$work/events" | head -n1 | cut -d' ' -f1)
awk -v a="$released" -v b="$noticed" 'BEGIN { printf "mouse release to notice: %.2f s\n", b - a }'
cleanup_movie

grep -q "\[tavimor\] gif 30 frames, [0-9]*KB" "$E2E_LOG" || fail "frames-and-size line: $(grep 'gif ' "$E2E_LOG")"
grep -q "dropped" "$E2E_LOG" && fail "frames dropped: $(grep dropped "$E2E_LOG")"
shopt -s nullglob
files=("$PICTURES"/Tavimor/*/snap_*.gif)
((${#files[@]} == 1)) || fail "expected one GIF, found: ${files[*]:-none}"
gif=${files[0]}
[[ "$gif" =~ /Tavimor/[0-9]{4}-[0-9]{2}/snap_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}-[0-9]{3}\.gif$ ]] \
  || fail "file name: $gif"

# The file as another reader sees it: 30 frames of 600 x 200... scaled to at
# most 480 wide: 480 x 160, delay 0, left in place, looping for ever.
frames=$(identify -format "%w %h %T %D\n" "$gif")
[[ $(wc -l <<<"$frames") == 30 ]] || fail "frame count: $(wc -l <<<"$frames")"
[[ $(sort -u <<<"$frames") == "480 160 0 None" ]] || fail "frame size, delay or disposal: $(sort -u <<<"$frames")"
details=$(identify -verbose "$gif")
grep -q "Iterations: 0" <<<"$details" || fail "the GIF does not loop for ever"

# The window moves to the right from frame to frame: find its red left edge on
# the middle row of each frame (red pixels stay close to red after scaling).
convert "$gif" -coalesce +adjoin "$work/frame_%02d.ppm"
edges=$("$E2E_PYTHON" - "$work" <<'PY'
import glob, sys
def red_edge(path):
    with open(path, 'rb') as f:
        data = f.read()
    # "P6", width, height, maximum, each followed by one white-space byte.
    fields, pos = [], 0
    while len(fields) < 4:
        end = pos
        while data[end:end + 1].isspace() is False:
            end += 1
        fields.append(data[pos:end])
        pos = end + 1
    w, h = int(fields[1]), int(fields[2])
    pix = data[pos:]
    row = h // 2
    for x in range(w):
        r, g, b = pix[(row * w + x) * 3:(row * w + x) * 3 + 3]
        if r > 200 and g < 60 and b < 60:
            return x
    return -1
print(" ".join(str(red_edge(p)) for p in sorted(glob.glob(sys.argv[1] + '/frame_*.ppm'))))
PY
)
echo "red edge per frame: $edges"
"$E2E_PYTHON" - $edges <<'PY' || fail "the frames do not show the window moving right: $edges"
import sys
xs = [int(v) for v in sys.argv[1:] if int(v) >= 0]
assert len(xs) >= 10, xs
assert all(b >= a for a, b in zip(xs, xs[1:])), xs
assert xs[-1] - xs[0] >= 40, xs
PY

# The clipboard holds the first frame as PNG.
xclip -selection clipboard -t image/png -o >"$work/clip.png" || fail "no PNG on the clipboard"
[[ $(identify -format "%w %h" "$work/clip.png") == "480 160" ]] || fail "clipboard image size"
ae=$(compare -metric AE "$work/clip.png" "$work/frame_00.ppm" null: 2>&1 || true)
[[ "$ae" == 0 ]] || fail "clipboard image differs from the first frame in $ae pixels"

# History and notice agree on the scaled size.
history=$(tavctl invoke get_history '{}')
notice=$(grep '"tavimor:new-snap"' "$work/events" | head -n1 | cut -d' ' -f2-)
"$E2E_PYTHON" - "$gif" "$history" "$notice" <<'PY' || fail "history or notice: $history / $notice"
import json, sys
gif, history, notice = sys.argv[1], json.loads(sys.argv[2]), json.loads(sys.argv[3])
rows = [r for r in history if r["path"] == gif]
assert len(rows) == 1 and (rows[0]["width"], rows[0]["height"]) == (480, 160), rows
snap = notice.get("payload", notice)
if isinstance(snap, str):
    snap = json.loads(snap)
assert snap["path"] == gif and (snap["width"], snap["height"]) == (480, 160) and snap["clipboard"] is True, snap
PY

# A whole 1920 x 1080 monitor gives frames of 480 x 270. Prints the time the
# command takes and the program's memory peak while it runs (VmHWM, reset first).
idle_kb=$(awk '/^VmRSS/ {print $2}' "/proc/$APP_PID/status")
echo 5 >"/proc/$APP_PID/clear_refs"
started=$(date +%s.%N)
answer=$(tavctl invoke finish_gif '{"x":0,"y":0,"w":1920,"h":1080,"saveDir":null}' --window overlay) \
  || fail "full-monitor recording: $answer"
answered=$(date +%s.%N)
peak_kb=$(awk '/^VmHWM/ {print $2}' "/proc/$APP_PID/status")
awk -v a="$started" -v b="$answered" 'BEGIN { printf "1920 x 1080 region, call to answer: %.2f s\n", b - a }'
echo "memory: idle $((idle_kb / 1024)) MiB, peak during the recording $((peak_kb / 1024)) MiB (+$(((peak_kb - idle_kb) / 1024)) MiB)"
full=$("$E2E_PYTHON" -c 'import json, sys; s = json.loads(sys.argv[1]); print(s["path"] if (s["width"], s["height"]) == (480, 270) else "")' "$answer")
[[ -n "$full" ]] || fail "full-monitor answer: $answer"
[[ $(identify -format "%w %h\n" "$full" | sort -u) == "480 270" ]] || fail "full-monitor frames are not 480 x 270"

pass "GIF recorded, saved, copied, recorded in the history and announced"
