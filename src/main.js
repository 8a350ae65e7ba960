// Main window: starts snaps, keeps the settings, shows the newest snaps and
// reports every outcome in the status line.

const bridge = window.__TAVIMOR__;
const $ = (id) => document.getElementById(id);

// Build setting: the build writes its configured value over this line.
const DEFAULT_UPLOAD_URL = "https://upload.example.invalid/upload";

// ---- settings ----
// Every setting is text in web storage under one of these keys. The upload
// token and the device token are secrets and never live here.
const KEY = {
  uploadUrl: 'tavimor.uploadUrl',
  deviceId: 'tavimor.deviceId',
  saveDir: 'tavimor.saveDir',
  autoUpload: 'tavimor.autoUpload',
  copyLink: 'tavimor.copyLink',
  expiry: 'tavimor.expiry',
  hotkey: 'tavimor.hotkey',
};

// Storage failures are silent: a failed read gives the default, a failed write is lost.
const store = {
  get(key, fallback) {
    try {
      const v = localStorage.getItem(key);
      return v === null ? fallback : v;
    } catch {
      return fallback;
    }
  },
  set(key, value) {
    try {
      localStorage.setItem(key, value);
    } catch {
      // the page goes on with the value it shows
    }
  },
};

// ---- upload service client ----
// Filled in by the upload client. Until an operation is here, the controls
// that need it are not shown and start-up goes straight to the history.
const cloud = {
  start: null, //        () => void: fills the token field, installs its buttons' handlers
  ensureCloud: null, //  () => Promise: device registration
  uploadSnap: null, //   (path) => Promise
  deleteRemote: null, // (snap) => Promise
  copyText: null, //     (text) => Promise
};

// ---- upload service client: uploads, deletions, device registration ----
// The upload token and the device token live only in the user's protected
// storage (the bridge's secrets), and in memory while a page uses them.

// Build settings: the build writes its configured value over this line.
const SERVICE_PROJECT_DIR = "~/tavimor-upload-service";

const TOKEN = { upload: 'tavimor.uploadToken', device: 'tavimor.deviceToken' };
// The keyring keeps secrets of at most 64 KiB; a token is a few hundred characters.
const MAX_TOKEN_LENGTH = 65536;
const UNAUTHORIZED = 'unauthorized — token mismatch. Press "↻ Reconnect" for a fresh auto token, or re-paste the server secret.';
const UPLOAD_HINT = ' — if file read fails, Open folder + drag the PNG into chat.';
const OFFLINE = 'Cloud: offline mode — snaps save on this device, will upload when online. (';
// One pixel, 8-bit RGBA, half-transparent red: 70 bytes.
const TEST_PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP4z8DQAAAEgQGA8wvcoAAAAABJRU5ErkJggg==';

async function readToken(name) {
  try {
    return (await bridge.secrets.get(name)) || '';
  } catch {
    return '';
  }
}

async function storeToken(name, value) {
  try {
    if (value) await bridge.secrets.set(name, value);
    else await bridge.secrets.delete(name);
  } catch {
    // the page goes on with the value it shows
  }
}

// Tokens that an earlier install kept in web storage move to protected
// storage once; a token already there wins over the old copy.
async function moveOldTokens() {
  for (const name of [TOKEN.upload, TOKEN.device]) {
    let old;
    try {
      old = localStorage.getItem(name);
    } catch {
      continue;
    }
    if (old === null) continue;
    try {
      if (old && !(await bridge.secrets.get(name))) await bridge.secrets.set(name, old);
      localStorage.removeItem(name);
    } catch {
      // protected storage is unavailable: keep the old copy for the next start
    }
  }
}

const endpointField = () => $('uploadUrl').value.trim().replace(/\/$/, '');

// Requests go only to an absolute web address of the service: anything else
// (no scheme, a path, another scheme) would be taken relative to the pages'
// own origin, or be no service at all.
function serviceUrl(text) {
  try {
    const u = new URL(text);
    if ((u.protocol === 'http:' || u.protocol === 'https:') && u.host) return u;
  } catch {
    // not an absolute address
  }
  return null;
}
const notServiceUrl = (text) => `Upload URL must be a full http:// or https:// address, not "${text}"`;
const tokenField = () => $('uploadToken');

