// Editor window: annotates one snap on a canvas (arrow, box, blur, pen),
// saves it over the snap's file and optionally uploads the saved picture.

// Build settings: the build writes its configured value over this line.
const DEFAULT_UPLOAD_URL = "https://upload.example.invalid/upload";

const MAX_UNDO = 15;
const bridge = window.__TAVIMOR__;

const cv = document.getElementById("cv");
const ctx = cv.getContext("2d", { willReadFrequently: true });
const colorInput = document.getElementById("color");
const widthInput = document.getElementById("width");
const statusEl = document.getElementById("status");

let tool = "arrow";
let currentPath = "";
let loaded = false;
let loadSeq = 0;
let undoStack = [];
let drag = null; // { start: {x, y}, snapshot: ImageData | null, pending: {x, y} | null }

function say(text) {
  statusEl.textContent = text;
}

function errText(e) {
  if (e && typeof e === "object" && typeof e.message === "string" && e.message) return e.message;
  return String(e);
}

// --- drawing -------------------------------------------------------------

function cvPos(e) {
  const r = cv.getBoundingClientRect();
  return {
    x: (e.clientX - r.left) * (cv.width / r.width),
    y: (e.clientY - r.top) * (cv.height / r.height),
  };
}

function style() {
  ctx.strokeStyle = colorInput.value;
  ctx.fillStyle = colorInput.value;
  ctx.lineWidth = parseInt(widthInput.value, 10);
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
}

function drawArrow(from, to) {
  ctx.beginPath();
  ctx.moveTo(from.x, from.y);
  ctx.lineTo(to.x, to.y);
  ctx.stroke();
  const angle = Math.atan2(to.y - from.y, to.x - from.x);
  const head = Math.max(10, 3 * ctx.lineWidth);
  ctx.beginPath();
  ctx.moveTo(to.x, to.y);
  ctx.lineTo(to.x - head * Math.cos(angle - Math.PI / 7), to.y - head * Math.sin(angle - Math.PI / 7));
  ctx.lineTo(to.x - head * Math.cos(angle + Math.PI / 7), to.y - head * Math.sin(angle + Math.PI / 7));
  ctx.closePath();
  ctx.fill();
}

// Some web views take a canvas filter without applying it; they get the
// same Gaussian blur computed here instead.
let filterApplies = null;
function canvasFilterApplies() {
  if (filterApplies === null) {
    const probe = document.createElement("canvas");
    probe.width = 9;
    probe.height = 9;
    const g = probe.getContext("2d");
    g.filter = "blur(2px)";
    g.fillStyle = "#fff";
    g.fillRect(3, 3, 3, 3);
    filterApplies = g.getImageData(1, 4, 1, 1).data[3] > 0;
  }
  return filterApplies;
}

// One pass of a box blur of radius r along rows or columns; outside is empty.
function boxPass(src, dst, W, H, r, alongRows) {
  const lines = alongRows ? H : W;
  const len = alongRows ? W : H;
  const step = alongRows ? 4 : W * 4;
  const norm = 1 / (2 * r + 1);
  for (let l = 0; l < lines; l++) {
    const base = alongRows ? l * W * 4 : l * 4;
    for (let c = 0; c < 4; c++) {
      let sum = 0;
      for (let k = 0; k <= Math.min(r, len - 1); k++) sum += src[base + k * step + c];
      for (let i = 0; i < len; i++) {
        dst[base + i * step + c] = sum * norm;
        if (i + r + 1 < len) sum += src[base + (i + r + 1) * step + c];
        if (i - r >= 0) sum -= src[base + (i - r) * step + c];
      }
    }
  }
}

