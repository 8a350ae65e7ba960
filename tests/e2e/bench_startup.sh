#!/usr/bin/env bash
# Benchmark (not a test): cold start of the program to all three pages
# loaded, and the round trip of a page command through the bridge. Needs a
# test build (scripts/build.sh --test): the pages are read through the
# automation socket. Prints the median and the spread of each figure.
#   bench_startup.sh [RUNS=5]      (other arguments, such as benchmark flags, are ignored)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
E2E_SERVICES="" e2e_session "$@"
runs=5
[[ "${1:-}" =~ ^[0-9]+$ ]] && runs=$1

page_loaded_at() {  # epoch ms at which the page's load event ended
  tavctl eval "$1" "const n = performance.getEntriesByType('navigation')[0];
    return Math.round(performance.timeOrigin + n.loadEventEnd)"
}

starts=()
windows=()
for run in $(seq "$runs"); do
  # Each run is a first start: no first-run marker, no web storage.
  rm -rf "$XDG_DATA_HOME/Tavimor" "$XDG_DATA_HOME/com.tavimor.app" "$XDG_CACHE_HOME/com.tavimor.app"
  t0=$(date +%s%3N)
  start_app
  main=$(wait_for_window "Tavimor")
  wait_mapped "$main"
  windows+=($(($(date +%s%3N) - t0)))
  last=0
  for label in main overlay editor; do
    wait_for_page "$label"
    at=$(page_loaded_at "$label")
    ((at > last)) && last=$at
  done
  starts+=($((last - t0)))
  if ((run == runs)); then
    trips=$(tavctl eval main "
      const time = async (name, args) => {
        for (let i = 0; i < 20; i++) await __TAVIMOR__.invoke(name, args).catch(() => {});
        const n = 300, t = performance.now();
        for (let i = 0; i < n; i++) await __TAVIMOR__.invoke(name, args).catch(() => {});
        return ((performance.now() - t) / n).toFixed(3);
      };
      const serve = async () => {
        const n = 200, t = performance.now();
        for (let i = 0; i < n; i++) await (await fetch('/main.js', { cache: 'no-store' })).text();
        return ((performance.now() - t) / n).toFixed(3);
      };
      return (await time('no_such_command', {})) + ' ' + (await time('get_history', { limit: 3 })) + ' ' +
        (await serve());")
  fi
  stop_app
done

stats() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {printf "median %d ms (min %d, max %d, %d runs)", v[int((NR+1)/2)], v[1], v[NR], NR}'; }
echo "start to main window mapped:      $(stats "${windows[@]}")"
echo "start to all three pages loaded:  $(stats "${starts[@]}")"
read -r bare history serve <<<"${trips//\"/}"
echo "invoke round trip, unknown name:  $bare ms (mean of 300)"
echo "invoke round trip, get_history:   $history ms (mean of 300)"
echo "serving main.js (fetch, uncached): $serve ms (mean of 200)"