function bytesToHex(bytes) {
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

function randomToken() {
  const bytes = crypto.getRandomValues(new Uint8Array(32));
  return btoa(String.fromCharCode(...bytes));
}

function getDeviceId() {
  let id = store.get(KEY.deviceId, '');
  if (!id) {
    id = bytesToHex(crypto.getRandomValues(new Uint8Array(12)));
    store.set(KEY.deviceId, id);
  }
  return id;
}

function registerUrl() {
  const u = serviceUrl($('uploadUrl').value.trim());
  return u ? `${u.origin}/register` : DEFAULT_UPLOAD_URL.replace(/\/upload$/, '/register');
}

// The text after the first "/i/" of a link, up to the next "/i/" or "?".
function linkId(url) {
  const text = String(url ?? '');
  const at = text.indexOf('/i/');
  if (at < 0) throw `link has no /i/: ${text}`;
  const rest = text.slice(at + 3);
  const ends = [rest.indexOf('/i/'), rest.indexOf('?')].filter((i) => i >= 0);
  return ends.length ? rest.slice(0, Math.min(...ends)) : rest;
}

async function copyText(text) {
  try {
    await navigator.clipboard.writeText(text);
    say(`Link copied: ${text}`);
  } catch {
    say(`Copy failed — link: ${text}`);
  }
}

async function failureText(res) {
  return res.status === 401 ? UNAUTHORIZED : res.text();
}

// POSTs one image as the service expects; answers the parsed reply.
async function sendImage(endpoint, token, bytes, name, type, expiresIn) {
  const form = new FormData();
  form.append('file', new Blob([bytes], { type }), name);
  if (expiresIn !== '0') form.append('expires_in', expiresIn);
  const headers = token ? { Authorization: `Bearer ${token}` } : {};
  const res = await fetch(endpoint, { method: 'POST', headers, body: form });
  if (!res.ok) throw await failureText(res);
  return res.json();
}

async function uploadSnap(path) {
  const endpoint = endpointField();
  const token = tokenField().value.trim();
  if (!endpoint) {
    say('Set Upload URL in settings first.');
    return;
  }
  if (!serviceUrl(endpoint)) {
    say(`Upload failed: ${notServiceUrl(endpoint)}`);
    return;
  }
  say('Uploading…');
  try {
    const bytes = await bridge.fs.readFile(path);
    const name = String(path).split(/[\\/]/).pop() || 'snap.png';
    const type = /\.gif$/i.test(name) ? 'image/gif' : 'image/png';
    const reply = await sendImage(endpoint, token, bytes, name, type, $('expiry').value || '0');
    await bridge.invoke('set_remote_url', { path, url: reply.url, deleteToken: reply.delete_token || null });
    if ($('copyLink').checked) await copyText(reply.url);
    else say(`Uploaded: ${reply.url} (image kept in clipboard)`);
    loadHistory();
  } catch (e) {
    say(`Upload failed: ${errText(e)}${UPLOAD_HINT}`);
  }
}

async function deleteRemote(snap) {
  const endpoint = endpointField();
  if (!snap.delete_token) {
    say('No delete token — re-upload this snap for delete support.');
    return;
  }
  if (!window.confirm('Delete from cloud? Local file stays.')) return;
  say('Deleting from cloud…');
  try {
    // The request goes to the endpoint set now, whatever host the link names.
    const service = serviceUrl(endpoint);
    if (!service) throw notServiceUrl(endpoint);
    const target = `${service.origin}/i/${linkId(snap.remote_url)}`;
    const res = await fetch(target, { method: 'DELETE', headers: { Authorization: `Bearer ${snap.delete_token}` } });
    if (!res.ok) throw await res.text();
    await bridge.invoke('clear_remote_url', { path: snap.path });
    say('Deleted from cloud (local file kept).');
    loadHistory();
  } catch (e) {
    say(`Delete failed: ${errText(e)}`);
  }
}

let tokensReady = Promise.resolve();

async function ensureCloud() {
  await tokensReady;
  const field = tokenField();
  if (field.value.trim()) {
    say('Cloud: manual token in use.');
    return;
  }
  const device = await readToken(TOKEN.device);
  if (device) {
    field.value = device;
    await storeToken(TOKEN.upload, device);
    say('Cloud: connected (auto).');
    return;
  }
  say('Cloud: setting up this device…');
  try {
    const res = await fetch(registerUrl(), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ device_id: getDeviceId() }),
    });
    if (!res.ok) throw await res.text();
    const { token } = await res.json();
    if (typeof token !== 'string' || !token) throw 'the service sent no token';
    if (token.length > MAX_TOKEN_LENGTH) throw `the service sent a token too long to keep (${token.length} characters; at most ${MAX_TOKEN_LENGTH})`;
    field.value = token;
    await storeToken(TOKEN.upload, token);
    await storeToken(TOKEN.device, token);
    say('Cloud: connected (auto) — snaps upload with zero setup.');
  } catch (e) {
    say(`${OFFLINE}${errText(e)})`);
  }
}

