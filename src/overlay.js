// Selector: the user drags a region over the frozen still (or the live screen)
// and the back end snaps it. All state lives in the few variables below.

const MAG = 150;
const ZOOM = 3;
const TIP_SNAP = 'Drag to snap · Esc cancels · magnifier follows cursor';
const TIP_GIF = 'Drag region for a 3s GIF · Esc cancels';

const TIP_BG = 'rgba(0,0,0,.75)';
const TIP_BG_GIF = 'rgba(160,30,30,.85)';
const TIP_BG_FAIL = 'rgba(160,30,30,.9)';
const FAIL_CANCEL_MS = 2600;

const bridge = window.__TAVIMOR__;
const $ = (id) => document.getElementById(id);
const frozen = $('frozen');
const rect = $('rect');
const dims = $('dims');
const mag = $('mag');
const magimg = $('magimg');
const tip = $('tip');

let start = null; // drag origin in page pixels, null when idle
let cur = null;
let mode = 'snap';
let scale = 1; // physical capture pixels per page pixel
let hasFrozen = false;

// The rectangle, the read-out and the magnifier come and go with the pointer,
// so they stay laid out and are only made invisible: a box taken out of the
// layout and put back makes the engine repaint the whole screen, and the
// first press of every drag would wait for that.
const show = (el) => { el.style.visibility = 'visible'; };
const hide = (el) => { el.style.visibility = 'hidden'; };
const showFrozen = () => { frozen.style.display = 'block'; };
const hideFrozen = () => { frozen.style.display = 'none'; };
const px = (v) => `${v}px`;

function setTip(text, background) {
  tip.textContent = text;
  if (background !== undefined) tip.style.background = background;
}

// The selection ends: the still and the magnifier are taken off the page,
// and their sources replaced: an image given a new source keeps showing the
// old picture until the new one has decoded, and a decoded still is large.
// When the window shows again, the back end keeps the page out of sight until
// it has drawn anew, so no frame with the old still can reappear.
// The images get an empty picture rather than no source at all: with the
// source only removed, the engine held on to the decoded still of a hidden
// page (32 MB at 3840 x 2160) until the next still replaced it.
const NO_PICTURE = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';
let stillId = 0; // the still being shown; a newer event makes older decodes moot
let stillUrl = null; // the object URL the images show, when they show one
function dropStill() {
  stillId += 1;
  hasFrozen = false;
  hideFrozen();
  hide(mag);
  frozen.src = NO_PICTURE;
  magimg.src = NO_PICTURE;
  if (stillUrl !== null) URL.revokeObjectURL(stillUrl);
  stillUrl = null;
}

// The still's data URL is given to the images as an object URL of the same
// bytes: the engine hands the address of every picture a page loads to the
// program's own process, and a data URL of a 3840 x 2160 still (some 4 MB)
// cost that process 160-200 ms of its main thread per picture, which the
// drags of a showing waited for. Where the engine cannot decode base64
// natively, the images get the data URL itself.
function pictureUrl(dataUrl) {
  const comma = dataUrl.indexOf(',');
  const head = comma > 0 ? dataUrl.slice(0, comma) : '';
  if (typeof Uint8Array.fromBase64 !== 'function' || !head.startsWith('data:') || !head.endsWith(';base64')) {
    return dataUrl;
  }
  try {
    const bytes = Uint8Array.fromBase64(dataUrl.slice(comma + 1));
    return URL.createObjectURL(new Blob([bytes], { type: head.slice(5, -7) }));
  } catch {
    return dataUrl;
  }
}

// Asks the back end to end the selection with `cmd`, which hides the window,
// one task after the input event that ended it (a window hidden while its
// page still handles a key loses the next key press), and lets go of the
// still in the same turn, right after asking: nothing is drawn in between,
// and the page no longer spends a repaint of the whole screen before the ask.
function leave(cmd, args) {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(0);
  }).then(() => {
    const answer = bridge.invoke(cmd, args);
    dropStill();
    return answer;
  });
}

function cancel() {
  return leave('cancel_selection').catch(() => {});
}

// ---- events from the back end ----

// The still appears only once the new picture has decoded; until then the
// back end's copy beneath the page stands in. The magnifier's copy decodes
// after it, once the still is up (the back end lets go of its own copy as the
// page shows the still): two full-screen decodes at once, on top of the back
// end's copy, made the peak of a showing. The magnifier appears once its
// copy has decoded.
function showStill(capture, newMode, tipText, tipBg) {
  dropStill();
  const id = stillId;
  const url = pictureUrl(capture.data_url);
  if (url !== capture.data_url) stillUrl = url;
  frozen.src = url;
  scale = capture.width / window.innerWidth;
  mode = newMode;
  setTip(tipText, tipBg);
  frozen.decode().then(() => {
    if (id !== stillId) return undefined;
    showFrozen();
    magimg.src = url;
    return magimg.decode().then(() => {
      if (id === stillId) hasFrozen = true;
    });
  }).catch(() => {});
}

