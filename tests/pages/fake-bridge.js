/*
 * Fake page bridge for page tests. Injected before a page's own scripts
 * (harness.mjs adds it with addInitScript), it defines window.__TAVIMOR__ with
 * the real bridge's shape (docs/page-bridge.md) and window.__fake, which the
 * tests drive from Node through page.evaluate().
 *
 * window.__TAVIMOR__  (what the pages see)
 *   invoke(cmd, args)    records {cmd, args} in __fake.calls, then answers by the
 *                        rule set for cmd (below); an unknown name rejects with
 *                        "Command {name} not found". Rejections are plain strings.
 *   listen(event, fn)    registers fn; resolves to an unlisten function.
 *   emit(event, payload) delivers to this page's listeners (recorded in __fake.emitted).
 *   convertFileSrc(path) "/snap/" + encodeURIComponent(path): the harness's
 *                        server answers it with that file from disk, 404 when missing.
 *   dialog.open(opts)    records opts in __fake.dialogs; answers __fake.dialogAnswer.
 *   dialog.message(text, opts)  records {text, ...opts} in __fake.messages.
 *   fs.readFile(path)    the bytes of convertFileSrc(path) as a Uint8Array; rejects on 404.
 *   fs.exists(path)      true when convertFileSrc(path) answers 200.
 *   opener.openUrl(url), opener.openPath(path)  record in __fake.opened as
 *                        {url} / {path}; answer __fake.openAnswer.
 *   notification.*       permission granted; sendNotification records in __fake.notifications.
 *   secrets.get/set/delete(name)  an in-memory store, __fake.secrets (a plain object).
 *
 * window.__fake  (what the tests use)
 *   calls                  every invoke in order: [{cmd, args}]
 *   callsOf(cmd)           the args of every invoke of cmd
 *   reply(cmd, value)      later invokes of cmd resolve to value
 *   reject(cmd, text)      later invokes of cmd reject with text
 *   hold(cmd)              later invokes of cmd stay pending until release
 *   release(cmd, {value} | {error})  settles the oldest pending invoke of cmd;
 *                          false when none is pending
 *   pending(cmd)           how many invokes of cmd are pending
 *   onInvoke               null, or a function called with (cmd, args) as each
 *                          invoke is recorded (to look at the page at that moment)
 *   emit(event, payload)   plays a back-end event (payload null when omitted)
 *   listening(event)       how many listeners the page has for event
 *   dialogAnswer           {value: path-or-null} (default {value: null}) or {error: text}
 *   openAnswer             {value: undefined} (default) or {error: text}
 * Rules can be set before the page's scripts run: harness.openPage's `setup`
 * option runs in the page right after this file.
 *
 * Default answers: get_history [], get_snaps_dir "/home/user/Pictures/Tavimor",
 * is_autostart false, every other known command null.
 */
(() => {
  const COMMANDS = new Set([
    'get_history', 'set_remote_url', 'clear_remote_url', 'start_selection', 'cancel_selection',
    'start_gif_selection', 'finish_selection', 'finish_gif', 'open_snaps_dir', 'get_snaps_dir',
    'open_editor', 'close_editor', 'save_edited', 'is_autostart', 'set_autostart', 'set_hotkey_preset',
  ]);
  const DEFAULTS = {
    get_history: [],
    get_snaps_dir: '/home/user/Pictures/Tavimor',
    is_autostart: false,
  };
  const clone = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));

  const rules = new Map(); // cmd -> {value} | {error} | {hold: true}
  const waiting = new Map(); // cmd -> [{resolve, reject}]
  const listeners = new Map(); // event -> Set of handlers

  const fake = {
    calls: [],
    emitted: [],
    dialogs: [],
    messages: [],
    opened: [],
    notifications: [],
    secrets: {},
    dialogAnswer: { value: null },
    openAnswer: { value: undefined },
    callsOf: (cmd) => fake.calls.filter((c) => c.cmd === cmd).map((c) => c.args),
    reply: (cmd, value) => { rules.set(cmd, { value }); },
    reject: (cmd, error) => { rules.set(cmd, { error }); },
    hold: (cmd) => { rules.set(cmd, { hold: true }); },
    release(cmd, outcome) {
      const queue = waiting.get(cmd) || [];
      const next = queue.shift();
      if (!next) return false;
      if ('error' in outcome) next.reject(outcome.error);
      else next.resolve(clone(outcome.value));
      return true;
    },
    pending: (cmd) => (waiting.get(cmd) || []).length,
    onInvoke: null,
    emit(event, payload = null) {
      for (const fn of [...(listeners.get(event) || [])]) fn({ event, payload: clone(payload) });
    },
    listening: (event) => (listeners.get(event) || new Set()).size,
  };

  const answer = (outcome) => ('error' in outcome ? Promise.reject(outcome.error) : Promise.resolve(clone(outcome.value)));

  function invoke(cmd, args = {}) {
    fake.calls.push({ cmd, args: clone(args) });
    if (fake.onInvoke) fake.onInvoke(cmd, clone(args));
    if (!COMMANDS.has(cmd)) return Promise.reject(`Command ${cmd} not found`);
    const rule = rules.get(cmd);
    if (rule && rule.hold) {
      return new Promise((resolve, reject) => {
        if (!waiting.has(cmd)) waiting.set(cmd, []);
        waiting.get(cmd).push({ resolve, reject });
      });
    }
    if (rule) return answer(rule);
    return Promise.resolve(clone(cmd in DEFAULTS ? DEFAULTS[cmd] : null));
  }

  function listen(event, handler) {
    if (!listeners.has(event)) listeners.set(event, new Set());
    listeners.get(event).add(handler);
    return Promise.resolve(() => listeners.get(event).delete(handler));
  }

  const convertFileSrc = (path) => `/snap/${encodeURIComponent(path)}`;

  async function fetchSnap(path) {
    const res = await fetch(convertFileSrc(path));
    if (!res.ok) throw `cannot read ${path}`;
    return new Uint8Array(await res.arrayBuffer());
  }

  window.__fake = fake;
  window.__TAVIMOR__ = {
    invoke,
    listen,
    emit(event, payload) {
      fake.emitted.push({ event, payload: clone(payload) });
      fake.emit(event, payload);
      return Promise.resolve();
    },
    convertFileSrc,
    dialog: {
      open(options) {
        fake.dialogs.push(clone(options));
        return answer(fake.dialogAnswer);
      },
      message(text, options = {}) {
        fake.messages.push({ text, ...clone(options) });
        return Promise.resolve();
      },
    },
    fs: {
      readFile: fetchSnap,
      exists: (path) => fetch(convertFileSrc(path), { method: 'HEAD' }).then((r) => r.ok),
    },
    opener: {
      openUrl(url) {
        fake.opened.push({ url });
        return answer(fake.openAnswer);
      },
      openPath(path) {
        fake.opened.push({ path });
        return answer(fake.openAnswer);
      },
    },
    notification: {
      isPermissionGranted: () => Promise.resolve(true),
      requestPermission: () => Promise.resolve('granted'),
      sendNotification(n) {
        fake.notifications.push(clone(n));
        return Promise.resolve();
      },
    },
    secrets: {
      get: (name) => Promise.resolve(name in fake.secrets ? fake.secrets[name] : null),
      set(name, value) {
        fake.secrets[name] = String(value);
        return Promise.resolve();
      },
      delete(name) {
        delete fake.secrets[name];
        return Promise.resolve();
      },
    },
  };
})();