function projectFile(rel) {
  return `${SERVICE_PROJECT_DIR.replace(/[\\/]+$/, '')}/${rel}`;
}

async function genToken() {
  const token = randomToken();
  tokenField().value = token;
  await storeToken(TOKEN.upload, token);
  await copyText(`New token generated + filled. Run this once on your PC to match the server:\nwrangler secret put UPLOAD_TOKEN --config ${projectFile('wrangler.toml')}`);
}

function copySrvCmd() {
  return copyText(`${projectFile('node_modules/.bin/wrangler')} secret put UPLOAD_TOKEN --config ${projectFile('wrangler.toml')}`);
}

async function testConn() {
  const endpoint = endpointField() || DEFAULT_UPLOAD_URL;
  const token = tokenField().value.trim();
  if (!token) {
    say('Paste a token first (or Generate one + set server secret).');
    return;
  }
  if (!serviceUrl(endpoint)) {
    say(`Test failed: ${notServiceUrl(endpoint)}`);
    return;
  }
  say('Testing… uploading 1px PNG.');
  try {
    const png = Uint8Array.from(atob(TEST_PNG), (c) => c.charCodeAt(0));
    const reply = await sendImage(endpoint, token, png, 'test.png', 'image/png', '0');
    if (typeof reply?.url !== 'string') throw 'the service sent no link';
    await copyText(reply.url);
  } catch (e) {
    say(`Test failed: ${errText(e)}`);
  }
}

async function reconnectCloud() {
  await storeToken(TOKEN.upload, '');
  await storeToken(TOKEN.device, '');
  tokenField().value = '';
  await ensureCloud();
}

Object.assign(cloud, {
  start() {
    const field = tokenField();
    field.addEventListener('input', () => storeToken(TOKEN.upload, field.value));
    $('genToken').addEventListener('click', genToken);
    $('copySrvCmd').addEventListener('click', copySrvCmd);
    $('testConn').addEventListener('click', testConn);
    $('reconnectCloud').addEventListener('click', reconnectCloud);
    tokensReady = (async () => {
      await moveOldTokens();
      field.value = await readToken(TOKEN.upload);
    })();
  },
  ensureCloud,
  uploadSnap,
  deleteRemote,
  copyText,
});

// ---- status line ----

const statusLine = $('status');

function say(text) {
  statusLine.textContent = text;
}

function errText(e) {
  if (e === undefined || e === null) return 'unknown error';
  if (typeof e === 'string') return e;
  if (typeof e.message === 'string' && e.message !== '') return e.message;
  try {
    const json = JSON.stringify(e);
    if (json !== undefined) return json;
  } catch {
    // cyclic or otherwise not representable
  }
  return String(e);
}

// ---- history ----

