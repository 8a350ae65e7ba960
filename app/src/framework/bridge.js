// The page bridge: injected at document start into the program's own pages.
// It is the pages' one way to the back end (window.__TAVIMOR__).
(() => {
  'use strict';
  if (window.__TAVIMOR__) return;
  const port = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tavimor;
  if (!port) return;

  const errorText = (e) => (e && typeof e === 'object' && 'message' in e ? String(e.message) : String(e));

  // Posts one call; resolves to the parsed value or rejects with the plain text.
  const call = (op, body = {}) =>
    port.postMessage(JSON.stringify({ ...body, op })).then(
      (reply) => {
        const text = String(reply);
        if (text[0] === '1') return JSON.parse(text.slice(1));
        throw text.slice(1);
      },
      (e) => {
        throw errorText(e);
      },
    );

  const listeners = new Map(); // event -> Map(id -> handler)
  let nextId = 1;

  const unlisten = (event, id) => {
    const set = listeners.get(event);
    if (!set || !set.delete(id)) return;
    if (set.size === 0) {
      listeners.delete(event);
      call('unlisten', { event }).catch(() => {});
    }
  };

  const listen = (event, handler) => {
    if (typeof handler !== 'function') return Promise.reject('listen needs a handler function');
    const name = String(event);
    let set = listeners.get(name);
    const first = !set;
    if (first) {
      set = new Map();
      listeners.set(name, set);
    }
    const id = nextId++;
    set.set(id, handler);
    const done = () => () => unlisten(name, id);
    return first ? call('listen', { event: name }).then(done) : Promise.resolve(done());
  };

  // Called by the back end with the event name and the payload's JSON text.
  const deliver = (event, payloadText) => {
    // A window kept out of sight until its page has drawn waits for what the
    // event changes (see the frame watch).
    const delivered = () => window.dispatchEvent(new Event('tavimor-delivered'));
    const set = listeners.get(event);
    if (!set) {
      delivered();
      return;
    }
    let payload = null;
    try {
      payload = JSON.parse(payloadText);
    } catch (e) {
      payload = null;
    }
    for (const [id, handler] of [...set]) {
      try {
        handler({ event, id, payload });
      } catch (e) {
        console.error(e);
      }
    }
    delivered();
  };

  const decodeBase64 = (text) => {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  };

  const messageOptions = (options) => (typeof options === 'string' ? { title: options } : options || {});

  const api = {
    invoke: (cmd, args = {}) => call('invoke', { cmd: String(cmd), args: args === undefined ? {} : args }),
    listen,
    emit: (event, payload) =>
      call('emit', { event: String(event), payload: JSON.stringify(payload === undefined ? null : payload) }),
    convertFileSrc: (path) => 'tavimor://localhost/snap/' + encodeURIComponent(String(path)),
    dialog: Object.freeze({
      open: (options = {}) => call('dialog.open', { options: options || {} }),
      save: (options = {}) => call('dialog.save', { options: options || {} }),
      message: (text, options) => call('dialog.message', { text: String(text), options: messageOptions(options) }),
    }),
    fs: Object.freeze({
      readFile: (path) => call('fs.readFile', { path: String(path) }).then(decodeBase64),
      readTextFile: (path) => call('fs.readTextFile', { path: String(path) }),
      readDir: (path) => call('fs.readDir', { path: String(path) }),
      mkdir: (path, options = {}) =>
        call('fs.mkdir', { path: String(path), recursive: !!(options && options.recursive) }),
      exists: (path) => call('fs.exists', { path: String(path) }),
    }),
    opener: Object.freeze({
      openUrl: (url) => call('opener.openUrl', { url: String(url) }),
      openPath: (path) => call('opener.openPath', { path: String(path) }),
    }),
    notification: Object.freeze({
      isPermissionGranted: () => Promise.resolve(true),
      requestPermission: () => Promise.resolve('granted'),
      sendNotification: (options) => {
        const o = typeof options === 'string' ? { title: options } : options || {};
        return call('notification.send', { title: String(o.title || ''), body: String(o.body || '') });
      },
    }),
    secrets: Object.freeze({
      get: (name) => call('secrets.get', { name: String(name) }),
      set: (name, value) => call('secrets.set', { name: String(name), value: String(value) }),
      delete: (name) => call('secrets.delete', { name: String(name) }),
    }),
  };
  Object.defineProperty(api, '__deliver', { value: deliver });
  Object.defineProperty(window, '__TAVIMOR__', { value: Object.freeze(api), enumerable: false });
})();
