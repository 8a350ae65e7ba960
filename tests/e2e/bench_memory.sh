#!/usr/bin/env bash
# Benchmark (not a test): the program's memory, its web processes included.
#   tests/e2e/bench_memory.sh [PRESSES=6] [GIFS=60]
# Prints, at 3840 x 2160 (BENCH_SIZE to change it):
#   - idle: PSS and RSS of the program and its web processes, a while after start
#   - each press of the hotkey: the peak RSS while the selector shows its still,
#     and the RSS 5 s after Escape
#   - GIFS recordings shown as animated cards on the main page: the web
#     processes' RSS every 10 recordings (GIFS=0 leaves this out)
#   - how long the program takes to be gone after SIGTERM
set -euo pipefail
export E2E_SCREEN=${BENCH_SIZE:-3840x2160} E2E_SERVICES="keyring tray"
source "$(dirname "$0")/lib.sh"
e2e_session "$@"
presses=${1:-6}
gifs=${2:-60}

web_pids() {
  local p
  for p in $(tree_pids "$APP_PID"); do
    [[ "$(cat "/proc/$p/comm" 2>/dev/null)" == WebKit* ]] && echo "$p"
  done
  return 0
}
rss_all() { # shellcheck disable=SC2046
  smaps_mib Rss $(tree_pids "$APP_PID")
}

desktop=$E2E_ROOT/tests/fixtures/desktop_$E2E_SCREEN.png
[[ -f "$desktop" ]] && display -window root "$desktop" 2>/dev/null || true

start_app
main=$(wait_for_window "Tavimor")
overlay=$(wait_for_window "Tavimor Selector")
wait_for_page main
wait_for_page overlay
sleep 8
# shellcheck disable=SC2046
idle_pss=$(smaps_mib Pss $(tree_pids "$APP_PID"))
idle_rss=$(rss_all)
idle_own=$(smaps_mib Rss "$APP_PID")
echo "idle: PSS ${idle_pss} MiB, RSS ${idle_rss} MiB (program and web processes; the program alone RSS ${idle_own} MiB)"

close_window "$main"
wait_unmapped "$main" || fail "main window still shown"
peak_all=0
after=()
for ((i = 1; i <= presses; i++)); do
  xdotool key ctrl+shift+s
  wait_mapped "$overlay" 10 || fail "press $i: the selector did not show"
  peak=0
  for _ in $(seq 30); do
    r=$(rss_all)
    ((r > peak)) && peak=$r
    sleep 0.1
  done
  ((peak > peak_all)) && peak_all=$peak
  xdotool key Escape
  wait_unmapped "$overlay" 10 || fail "press $i: the selector stayed on screen"
  sleep 5
  r=$(rss_all)
  after+=("$r")
  echo "press $i: peak RSS while shown ${peak} MiB, 5 s after Escape ${r} MiB ($((r - idle_rss)) MiB over idle; the program alone $(smaps_mib Rss "$APP_PID") MiB)"
done
echo "presses: peak ${peak_all} MiB (idle + $((peak_all - idle_rss))), after each Escape: ${after[*]} MiB"

if ((gifs > 0)); then
  # Cards render only on a shown page.
  xdotool windowmap "$main" 2>/dev/null || true
  tavctl invoke get_history '{}' --window main >/dev/null
  xdotool key ctrl+shift+s
  wait_mapped "$overlay" 10 || true
  xdotool key Escape
  wait_unmapped "$overlay" 10 || true
  wmctrl_show() { xdotool windowmap "$main" windowraise "$main" 2>/dev/null || true; }
  wmctrl_show
  sleep 5
  # shellcheck disable=SC2046
  base=$(smaps_mib Rss $(web_pids))
  echo "GIF cards: web processes RSS before ${base} MiB"
  newest() { tavctl invoke get_history '{"limit":1}' --window main 2>/dev/null | head -c 300; }
  for ((g = 1; g <= gifs; g++)); do
    before=$(newest)
    tavctl invoke start_gif_selection '{}' --window main >/dev/null || fail "gif $g: start refused"
    wait_mapped "$overlay" 10 || fail "gif $g: the selector did not show"
    # The region is dragged as a user drags it, so the selector page ends the
    # selection itself, as it does for a user.
    xdotool mousemove 100 100 mousedown 1 mousemove 400 300 mousemove 740 460
    sleep 0.1
    xdotool mouseup 1
    wait_unmapped "$overlay" 10 || fail "gif $g: the selector stayed on screen"
    for _ in $(seq 150); do
      [[ "$(newest)" != "$before" ]] && break
      sleep 0.1
    done
    [[ "$(newest)" != "$before" ]] || fail "gif $g: no new snap in the history"
    wmctrl_show
    if ((g % 10 == 0)); then
      sleep 2
      # shellcheck disable=SC2046
      r=$(smaps_mib Rss $(web_pids))
      echo "GIF cards: after $g recordings web processes RSS ${r} MiB ($((r - base)) MiB over the start)"
    fi
  done
fi

# Gone after SIGTERM: the program, then the processes it started. A process
# that has ended but is not yet reaped (a zombie: its new parent, the system's
# first process, reaps it when it gets round to it) holds nothing and counts as
# gone.
running() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [[ ${stat:0:1} != [ZX] ]]
}
read -ra pids <<<"$(tree_pids "$APP_PID")"
t0=$(date +%s%N)
kill -TERM "$APP_PID"
program_ms=
while :; do
  alive=0
  for p in "${pids[@]}"; do running "$p" && alive=1; done
  [[ -z "$program_ms" ]] && ! running "$APP_PID" && program_ms=$((($(date +%s%N) - t0) / 1000000))
  ((alive)) || break
  if [[ -z "${late_told:-}" ]] && (($(date +%s%N) - t0 > 300000000)); then
    late_told=1
    for p in "${pids[@]}"; do
      running "$p" && echo "  still running 300 ms after SIGTERM: $(cat "/proc/$p/comm" 2>/dev/null)"
    done
  fi
  (($(date +%s%N) - t0 > 10000000000)) && break
  sleep 0.005
done
echo "SIGTERM: program gone after ${program_ms:-?} ms, all its processes after $((($(date +%s%N) - t0) / 1000000)) ms"
APP_PID=
pass "benchmark done"