const grid = $('grid');

function formatCreated(text) {
  // Keep at most milliseconds: longer fractions are not read alike by every engine.
  const d = new Date(String(text).replace(/(\.\d{3})\d+/, '$1'));
  return Number.isNaN(d.getTime()) ? String(text) : d.toLocaleString();
}

function openSnap(path) {
  bridge.opener.openPath(path).catch((e) => say(`Open failed: ${errText(e)}`));
}

function openEditor(path) {
  bridge.invoke('open_editor', { path }).catch((e) => say(`Editor failed: ${errText(e)}`));
}

function meta(text) {
  const el = document.createElement('div');
  el.className = 'meta';
  el.textContent = text;
  return el;
}

function button(text, onClick, title) {
  const b = document.createElement('button');
  b.textContent = text;
  if (title) b.title = title;
  b.addEventListener('click', onClick);
  return b;
}

// Only web addresses become links: anything else (javascript:, file:) could
// act inside this page's origin.
function webUrl(text) {
  try {
    const u = new URL(text);
    return u.protocol === 'http:' || u.protocol === 'https:' ? u.href : null;
  } catch {
    return null;
  }
}

function card(snap) {
  const el = document.createElement('div');
  el.className = 'card';

  const img = document.createElement('img');
  img.alt = '';
  img.loading = 'lazy';
  img.title = 'Click to open full size';
  img.addEventListener('error', () => img.replaceWith(meta(`Preview blocked: ${snap.path}`)), { once: true });
  img.addEventListener('click', () => openSnap(snap.path));
  img.src = bridge.convertFileSrc(snap.path);

  const actions = document.createElement('div');
  actions.className = 'actions';
  if (snap.remote_url) {
    if (cloud.copyText) actions.append(button('Copy link', () => cloud.copyText(snap.remote_url)));
  } else if (cloud.uploadSnap) {
    actions.append(button('Upload', () => cloud.uploadSnap(snap.path)));
  }
  actions.append(button('Open', () => openSnap(snap.path)));
  actions.append(button('✏️', () => openEditor(snap.path), 'Annotate (arrow / box / blur / pen)'));
  if (snap.remote_url) {
    const a = document.createElement('a');
    a.textContent = '↗';
    a.target = '_blank';
    a.rel = 'noopener';
    const href = webUrl(snap.remote_url);
    if (href) a.href = href;
    actions.append(a);
    if (snap.delete_token && cloud.deleteRemote) {
      actions.append(button('☁🗑', () => cloud.deleteRemote(snap), 'Delete from cloud (keeps local file)'));
    }
  }

  el.append(img, meta(`${snap.width}×${snap.height} · ${formatCreated(snap.created_at)}`), actions);
  return el;
}

async function loadHistory() {
  let snaps;
  try {
    snaps = await bridge.invoke('get_history', { limit: 3 });
  } catch (e) {
    say(`History error: ${String(e)}`);
    return;
  }
  grid.replaceChildren(...snaps.map(card));
  if (snaps.length === 0) say('No snaps yet — press Ctrl+Shift+S anywhere.');
}

// ---- start ----

const uploadUrl = $('uploadUrl');
const saveDir = $('saveDir');
const autoUpload = $('autoUpload');
const copyLink = $('copyLink');
const expiry = $('expiry');
const autoStart = $('autoStart');
const hotkeyPreset = $('hotkeyPreset');

// Upload token field and its buttons.
cloud.start?.();

// Endpoint: an absent or empty stored value shows the built-in one.
uploadUrl.placeholder = DEFAULT_UPLOAD_URL;
uploadUrl.value = store.get(KEY.uploadUrl, '') || DEFAULT_UPLOAD_URL;
uploadUrl.addEventListener('input', () => store.set(KEY.uploadUrl, uploadUrl.value));

