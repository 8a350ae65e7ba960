#!/usr/bin/env bash
# What a hostile script in any page can not do: open a file that is no snap
# image in the editor (and so make it readable), write a file with
# save_edited other than by replacing an existing PNG snap, or read the
# clipboard; while the pages still copy to the clipboard outside a click.
# With the Pictures folder turned off as "$HOME/", the home folder stays out
# of reach.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
E2E_SERVICES="keyring" e2e_session "$@"

js() { printf '%s' "$1" | "$E2E_PYTHON" -c 'import json,sys; print(json.dumps(sys.stdin.read()))'; }

mkdir -p "$HOME/.ssh" "$XDG_CONFIG_HOME/autostart"
key=$HOME/.ssh/id_rsa
printf -- '-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n' >"$key"
printf '[Desktop Entry]\nType=Application\nExec=true\n' >"$XDG_CONFIG_HOME/autostart/kept.desktop"
echo "in pictures" >"$PICTURES/note.txt"
convert -size 4x3 xc:red "$PICTURES/snap.png"

start_app
wait_for_window "Tavimor" >/dev/null
for page in main overlay editor; do wait_for_page "$page"; done
tavctl eval main "localStorage.setItem('tavimor.probe', '1'); return 1" >/dev/null
db=$XDG_DATA_HOME/Tavimor/history.db
retry 10 test -f "$db" || fail "no history database"
webfile=""
retry 10 bash -c "find '$XDG_DATA_HOME/com.tavimor.app/webview' -type f | grep -q ." || fail "no web view data file"
webfile=$(find "$XDG_DATA_HOME/com.tavimor.app/webview" -type f | head -n1)

for page in main overlay editor; do
  # open_editor: refused, and the file stays unreachable afterwards.
  for path in "$key" "$db" "$webfile"; do
    p=$(js "$path")
    out=$(tavctl eval "$page" "return await __TAVIMOR__.invoke('open_editor', { path: $p })" 2>&1) \
      && fail "$page: open_editor took $path"
    [[ "$out" == "only PNG and GIF images can be edited" ]] || fail "$page: open_editor refusal: $out"
    [[ "$(tavctl eval "$page" "return (await fetch(__TAVIMOR__.convertFileSrc($p))).status")" == 403 ]] \
      || fail "$page: $path loadable after open_editor"
    out=$(tavctl eval "$page" "return await __TAVIMOR__.fs.readFile($p)" 2>&1) && fail "$page: $path readable"
    [[ "$out" == "forbidden path: $path" ]] || fail "$page: readFile refusal: $out"
  done

  # save_edited: no new file, nothing but a PNG replaced.
  png=$(base64 -w0 "$PICTURES/snap.png")
  for path in "$XDG_CONFIG_HOME/autostart/evil.desktop" "$XDG_CONFIG_HOME/autostart/kept.desktop" \
    "$PICTURES/note.txt" "$key"; do
    before=$(cat "$path" 2>/dev/null || echo absent)
    out=$(tavctl eval "$page" "return await __TAVIMOR__.invoke('save_edited',
      { path: $(js "$path"), dataUrl: 'data:image/png;base64,$png' })" 2>&1) && fail "$page: save_edited wrote $path"
    [[ "$out" == "file no longer exists" || "$out" == "only a PNG image can be replaced" ]] \
      || fail "$page: save_edited refusal: $out"
    [[ "$(cat "$path" 2>/dev/null || echo absent)" == "$before" ]] || fail "$page: $path changed"
  done

  # The clipboard is never read: neither by execCommand nor by the asynchronous API.
  printf 'clip-secret-%s' "$page" | xclip -selection clipboard -i
  retry 5 bash -c "[[ \"\$(xclip -selection clipboard -o)\" == clip-secret-$page ]]" || fail "xclip did not take the text"
  got=$(tavctl eval "$page" "
    const t = document.createElement('textarea');
    document.body.appendChild(t);
    t.focus();
    let heard = '';
    document.addEventListener('paste', (e) => { heard += e.clipboardData.getData('text/plain'); }, { once: true });
    const done = document.execCommand('paste');
    const value = t.value;
    t.remove();
    let read = '';
    try { read = await navigator.clipboard.readText(); } catch (e) { read = 'refused'; }
    return [done, value, heard, read].join('|');")
  [[ "$got" != *clip-secret* ]] || fail "$page read the clipboard: $got"
  [[ "$got" == '"false|||refused"' ]] || fail "$page: clipboard answers $got"
done

# Copying outside a click still works, for the pages that copy a link.
for page in main editor; do
  tavctl eval "$page" "await new Promise((r) => setTimeout(r, 50)); await navigator.clipboard.writeText('link-from-$page'); return 1" \
    >/dev/null || fail "$page could not copy"
  retry 5 bash -c "[[ \"\$(xclip -selection clipboard -o)\" == link-from-$page ]]" || fail "$page's copy did not arrive"
done

# A Pictures folder turned off as "$HOME/" grants nothing: the home folder stays closed.
stop_app
printf 'XDG_PICTURES_DIR="$HOME/"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
echo "home secret" >"$HOME/secret.txt"
start_app
wait_for_window "Tavimor" >/dev/null
wait_for_page main
for path in "$HOME/secret.txt" "$key"; do
  out=$(tavctl eval main "return await __TAVIMOR__.fs.readTextFile($(js "$path"))" 2>&1) && fail "home file $path readable"
  [[ "$out" == "forbidden path: $path" ]] || fail "home file refusal: $out"
done
out=$(tavctl eval main "return await __TAVIMOR__.fs.readDir($(js "$HOME"))" 2>&1) && fail "home folder listed"
[[ "$out" == "forbidden path: $HOME" ]] || fail "home folder refusal: $out"

pass "editor commands narrowed, clipboard write-only, Pictures as home folder ignored"
