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
let drag = null; // { start: {x, y}, snapshot: ImageData | null, pending: {x, y} | null, changed }
const NOTHING = { x: 0, y: 0, w: 0, h: 0 };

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

// The blur tool hides what it covers, so it is computed here rather than with
// a canvas filter: a filter blurs the region against transparency, which lets
// the sharp picture show through near the edges and smears beyond them, and
// some web views ignore canvas filters altogether. Every pixel inside the
// rectangle gets the blurred picture, the edges repeat the rectangle's own
// border pixels, and nothing outside the rectangle is read or changed.
//
// The result is close to a Gaussian of standard deviation 10: the region is
// averaged in 4 x 4 blocks, the blocks get three box blurs of radius 2 each
// way (standard deviation 2.45 blocks), and the blocks are spread back over
// the pixels bilinearly. The variances add up to 1.25 + 96 + 2.67, about 10
// squared. Working on blocks keeps a redraw over a full-screen snap fast.
const BLOCK = 4;
const BLOCK_BLUR_RADIUS = 2;
const BLOCK_BLUR_PASSES = 3;

// Box blurs of radius r along the rows and then along the columns of a
// W x H picture of four floats a pixel, in place; the ends of each line
// repeat its first and last value.
function boxBlur(a, W, H, r, passes) {
  const norm = 1 / (2 * r + 1);
  const stride = W * 4;
  const line = new Float32Array((W + 2 * r + 1) * 4);
  for (let y = 0; y < H; y++) {
    const row = y * stride;
    for (let p = 0; p < passes; p++) {
      line.set(a.subarray(row, row + stride), r * 4);
      for (let k = 0; k < r; k++) {
        for (let c = 0; c < 4; c++) {
          line[k * 4 + c] = a[row + c];
          line[(W + r + k) * 4 + c] = a[row + stride - 4 + c];
        }
      }
      let s0 = 0, s1 = 0, s2 = 0, s3 = 0;
      for (let i = 0; i < 2 * r * 4; i += 4) {
        s0 += line[i]; s1 += line[i + 1]; s2 += line[i + 2]; s3 += line[i + 3];
      }
      for (let i = 2 * r * 4, o = row; o < row + stride; i += 4, o += 4) {
        s0 += line[i]; s1 += line[i + 1]; s2 += line[i + 2]; s3 += line[i + 3];
        a[o] = s0 * norm; a[o + 1] = s1 * norm; a[o + 2] = s2 * norm; a[o + 3] = s3 * norm;
        const j = i - 2 * r * 4;
        s0 -= line[j]; s1 -= line[j + 1]; s2 -= line[j + 2]; s3 -= line[j + 3];
      }
    }
  }
  // Columns: one running sum per column, the rows read in order.
  const src = new Float32Array(a.length);
  const sums = new Float32Array(stride);
  for (let p = 0; p < passes; p++) {
    src.set(a);
    for (let i = 0; i < stride; i++) {
      let s = (r + 1) * src[i];
      for (let k = 1; k <= r; k++) s += src[Math.min(k, H - 1) * stride + i];
      sums[i] = s;
    }
    for (let y = 0; y < H; y++) {
      const out = y * stride;
      const add = Math.min(y + r + 1, H - 1) * stride;
      const sub = Math.max(y - r, 0) * stride;
      for (let i = 0; i < stride; i++) {
        const s = sums[i];
        a[out + i] = s * norm;
        sums[i] = s + src[add + i] - src[sub + i];
      }
    }
  }
}