function goLive(newMode) {
  dropStill();
  scale = 1;
  mode = newMode;
}

bridge.listen('tavimor:frozen', (e) => showStill(e.payload, 'snap', TIP_SNAP, TIP_BG));
bridge.listen('tavimor:gif-start', (e) => showStill(e.payload, 'gif', TIP_GIF, TIP_BG_GIF));
bridge.listen('tavimor:start', () => goLive('snap'));
bridge.listen('tavimor:gif-live', () => {
  goLive('gif');
  setTip(TIP_GIF);
});

// ---- geometry ----

// The pointer's position on the screen. Some systems report screenX 0 for
// synthetic or edge events; the window's position then stands in.
function pt(e) {
  if (typeof e.screenX === 'number' && e.screenX !== 0) return { x: e.screenX, y: e.screenY };
  return { x: e.clientX + (window.screenX || 0), y: e.clientY + (window.screenY || 0) };
}

function draw() {
  if (!start || !cur) return;
  const left = Math.min(start.x, cur.x);
  const top = Math.min(start.y, cur.y);
  const w = Math.abs(start.x - cur.x);
  const h = Math.abs(start.y - cur.y);
  // The border sits outside the selected area.
  rect.style.left = px(left - 2);
  rect.style.top = px(top - 2);
  rect.style.width = px(w);
  rect.style.height = px(h);
  show(rect);
  dims.style.left = px(left);
  dims.style.top = px(top - 22);
  dims.textContent = `${Math.round(w * scale)} × ${Math.round(h * scale)}px`;
  show(dims);
}

function moveMag(cx, cy) {
  if (!hasFrozen) {
    hide(mag);
    return;
  }
  const vw = window.innerWidth;
  const vh = window.innerHeight;
  let left = cx + 24;
  let top = cy + 24;
  if (left + MAG > vw) left = cx - MAG - 24;
  if (top + MAG > vh) top = cy - MAG - 24;
  mag.style.left = px(left);
  mag.style.top = px(top);
  show(mag);
  // The still is laid out at the page's size and enlarged by a transform:
  // only the part inside the circle is drawn, from the picture already
  // decoded for the page, where an image laid out at three times the page
  // would be scaled whole.
  magimg.style.width = px(vw);
  magimg.style.height = px(vh);
  magimg.style.transform = `scale(${ZOOM})`;
  magimg.style.left = px(-(cx * ZOOM - MAG / 2));
  magimg.style.top = px(-(cy * ZOOM - MAG / 2));
}

function endDrag() {
  start = null;
  cur = null;
  hide(rect);
  hide(dims);
  hide(mag);
}

function storedSaveDir() {
  try {
    const v = localStorage.getItem('tavimor.saveDir');
    return v ? v : null;
  } catch {
    return null;
  }
}

function fail(text) {
  setTip(text, TIP_BG_FAIL);
  setTimeout(cancel, FAIL_CANCEL_MS);
}

// ---- input ----

window.addEventListener('mousedown', (e) => {
  if (e.button !== 0) return;
  start = pt(e);
  cur = { ...start };
  draw();
});

// Each move is applied as it arrives: the engine draws the latest state with
// its next frame, and waiting for an animation frame first would only add one.
window.addEventListener('mousemove', (e) => {
  const cx = e.clientX;
  const cy = e.clientY;
  if (start) {
    cur = pt(e);
    draw();
  }
  moveMag(cx, cy);
  if (!start) {
    dims.style.left = px(cx + 16);
    dims.style.top = px(cy + 16);
    dims.textContent = `${Math.round(cx * scale)}, ${Math.round(cy * scale)}`;
    show(dims);
  }
});

window.addEventListener('mouseup', async (e) => {
  if (!start) return;
  const p = pt(e);
  const x = Math.min(start.x, p.x) * scale;
  const y = Math.min(start.y, p.y) * scale;
  const w = Math.abs(start.x - p.x) * scale;
  const h = Math.abs(start.y - p.y) * scale;
  endDrag();
  const saveDir = storedSaveDir();
  const wasGif = mode === 'gif';
  mode = 'snap';
  setTip(TIP_SNAP, TIP_BG);
  const args = { x: Math.round(x), y: Math.round(y), w: Math.round(w), h: Math.round(h), saveDir };
  try {
    await leave(wasGif ? 'finish_gif' : 'finish_selection', args);
  } catch (err) {
    const text = typeof err === 'string' ? err : String(err?.message ?? err);
    if (text.includes('too small')) await cancel();
    else fail(`Snap failed: ${text}`);
  }
});

window.addEventListener('keydown', (e) => {
  if (e.key !== 'Escape') return;
  mode = 'snap';
  setTip(TIP_SNAP);
  cancel();
});

// mouseleave does not bubble, so it is watched where it happens: on the root.
document.documentElement.addEventListener('mouseleave', () => {
  hide(mag);
});
window.addEventListener('blur', endDrag);
