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
    say(enable ? 'Auto-start ON — check Task Manager → Startup apps.' : 'Auto-start OFF.');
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