// The blurred picture of the region x, y, w, h (whole pixels) of the RGBA
// bytes `px`, a picture `stride` pixels wide: w x h RGBA bytes.
function blurredRegion(px, stride, x, y, w, h) {
  const bw = Math.ceil(w / BLOCK);
  const bh = Math.ceil(h / BLOCK);
  // Block averages, colours weighted by their opacity so that transparent
  // pixels lend no colour.
  const blocks = new Float32Array(bw * bh * 4);
  for (let j = 0; j < h; j++) {
    let p = ((y + j) * stride + x) * 4;
    let q = Math.floor(j / BLOCK) * bw * 4;
    for (let i = 0; i < w; i += BLOCK, q += 4) {
      const n = Math.min(BLOCK, w - i);
      let r = 0, g = 0, b = 0, a = 0;
      for (let k = 0; k < n; k++, p += 4) {
        const alpha = px[p + 3];
        r += px[p] * alpha;
        g += px[p + 1] * alpha;
        b += px[p + 2] * alpha;
        a += alpha;
      }
      blocks[q] += r; blocks[q + 1] += g; blocks[q + 2] += b; blocks[q + 3] += a;
    }
  }
  for (let j = 0, q = 0; j < bh; j++) {
    const rows = Math.min(BLOCK, h - j * BLOCK);
    for (let i = 0; i < bw; i++, q += 4) {
      const k = 1 / (rows * Math.min(BLOCK, w - i * BLOCK));
      blocks[q] *= k; blocks[q + 1] *= k; blocks[q + 2] *= k; blocks[q + 3] *= k;
    }
  }
  boxBlur(blocks, bw, bh, BLOCK_BLUR_RADIUS, BLOCK_BLUR_PASSES);

  // Back to plain 8-bit colour, two channels a word (red | blue << 16 and
  // green | alpha << 16), so the spreading below works on both at once.
  const rb = new Uint32Array(bw * bh);
  const ga = new Uint32Array(bw * bh);
  for (let i = 0, q = 0; i < bw * bh; i++, q += 4) {
    const alpha = blocks[q + 3];
    const k = alpha > 0 ? 1 / alpha : 0;
    const r = Math.min(255, (blocks[q] * k + 0.5) | 0);
    const g = Math.min(255, (blocks[q + 1] * k + 0.5) | 0);
    const b = Math.min(255, (blocks[q + 2] * k + 0.5) | 0);
    rb[i] = r | (b << 16);
    ga[i] = g | (Math.min(255, (alpha + 0.5) | 0) << 16);
  }

  // A pixel's centre lies 3/8 or 1/8 of a block from the nearest block
  // centres: each pixel mixes two blocks down and two across, with weights
  // in eighths (the sums stay below 16 bits a channel). Down first, for a
  // row of blocks; then across, four pixels from each block and its
  // neighbours: 3:5 and 1:7 with the one before, 7:1 and 5:3 with the one after.
  const out = new Uint8ClampedArray(w * h * 4);
  const out32 = new Uint32Array(out.buffer);
  const rowRb = new Uint32Array(bw);
  const rowGa = new Uint32Array(bw);
  const mix = (a, b, wa, wb) => ((a * wa + b * wb + 0x00200020) >>> 6) & 0x00ff00ff;
  for (let j = 0; j < h; j++) {
    const e = 2 * (j % BLOCK) - 3;
    const b0 = ((j / BLOCK) | 0) - (e < 0 ? 1 : 0);
    const top = Math.max(0, b0) * bw;
    const bottom = Math.min(bh - 1, b0 + 1) * bw;
    const wb = e < 0 ? 8 + e : e;
    const wa = 8 - wb;
    for (let i = 0; i < bw; i++) {
      rowRb[i] = rb[top + i] * wa + rb[bottom + i] * wb;
      rowGa[i] = ga[top + i] * wa + ga[bottom + i] * wb;
    }
    const o = j * w;
    for (let i = 0; i < bw; i++) {
      const p = o + i * BLOCK;
      const before = i > 0 ? i - 1 : 0;
      const after = i < bw - 1 ? i + 1 : i;
      const lRb = rowRb[before], cRb = rowRb[i], rRb = rowRb[after];
      const lGa = rowGa[before], cGa = rowGa[i], rGa = rowGa[after];
      const n = Math.min(BLOCK, w - i * BLOCK);
      out32[p] = mix(lRb, cRb, 3, 5) | (mix(lGa, cGa, 3, 5) << 8);
      if (n > 1) out32[p + 1] = mix(lRb, cRb, 1, 7) | (mix(lGa, cGa, 1, 7) << 8);
      if (n > 2) out32[p + 2] = mix(cRb, rRb, 7, 1) | (mix(cGa, rGa, 7, 1) << 8);
      if (n > 3) out32[p + 3] = mix(cRb, rRb, 5, 3) | (mix(cGa, rGa, 5, 3) << 8);
    }
  }
  return out;
}

