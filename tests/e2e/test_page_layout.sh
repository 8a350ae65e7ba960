#!/usr/bin/env bash
# Page layouts in the real program at the windows' default sizes, with the
# colour emoji font of the desktop package list: the main window's status
# line stays in view, each card's action row stays on one line, and the
# editor's stage fills exactly what its tool bar leaves, so a tall snap is
# shown whole, also when the window shrinks and the tool bar wraps further.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
E2E_SERVICES="keyring" e2e_session "$@"

fc-list | grep -qi "color emoji" || fail "no colour emoji font installed (scripts/packages/desktop.txt)"

# A tall snap for the editor, and three newer ones with a link and a delete
# token (the widest action row).
dir=$PICTURES/Tavimor/2026-12
mkdir -p "$dir"
tall=$dir/tall.png
convert -size 400x3000 gradient:white-black "$tall"
add_history_snap "$tall" 2026-12-17T09:00:00Z 400 3000
for i in 1 2 3; do
  convert -size 300x200 xc:gray "$dir/snap_$i.png"
  add_history_snap "$dir/snap_$i.png" "2026-12-17T10:00:0${i}Z" 300 200 "https://upload.example.invalid/i/abc$i" "del$i"
done

start_app
main=$(wait_for_window "Tavimor")
editor=$(wait_for_window "Tavimor Editor")
wait_for_page main
wait_for_page editor
js() { tavctl eval "$1" "$2" | tr -d '"'; }

# ---- main window, 880 x 620 ----
[[ "$(js main 'return innerWidth + "x" + innerHeight')" == 880x620 ]] || fail "main page size $(js main 'return innerWidth + "x" + innerHeight')"
cards() { [[ "$(js main 'return document.querySelectorAll("#grid .card").length')" == 3 ]]; }
retry 20 cards || fail "the history shows $(js main 'return document.querySelectorAll("#grid .card").length') cards"

# A setting's outcome lands in the status line, which is in view at the top
# of the page and after scrolling to its end.
tavctl eval main 'const s = document.getElementById("hotkeyPreset"); s.value = "alt-shift-s"; s.dispatchEvent(new Event("change")); return 1' >/dev/null
said() { [[ "$(js main 'return document.getElementById("status").textContent')" == "Hotkey set: Alt + Shift + S" ]]; }
retry 10 said || fail "status: $(js main 'return document.getElementById("status").textContent')"
status_in_view='const r = document.getElementById("status").getBoundingClientRect();
  return r.height > 0 && r.top >= 0 && r.bottom <= innerHeight ? "in view" : `at ${r.top}..${r.bottom} of ${innerHeight}`'
for at in 0 end; do
  [[ "$at" == end ]] && tavctl eval main 'scrollTo(0, document.documentElement.scrollHeight); return 1' >/dev/null
  where=$(js main "$status_in_view")
  [[ "$where" == "in view" ]] || fail "status line scrolled to $at: $where"
done

# Each action row on one line: its items side by side at one height, each
# button one line high, nothing cut off at the card's edge.
rows=$(js main 'return [...document.querySelectorAll("#grid .actions")].map((row) => {
    const items = [...row.children].map((c) => c.getBoundingClientRect());
    const line = parseFloat(getComputedStyle(row.querySelector("button")).lineHeight) || 18;
    const oneLine = items.every((r) => Math.abs(r.top + r.height / 2 - (items[0].top + items[0].height / 2)) < 2)
      && [...row.querySelectorAll("button")].every((b) => b.getBoundingClientRect().height < 2 * line + 12)
      && row.scrollWidth <= row.clientWidth;
    return `${row.textContent}:${items.length}:${oneLine}`;
  }).join(" | ")')
[[ "$rows" == "Copy linkOpen✏️↗☁🗑:5:true | Copy linkOpen✏️↗☁🗑:5:true | Copy linkOpen✏️↗☁🗑:5:true" ]] || fail "action rows: $rows"

# ---- editor, 980 x 720 and its smallest size ----
tavctl invoke open_editor "{\"path\":\"$tall\"}" >/dev/null || fail "open_editor refused"
wait_mapped "$editor" || fail "editor window not shown"
loaded() { [[ "$(js editor 'return document.getElementById("status").textContent')" == "400×3000 — pick a tool and drag." ]]; }
retry 20 loaded || fail "tall snap not loaded: $(js editor 'return document.getElementById("status").textContent')"
fits='const bar = document.getElementById("bar").getBoundingClientRect();
  const stage = document.getElementById("stage").getBoundingClientRect();
  const cv = document.getElementById("cv").getBoundingClientRect();
  const ok = Math.abs(stage.top - bar.bottom) < 1 && Math.abs(stage.bottom - innerHeight) < 1
    && cv.top >= stage.top + 11 && cv.bottom <= stage.bottom - 11 && cv.height > 100;
  return `${innerWidth}x${innerHeight} ${ok ? "fits" : "cut"}: bar ${bar.height}, stage ${stage.top}..${stage.bottom}, canvas ${cv.top}..${cv.bottom}`'
view=$(js editor "$fits")
[[ "$view" == "980x720 fits"* ]] || fail "editor at its default size: $view"
xdotool windowsize "$editor" 640 480
smaller() { [[ "$(js editor 'return innerWidth + "x" + innerHeight')" == 640x480 ]]; }
retry 10 smaller || fail "editor not resized: $(js editor 'return innerWidth + "x" + innerHeight')"
view_small=$(js editor "$fits")
[[ "$view_small" == "640x480 fits"* ]] || fail "editor at 640 x 480: $view_small"
pass "status in view, action rows on one line, editor stage fits ($view; $view_small)"
