#!/usr/bin/env bash
# Still snap on a desktop of two monitors side by side: the frozen still is the
# first monitor pixel for pixel; a drag on the selector saves the region of
# the screen as it is once the selector is gone (the picture is changed after
# the still, so neither the still nor the selector can pass for it); the
# clipboard offers image/png before image/bmp with the same pixels; the
# history lists the snap; a region across the monitors' shared edge is taken
# from the monitor that holds its centre.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
E2E_SCREEN=3840x1080
# No tray host: its window would sit on the pictures compared here.
E2E_SERVICES="keyring"
e2e_session "$@"

work=$E2E_DIR/still
mkdir -p "$work"
two_monitors LEFT

# Two pictures of the whole desktop, different everywhere that matters.
two_monitor_desktop "$work/desk1.png"
convert "$work/desk1.png" -flop -negate "$work/desk2.png"
show_picture() {
  display -window root "$1" 2>/dev/null || true
  import -window root "$work/shown.png"
  local d
  d=$(differing "$work/shown.png" "$1")
  [[ "$d" == 0 ]] || fail "the screen does not show $1: $d"
}

start_app_with_selector
main=$MAIN_WINDOW overlay=$SELECTOR_WINDOW
hide_main_window
show_picture "$work/desk1.png"

tavctl events >"$work/events.jsonl" 2>/dev/null &
events_pid=$!
sleep 0.3

# ---- the frozen still -------------------------------------------------------------
[[ "$(tavctl invoke start_selection)" == null ]] || fail "start_selection did not answer null"
wait_mapped "$overlay" || fail "the selector is not shown"
retry 20 grep -q '"tavimor:frozen"' "$work/events.jsonl" || fail "no tavimor:frozen event"
"$E2E_PYTHON" - "$work/events.jsonl" "$work/still.png" <<'EOF'
import base64, json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    e = json.loads(line)
    if e.get("event") == "tavimor:frozen" or e.get("name") == "tavimor:frozen":
        p = e["payload"]
        p = json.loads(p) if isinstance(p, str) else p
        assert (p["width"], p["height"]) == (1920, 1080), (p["width"], p["height"])
        prefix = "data:image/png;base64,"
        assert p["data_url"].startswith(prefix)
        open(sys.argv[2], "wb").write(base64.b64decode(p["data_url"][len(prefix):], validate=True))
        break
else:
    sys.exit("no frozen payload")
EOF
convert "$work/desk1.png" -crop 1920x1080+0+0 +repage "$work/left1.png"
[[ "$(differing "$work/still.png" "$work/left1.png")" == 0 ]] || fail "the still is not the first monitor"
# The page has the still in place before the drag.
still_shown() { [[ "$(tavctl eval overlay 'return document.getElementById("frozen").naturalWidth')" == 1920 ]]; }
retry 10 still_shown || fail "the selector did not show the still"

# ---- a drag on the selector --------------------------------------------------------
display -window root "$work/desk2.png" 2>/dev/null || true  # behind the selector, which shows desk1
xdotool mousemove 300 200 mousedown 1 mousemove 450 300 mousemove 700 500 mouseup 1
wait_for_log "[tavimor] saved " 20
wait_unmapped "$overlay" || fail "the selector is still shown after the snap"
read -r sx sy sw sh < <(sed -n 's/^\[tavimor\] selection x=\(-\?[0-9]*\) y=\(-\?[0-9]*\) w=\([0-9]*\) h=\([0-9]*\)$/\1 \2 \3 \4/p' "$E2E_LOG" | tail -n1)
[[ "$sx $sy $sw $sh" == "300 200 400 300" ]] || fail "selection logged as '$sx $sy $sw $sh'"
saved=$(sed -n 's/^\[tavimor\] saved //p' "$E2E_LOG" | tail -n1)
[[ "$saved" == "$PICTURES/Tavimor/$(date +%Y-%m)/snap_"*.png && -f "$saved" ]] || fail "snap file: $saved"
[[ "$(identify -format '%wx%h' "$saved")" == 400x300 ]] || fail "snap size $(identify -format '%wx%h' "$saved")"
convert "$work/desk2.png" -crop 400x300+300+200 +repage "$work/region2.png"
[[ "$(differing "$saved" "$work/region2.png")" == 0 ]] \
  || fail "the snap is not the screen region ($(differing "$saved" "$work/region2.png") pixels differ)"

# ---- the clipboard ---------------------------------------------------------------
targets=$(xclip -selection clipboard -t TARGETS -o)
png_at=$(grep -nx 'image/png' <<<"$targets" | cut -d: -f1)
bmp_at=$(grep -nx 'image/bmp' <<<"$targets" | cut -d: -f1)
[[ -n "$png_at" && -n "$bmp_at" ]] && ((png_at < bmp_at)) || fail "clipboard targets: $(tr '\n' ' ' <<<"$targets")"
xclip -selection clipboard -t image/png -o >"$work/clip.png"
xclip -selection clipboard -t image/bmp -o >"$work/clip.bmp"
cmp -s "$work/clip.png" "$saved" || fail "the clipboard's PNG is not the saved file"
[[ "$(head -c 2 "$work/clip.bmp")" == BM ]] || fail "the clipboard's BMP has no file header"
[[ "$(differing "bmp:$work/clip.bmp" "$saved")" == 0 ]] || fail "the clipboard's BMP has other pixels"

# ---- history and notice -------------------------------------------------------------
history=$(tavctl invoke get_history '{}')
"$E2E_PYTHON" - "$history" "$saved" <<'EOF' || fail "the history does not list the snap: $history"
import json, sys
rows = json.loads(sys.argv[1])
assert rows and rows[0]["path"] == sys.argv[2] and (rows[0]["width"], rows[0]["height"]) == (400, 300), rows
EOF
rows=$(sqlite3 "$XDG_DATA_HOME/Tavimor/history.db" "select count(*) from snaps where path = '$saved' and width = 400 and height = 300")
[[ "$rows" == 1 ]] || fail "history.db holds $rows rows of the snap"
retry 10 grep -q '"tavimor:new-snap"' "$work/events.jsonl" || fail "no tavimor:new-snap event"

# ---- a region across the shared edge ---------------------------------------------------
# Centre x = 1950 lies on the second monitor: only its columns 1920..2099 are taken.
snap=$(tavctl invoke finish_selection '{"x":1800,"y":100,"w":300,"h":200,"saveDir":null}' --window overlay)
right=$("$E2E_PYTHON" -c 'import json,sys; s=json.loads(sys.argv[1]); print(s["path"], s["width"], s["height"])' "$snap")
read -r rpath rw rh <<<"$right"
[[ "$rw x $rh" == "180 x 200" ]] || fail "edge region size $rw x $rh"
convert "$work/desk2.png" -crop 180x200+1920+100 +repage "$work/edge.png"
[[ "$(differing "$rpath" "$work/edge.png")" == 0 ]] || fail "the edge region is not the second monitor's part"

kill "$events_pid" 2>/dev/null || true
pass "frozen still, drag to snap, clipboard, history and the monitor of the centre"
