#!/usr/bin/env bash
# A keyring and a notification service that own their names on the bus but
# never answer: each page call is refused with a text within a few seconds,
# and the program keeps answering commands meanwhile and afterwards. Secrets
# and notifications too long for the bus are refused before anything is sent.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
E2E_SERVICES="" e2e_session "$@"

start_standin hung org.freedesktop.secrets org.freedesktop.Notifications

start_app
wait_for_window "Tavimor" >/dev/null
wait_for_page main

secret="window.__TAVIMOR__.secrets"
note="window.__TAVIMOR__.notification"
for op in "$secret.get('tavimor.uploadToken')" "$secret.set('tavimor.uploadToken', 'abc')" \
  "$note.sendNotification({title: 'Tavimor', body: 'hello'})"; do
  page_call "$op" >"$E2E_DIR/call.out" &
  caller=$!
  sleep 1
  ms=$(history_ms)
  echo "get_history while a call waits: $ms ms"
  ((ms < 1000)) || fail "get_history took $ms ms while a service did not answer ($op)"
  wait "$caller" || fail "the page call did not finish: $op"
  case "$op" in
    *notification*) refused_within "$op" 8000 "$(cat "$E2E_DIR/call.out")" "the notification service did not answer" ;;
    # The first keyring call waits out its limit; the later ones find it unanswered still.
    *) refused_within "$op" 8000 "$(cat "$E2E_DIR/call.out")" "the keyring" ;;
  esac
done

# While a call is past its limit and still unanswered, the next is refused at once.
refused_within "a later keyring call" 1000 "$(page_call "$secret.delete('tavimor.uploadToken')")" "the keyring has not answered"
ms=$(history_ms)
((ms < 1000)) || fail "get_history took $ms ms after the calls"

# Too long for the bus: refused before anything is sent, and the program stays
# connected to the bus. (Building and posting the text takes the page seconds.)
refused_within "a 68 MB secret" 20000 \
  "$(page_call "$secret.set('tavimor.deviceToken', 'x'.repeat(68 * 1000 * 1000))")" ""
refused_within "a 140 MB notification body" 20000 \
  "$(page_call "$note.sendNotification({title: 'Tavimor', body: 'x'.repeat(140 * 1000 * 1000)})")" ""
refused_within "a 100 KB notification body" 1000 \
  "$(page_call "$note.sendNotification({title: 'Tavimor', body: 'x'.repeat(100 * 1000)})")" "the notification body is too long"
refused_within "a 100 KB secret" 1000 \
  "$(page_call "$secret.set('tavimor.deviceToken', 'x'.repeat(100 * 1000))")" "the secret is too long"
app_running || fail "the program ended"
ms=$(history_ms)
((ms < 1000)) || fail "get_history took $ms ms at the end"

pass "hung keyring and notification service: refusals in bounded time, the program answers throughout"
