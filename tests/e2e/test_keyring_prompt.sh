#!/usr/bin/env bash
# The first login: a Secret Service without any keyring yet asks the user,
# through a prompt, for the password of a new keyring at the first store.
# Nobody answers it: the program keeps running and answering, the page's
# store is refused with a text in bounded time, a command that needs a key
# waits a few seconds at most, and no second prompt opens. Once the prompt is
# dismissed, later stores are refused at once instead of prompting again.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
E2E_SERVICES="" e2e_session "$@"

prompts=$E2E_DIR/prompts.log
start_standin first-login "$prompts"

start_app
wait_for_window "Tavimor" >/dev/null
wait_for_page main

prompt_count() { wc -l <"$prompts"; }

# The start read the tokens (no prompt for that).
[[ "$(page_call "window.__TAVIMOR__.secrets.get('tavimor.uploadToken')")" == *" value:null" ]] \
  || fail "reading a token before any keyring exists"
(($(prompt_count) == 0)) || fail "a prompt opened for a read"

# A command that seals a delete token needs a key: the prompt opens, the command waits a few seconds at most.
t0=$EPOCHREALTIME
tavctl invoke set_remote_url '{"path": "/nowhere/a.png", "url": "https://example.invalid/i/a", "deleteToken": "tok"}' \
  >/dev/null || fail "set_remote_url failed"
ms=$(ms_since "$t0")
echo "set_remote_url with an unanswered keyring prompt: $ms ms"
((ms < 5000)) || fail "set_remote_url took $ms ms"
(($(prompt_count) == 1)) || fail "$(prompt_count) prompts for the command"
ms=$(history_ms)
((ms < 1000)) || fail "get_history took $ms ms with the prompt open"

# The page's store while the prompt is still open: refused at once, no second prompt.
refused_within "a store with the prompt open" 1000 \
  "$(page_call "window.__TAVIMOR__.secrets.set('tavimor.uploadToken', 'abc')")" "the keyring has not answered"
(($(prompt_count) == 1)) || fail "$(prompt_count) prompts while one was open"

# The user dismisses it; later stores do not prompt again.
kill -USR1 "$STANDIN_PID"
sleep 1
for i in 1 2 3; do
  refused_within "store $i after the dismissal" 1000 \
    "$(page_call "window.__TAVIMOR__.secrets.set('tavimor.deviceToken', 'abc')")" "the keyring prompt was dismissed"
done
(($(prompt_count) == 1)) || fail "the prompt was repeated: $(prompt_count) prompts"
app_running || fail "the program ended"
ms=$(history_ms)
((ms < 1000)) || fail "get_history took $ms ms at the end"

pass "an unanswered first-login keyring prompt: one prompt, no freeze, not repeated once dismissed"