// Draws the region x, y, w, h onto itself through a Gaussian blur of
// standard deviation 10 (three box passes), as "blur(10px)" does.
function computedBlur(x, y, w, h) {
  x = Math.max(0, Math.round(x));
  y = Math.max(0, Math.round(y));
  w = Math.min(cv.width, Math.round(x + w)) - x;
  h = Math.min(cv.height, Math.round(y + h)) - y;
  if (w <= 0 || h <= 0) return;
  const pad = 30;
  const ax = Math.max(0, x - pad);
  const ay = Math.max(0, y - pad);
  const W = Math.min(cv.width, x + w + pad) - ax;
  const H = Math.min(cv.height, y + h + pad) - ay;
  const area = ctx.getImageData(ax, ay, W, H);
  const d = area.data;
  let a = new Float32Array(W * H * 4);
  let b = new Float32Array(W * H * 4);
  for (let j = y; j < y + h; j++) {
    for (let i = x; i < x + w; i++) {
      const p = ((j - ay) * W + (i - ax)) * 4;
      const alpha = d[p + 3] / 255;
      a[p] = d[p] * alpha;
      a[p + 1] = d[p + 1] * alpha;
      a[p + 2] = d[p + 2] * alpha;
      a[p + 3] = d[p + 3];
    }
  }
  for (const r of [9, 9, 10]) {
    boxPass(a, b, W, H, r, true);
    boxPass(b, a, W, H, r, false);
  }
  for (let p = 0; p < d.length; p += 4) {
    const keep = 1 - a[p + 3] / 255;
    const under = d[p + 3] / 255;
    const outA = a[p + 3] + d[p + 3] * keep;
    if (outA <= 0) continue;
    const k = 255 / outA;
    d[p] = (a[p] + d[p] * under * keep) * k;
    d[p + 1] = (a[p + 1] + d[p + 1] * under * keep) * k;
    d[p + 2] = (a[p + 2] + d[p + 2] * under * keep) * k;
    d[p + 3] = outA;
  }
  ctx.putImageData(area, ax, ay);
}

function drawBlur(from, to) {
  const x = Math.min(from.x, to.x);
  const y = Math.min(from.y, to.y);
  const w = Math.abs(to.x - from.x);
  const h = Math.abs(to.y - from.y);
  if (!(w > 2 && h > 2)) return;
  if (canvasFilterApplies()) {
    ctx.save();
    ctx.filter = "blur(10px)";
    ctx.drawImage(cv, x, y, w, h, x, y, w, h);
    ctx.restore();
  } else {
    computedBlur(x, y, w, h);
  }
  ctx.save();
  ctx.lineWidth = 1;
  ctx.strokeStyle = "rgba(255,255,255,.4)";
  ctx.strokeRect(x, y, w, h);
  ctx.restore();
}

function snapshotPixels() {
  try {
    return ctx.getImageData(0, 0, cv.width, cv.height);
  } catch {
    return null;
  }
}

function pushUndo() {
  const state = snapshotPixels();
  if (!state) return;
  undoStack.push(state);
  if (undoStack.length > MAX_UNDO) undoStack.shift();
}

cv.addEventListener("mousedown", (e) => {
  if (e.button !== 0 || !currentPath) return;
  const start = cvPos(e);
  drag = { start, snapshot: snapshotPixels(), pending: null };
  pushUndo();
  if (tool === "pen") {
    style();
    ctx.beginPath();
    ctx.moveTo(start.x, start.y);
  }
});

// Shapes: each drawing replaces the previous one, so of the moves that come
// in while a drawing runs only the latest is drawn, once per frame; the
// release draws a pending one at once.
function drawShape() {
  const p = drag.pending;
  drag.pending = null;
  if (drag.snapshot) ctx.putImageData(drag.snapshot, 0, 0);
  style();
  if (tool === "box") {
    ctx.strokeRect(drag.start.x, drag.start.y, p.x - drag.start.x, p.y - drag.start.y);
  } else if (tool === "arrow") {
    drawArrow(drag.start, p);
  } else if (tool === "blur") {
    drawBlur(drag.start, p);
  }
}

cv.addEventListener("mousemove", (e) => {
  if (!drag) return;
  const p = cvPos(e);
  if (tool === "pen") {
    ctx.lineTo(p.x, p.y);
    ctx.stroke();
    return;
  }
  if (!drag.pending) {
    const own = drag;
    requestAnimationFrame(() => {
      if (drag === own && own.pending) drawShape();
    });
  }
  drag.pending = p;
});

