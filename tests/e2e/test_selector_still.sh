#!/usr/bin/env bash
# The selector always shows the screen of this press. Two pictures take turns
# on the desktop over several presses in one run of the program; at each press
# a probe point must come to show this press's picture under the shade without
# ever showing the other one, and so must the magnifier once the pointer moves.
# The dimmed still holds steady while the page takes over from the picture the
# program paints first.
# Escape hides the selector each time, and the very first press after the
# start already shows the still.
set -euo pipefail
export E2E_SCREEN=1920x1080 E2E_SERVICES="keyring tray"
source "$(dirname "$0")/lib.sh"
e2e_session "$@"

# Two desktop pictures: the fixture and the fixture turned over, each with a
# plain block of its own colour where the probes look. The busy rest makes the
# still slow to decode, which is when an old picture could show.
colours=("220 60 40" "30 90 230")
fixture=$E2E_ROOT/tests/fixtures/desktop_1920x1080.png
for k in 0 1; do
  read -r r g b <<<"${colours[$k]}"
  turn=(); ((k == 1)) && turn=(-rotate 180)
  convert "$fixture" "${turn[@]}" -fill "rgb($r,$g,$b)" -draw "rectangle 150,150 700,700" "$E2E_DIR/picture_$k.png"
done
desktop() {
  display -window root "$E2E_DIR/picture_$1.png" 2>/dev/null || true
  # shellcheck disable=SC2086
  watch - "$still_x" "$still_y" ${colours[$1]} 4 5 >/dev/null || fail "desktop picture $1 not shown"
}
# The page's shade dims by 35 %.
dimmed() { local r g b; read -r r g b <<<"$1"; echo $(((r * 65 + 50) / 100)) $(((g * 65 + 50) / 100)) $(((b * 65 + 50) / 100)); }
watch() { "$E2E_PYTHON" "$E2E_LIB_DIR/hotkey_latency.py" "$@"; }

# The probe of the still, away from the tip; the pointer, and a point of the
# magnifier beside it (it sits 24 px right of and below the pointer, 150 px
# wide, cross-hairs through its middle) that shows the still undimmed.
still_x=200 still_y=650
pointer_x=300 pointer_y=200
mag_x=$((pointer_x + 24 + 2 + 75 + 30)) mag_y=$((pointer_y + 24 + 2 + 75 + 30))

desktop 1
start_app_with_selector
main=$MAIN_WINDOW overlay=$SELECTOR_WINDOW
xdotool windowmove "$main" 900 500

for i in 0 1 2 3 4 5; do
  k=$((i % 2))
  other=$((1 - k))
  desktop "$k"
  # shellcheck disable=SC2046
  shown=$(watch ctrl+shift+s "$still_x" "$still_y" $(dimmed "${colours[$k]}") 8 15 $(dimmed "${colours[$other]}")) ||
    fail "press $i: the still of this press did not show"
  [[ "$shown" != *stale ]] || fail "press $i: the still of the press before showed first"
  wait_mapped "$overlay" 5 || fail "press $i: selector not mapped"
  # Once shown, the dimmed still stays as it is while the page takes over
  # from the picture the program painted first: never dimmed twice, never
  # without its shade.
  # shellcheck disable=SC2046
  flicker=$("$E2E_PYTHON" "$E2E_LIB_DIR/pixel_steady.py" "$still_x" "$still_y" $(dimmed "${colours[$k]}") 8 1.5) ||
    fail "press $i: the still flickered through ${flicker//$'\n'/, }"

  # The magnifier appears once the page has its still: keep the pointer moving.
  magnified=
  for step in $(seq 60); do
    xdotool mousemove $((pointer_x + step % 2)) "$pointer_y"
    # shellcheck disable=SC2086
    if got=$(watch - "$mag_x" "$mag_y" ${colours[$k]} 8 0.1 ${colours[$other]} 2>/dev/null); then
      magnified=1
      break
    fi
    # shellcheck disable=SC2086
    if watch - "$mag_x" "$mag_y" ${colours[$other]} 8 0.01 >/dev/null 2>&1; then
      fail "press $i: the magnifier shows the picture of the press before"
    fi
  done
  [[ -n "$magnified" ]] || fail "press $i: the magnifier never showed this press's picture"
  [[ "${got:-}" != *stale ]] || fail "press $i: the magnifier showed the picture of the press before"

  xdotool key Escape
  wait_unmapped "$overlay" 5 || fail "press $i: Escape left the selector on screen"
done

# The full-screen pictures of these showings reached the X server without a
# shared-memory pool of the drawing library, which would stay resident: the
# program's only shared segment is its capture's buffer of a few rows.
largest=$(awk '/SYSV/ { shm = 1; next } /^[0-9a-f]+-/ { shm = 0 } shm && $1 == "Size:" && $2 > max { max = $2 }
  END { print max + 0 }' "/proc/$APP_PID/smaps")
((largest <= 4096)) || fail "the program holds a shared-memory segment of $largest kB after the selector showed"
pass "six presses, each showing its own still and magnifier; Escape hid the selector each time; no shared-memory pool kept"