// The blur tool's rectangle from the drag's two points, in whole pixels on
// the canvas; null when it is 2 pixels wide or high or less.
function blurRect(from, to) {
  const w = Math.abs(to.x - from.x);
  const h = Math.abs(to.y - from.y);
  if (!(w > 2 && h > 2)) return null;
  const clampX = (v) => Math.min(cv.width, Math.max(0, Math.round(v)));
  const clampY = (v) => Math.min(cv.height, Math.max(0, Math.round(v)));
  const x = clampX(Math.min(from.x, to.x));
  const y = clampY(Math.min(from.y, to.y));
  const r = { x, y, w: clampX(Math.min(from.x, to.x) + w) - x, h: clampY(Math.min(from.y, to.y) + h) - y };
  return r.w > 0 && r.h > 0 ? r : null;
}

// Blurs the rectangle spanned by the two points and outlines it faintly on
// its own border pixels. The picture is read from `source` (the canvas as
// the drag began) or, without one, from the canvas. Answers the rectangle
// changed, or null when nothing was drawn.
function drawBlur(from, to, source) {
  const r = blurRect(from, to);
  if (!r) return null;
  let blurred;
  try {
    blurred = source
      ? blurredRegion(source.data, source.width, r.x, r.y, r.w, r.h)
      : blurredRegion(ctx.getImageData(r.x, r.y, r.w, r.h).data, r.w, 0, 0, r.w, r.h);
  } catch {
    return null; // the pixels cannot be read: nothing is hidden, so nothing is drawn
  }
  ctx.putImageData(new ImageData(blurred, r.w, r.h), r.x, r.y);
  // The outline as four whole-pixel bands: a stroke is smoothed onto the
  // pixels beside it by some web views.
  ctx.save();
  ctx.fillStyle = "rgba(255,255,255,.4)";
  ctx.fillRect(r.x, r.y, r.w, 1);
  if (r.h > 1) ctx.fillRect(r.x, r.y + r.h - 1, r.w, 1);
  if (r.h > 2) {
    ctx.fillRect(r.x, r.y + 1, 1, r.h - 2);
    if (r.w > 1) ctx.fillRect(r.x + r.w - 1, r.y + 1, 1, r.h - 2);
  }
  ctx.restore();
  return r;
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
  // changed: what the latest drawing of this drag covers, so that only that
  // part of the snapshot is put back (null: possibly anywhere).
  drag = { start, snapshot: snapshotPixels(), pending: null, changed: NOTHING };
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
  const changed = drag.changed;
  if (drag.snapshot && changed === null) {
    ctx.putImageData(drag.snapshot, 0, 0);
  } else if (drag.snapshot && changed.w > 0 && changed.h > 0) {
    ctx.putImageData(drag.snapshot, 0, 0, changed.x, changed.y, changed.w, changed.h);
  }
  drag.changed = null;
  style();
  if (tool === "box") {
    ctx.strokeRect(drag.start.x, drag.start.y, p.x - drag.start.x, p.y - drag.start.y);
  } else if (tool === "arrow") {
    drawArrow(drag.start, p);
  } else if (tool === "blur") {
    drag.changed = drawBlur(drag.start, p, drag.snapshot) || NOTHING;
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
// A save's notice is for the main window; this page already shows "Saved.".
bridge.listen("tavimor:edited", () => {});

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

// Requests go only to an absolute web address of the service: anything else
// would be taken relative to the pages' own origin, or be no service at all.
function serviceUrl(text) {
  try {
    const u = new URL(text);
    if ((u.protocol === "http:" || u.protocol === "https:") && u.host) return u;
  } catch {
    // not an absolute address
  }
  return null;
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
    if (!serviceUrl(endpoint)) throw `Upload URL must be a full http:// or https:// address, not "${endpoint}"`;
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