window.addEventListener("mouseup", () => {
  if (drag && drag.pending) drawShape();
  drag = null;
});

for (const btn of document.querySelectorAll("#bar [data-tool]")) {
  btn.addEventListener("click", () => {
    for (const other of document.querySelectorAll("#bar [data-tool]")) other.classList.remove("active");
    btn.classList.add("active");
    tool = btn.dataset.tool;
  });
}

document.getElementById("undo").addEventListener("click", () => {
  const state = undoStack.pop();
  if (!state) return;
  ctx.putImageData(state, 0, 0);
  say("Undone.");
});

// --- loading -------------------------------------------------------------

function load(path) {
  const seq = ++loadSeq;
  currentPath = path;
  undoStack = [];
  loaded = false;
  say("Loading…");
  try {
    const img = new Image();
    img.crossOrigin = "anonymous";
    img.onload = () => {
      if (seq !== loadSeq) return;
      cv.width = img.naturalWidth;
      cv.height = img.naturalHeight;
      ctx.drawImage(img, 0, 0);
      loaded = true;
      say(`${img.naturalWidth}×${img.naturalHeight} — pick a tool and drag.`);
    };
    img.onerror = () => {
      if (seq !== loadSeq) return;
      say("Load failed: " + path);
    };
    img.src = bridge.convertFileSrc(path);
  } catch (e) {
    say("Load failed: " + errText(e));
  }
}

bridge.listen("tavimor:edit", (ev) => load(ev.payload && ev.payload.path));

// --- saving and uploading ------------------------------------------------

// Saves the canvas over the current snap; answers the data URL it sent, or
// null when nothing was saved.
async function save() {
  if (!loaded) {
    say("No image loaded.");
    return null;
  }
  say("Saving…");
  try {
    const dataUrl = cv.toDataURL("image/png");
    await bridge.invoke("save_edited", { path: currentPath, dataUrl });
    say("Saved.");
    return dataUrl;
  } catch (e) {
    say("Save failed: " + errText(e));
    return null;
  }
}

function readSetting(key) {
  try {
    return localStorage.getItem(key) || "";
  } catch {
    return "";
  }
}

async function readUploadToken() {
  try {
    return (await bridge.secrets.get("tavimor.uploadToken")) || "";
  } catch {
    return "";
  }
}

function base64ToBytes(b64) {
  const bin = atob(b64);
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return bytes;
}

function fileNameOf(path) {
  return path.split(/[\\/]/).pop() || "snap.png";
}

async function saveAndUpload() {
  const path = currentPath;
  const dataUrl = await save();
  if (!dataUrl) return;
  try {
    const bytes = base64ToBytes(dataUrl.slice(dataUrl.indexOf(",") + 1));
    const endpoint = (readSetting("tavimor.uploadUrl") || DEFAULT_UPLOAD_URL).replace(/\/$/, "");
    const token = await readUploadToken();
    const expiry = readSetting("tavimor.expiry") || "0";

    const form = new FormData();
    form.append("file", new Blob([bytes], { type: "image/png" }), fileNameOf(path));
    if (expiry !== "0") form.append("expires_in", expiry);
    const headers = token ? { Authorization: "Bearer " + token } : {};
    const res = await fetch(endpoint, { method: "POST", headers, body: form });
    if (!res.ok) throw await res.text();
    const reply = await res.json();
    await bridge.invoke("set_remote_url", {
      path,
      url: reply.url,
      deleteToken: reply.delete_token || null,
    });
    try {
      await navigator.clipboard.writeText(reply.url);
    } catch {
      // The link is in the history and the status line; a refused copy is fine.
    }
    say("Uploaded: " + reply.url + " (link copied)");
  } catch (e) {
    say("Upload failed: " + errText(e));
  }
}

document.getElementById("save").addEventListener("click", () => save());
document.getElementById("saveUpload").addEventListener("click", () => saveAndUpload());
document.getElementById("close").addEventListener("click", async () => {
  try {
    await bridge.invoke("close_editor");
  } catch (e) {
    say(errText(e));
  }
});