// Save folder. Asking for the default folder also creates it.
saveDir.value = store.get(KEY.saveDir, '');
bridge.invoke('get_snaps_dir').then(
  (path) => {
    if (typeof path === 'string' && store.get(KEY.saveDir, '') === '') saveDir.placeholder = `(default: ${path})`;
  },
  () => {},
);
$('changeDir').addEventListener('click', async () => {
  let picked;
  try {
    picked = await bridge.dialog.open({ directory: true, multiple: false, title: 'Tavimor save folder' });
  } catch (e) {
    say(`Folder picker failed: ${errText(e)}`);
    return;
  }
  if (picked === null || picked === undefined) return;
  saveDir.value = picked;
  store.set(KEY.saveDir, picked);
  say(`Save folder: ${picked}`);
});
saveDir.addEventListener('input', () => store.set(KEY.saveDir, saveDir.value.trim()));
$('openDir').addEventListener('click', () => {
  const dir = saveDir.value.trim();
  bridge.invoke('open_snaps_dir', { dir: dir || null }).catch((e) => say(`Open folder failed: ${errText(e)}`));
});

// Switches.
for (const [box, key, fallback] of [[autoUpload, KEY.autoUpload, '0'], [copyLink, KEY.copyLink, '1']]) {
  box.checked = store.get(key, fallback) === '1';
  box.addEventListener('change', () => store.set(key, box.checked ? '1' : '0'));
}

// Link expiry; a stored value that is no option leaves the choice empty.
expiry.value = store.get(KEY.expiry, '86400');
expiry.addEventListener('change', () => store.set(KEY.expiry, expiry.value));

// Launch at login.
bridge.invoke('is_autostart').then((on) => { autoStart.checked = on === true; }, () => {});
autoStart.addEventListener('change', async () => {
  const enable = autoStart.checked;
  try {
    await bridge.invoke('set_autostart', { enable });
    say(enable ? 'Auto-start ON — see your desktop\'s startup applications.' : 'Auto-start OFF.');
  } catch (e) {
    autoStart.checked = !enable;
    say(`Auto-start failed: ${errText(e)}`);
  }
});

// Hotkey. A stored name that is no option sends the empty text, which the
// back end takes as the default combination.
hotkeyPreset.value = store.get(KEY.hotkey, 'ctrl-shift-s');
bridge.invoke('set_hotkey_preset', { preset: hotkeyPreset.value }).catch((e) => say(`Hotkey: ${errText(e)}`));
hotkeyPreset.addEventListener('change', async () => {
  const preset = hotkeyPreset.value;
  const label = hotkeyPreset.selectedOptions[0]?.textContent ?? '';
  try {
    await bridge.invoke('set_hotkey_preset', { preset });
    store.set(KEY.hotkey, preset);
    say(`Hotkey set: ${label}`);
  } catch (e) {
    say(`Hotkey failed: ${errText(e)}`);
  }
});

// Snap and GIF.
$('snapBtn').addEventListener('click', () => {
  bridge.invoke('start_selection').catch((e) => say(errText(e)));
});
$('gifBtn').addEventListener('click', () => {
  say('GIF: drag a region — recording 3s after mouse-up.');
  bridge.invoke('start_gif_selection').catch((e) => say(errText(e)));
});

// Notices from the back end.
bridge.listen('tavimor:new-snap', async ({ payload: snap }) => {
  const size = `${snap.width}×${snap.height}`;
  say(snap.clipboard === false
    ? `Saved ${size} to ${snap.path} (clipboard copy failed — file is safe).`
    : `Saved ${size} — image in clipboard. File: ${snap.path}`);
  if (autoUpload.checked && uploadUrl.value.trim() !== '' && cloud.uploadSnap) {
    try {
      await cloud.uploadSnap(snap.path);
    } catch {
      // the upload reports its own failure
    }
  }
  await loadHistory();
});
bridge.listen('tavimor:edited', () => {
  say('Edit saved.');
  loadHistory();
});

// Device registration first, then the history whatever its outcome.
(async () => {
  if (cloud.ensureCloud) {
    try {
      await cloud.ensureCloud();
    } catch {
      // registration reports its own failure
    }
  }
  await loadHistory();
})();
