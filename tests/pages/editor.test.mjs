import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { startServer, launchBrowser, openPage, callsOf } from './harness.mjs';
import { startUploadDouble } from '../upload_double/server.mjs';

let server;
let browser;
let service;
let dir;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  service = await startUploadDouble({ origins: [server.url] });
  dir = await fs.mkdtemp(path.join(os.tmpdir(), 'tavimor-editor-'));
});
after(async () => {
  await browser?.close();
  await server?.close();
  await service?.close();
  if (dir) await fs.rm(dir, { recursive: true, force: true });
});

// A PNG file of w x h pixels coloured by pixel(x, y) -> [r, g, b, a].
async function writePng(name, w, h, pixel) {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(zlib.crc32(body));
    return Buffer.concat([len, body, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  const raw = Buffer.alloc(h * (1 + w * 4));
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) raw.set(pixel(x, y), y * (1 + w * 4) + 1 + x * 4);
  }
  const file = path.join(dir, name);
  await fs.writeFile(file, Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr), chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0)),
  ]));
  return file;
}
const WHITE = () => [255, 255, 255, 255];

function pngSize(bytes) {
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG');
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

async function editor(options = {}) {
  const page = await openPage(browser, server, 'editor.html', options);
  await page.waitForFunction(() => window.__fake.listening('tavimor:edit') === 1);
  return page;
}
const statusText = (page) => page.locator('#status').textContent();
const waitStatus = (page, text) => page.waitForFunction((t) => document.getElementById('status').textContent === t, text);
const emitEdit = (page, p) => page.evaluate((x) => window.__fake.emit('tavimor:edit', { path: x }), p);

async function open(page, file, w, h) {
  await emitEdit(page, file);
  await waitStatus(page, `${w}×${h} — pick a tool and drag.`);
}

// A drag in image pixels, dispatched as the mouse events a person makes, one
// move per frame; the release lands on the window, as it may anywhere in the page.
function drag(page, points, button = 0) {
  return page.evaluate(async ({ points: pts, button: b }) => {
    const cv = document.getElementById('cv');
    const r = cv.getBoundingClientRect();
    const at = ([x, y]) => ({ clientX: r.left + (x * r.width) / cv.width, clientY: r.top + (y * r.height) / cv.height, button: b, bubbles: true });
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
    cv.dispatchEvent(new MouseEvent('mousedown', at(pts[0])));
    // The release follows the last move at once, before the next frame.
    for (const [i, p] of pts.slice(1).entries()) {
      if (i > 0) await frame();
      cv.dispatchEvent(new MouseEvent('mousemove', at(p)));
    }
    window.dispatchEvent(new MouseEvent('mouseup', at(pts.at(-1))));
  }, { points, button });
}

const pixels = (page) => page.evaluate(() => {
  const cv = document.getElementById('cv');
  return Array.from(cv.getContext('2d').getImageData(0, 0, cv.width, cv.height).data);
});
const pixel = (page, x, y) => page.evaluate(([px, py]) => Array.from(document.getElementById('cv').getContext('2d').getImageData(px, py, 1, 1).data), [x, y]);
// The default colour #ff3b30 over white: red keeps 255, green drops.
const isRed = ([r, g]) => r > 200 && g < 160;

async function setTool(page, tool, width) {
  await page.click(`[data-tool="${tool}"]`);
  if (width !== undefined) await page.locator('#width').fill(String(width));
}

test('before any snap, presses draw nothing and both saves answer "No image loaded."', async () => {
  const page = await editor();
  const before = await pixels(page);
  await drag(page, [[10, 10], [80, 60]]);
  assert.deepEqual(await pixels(page), before);
  for (const id of ['#save', '#saveUpload']) {
    await page.evaluate(() => { document.getElementById('status').textContent = ''; });
    await page.click(id);
    await waitStatus(page, 'No image loaded.');
  }
  await page.click('#undo');
  assert.equal(await statusText(page), 'No image loaded.');
  assert.deepEqual(await callsOf(page, 'save_edited'), []);
  assert.equal(service.requests.length, 0);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a loaded snap fills the canvas at its own size; a failed load keeps the picture and refuses to save', async () => {
  const file = await writePng('load.png', 30, 20, WHITE);
  const page = await editor();
  await emitEdit(page, file);
  assert.match(await statusText(page), /^(Loading…|30×20 — pick a tool and drag\.)$/);
  await waitStatus(page, '30×20 — pick a tool and drag.');
  assert.deepEqual(await page.evaluate(() => [cv.width, cv.height]), [30, 20]);

  const shown = await pixels(page);
  const missing = path.join(dir, 'gone.png');
  await emitEdit(page, missing);
  await waitStatus(page, `Load failed: ${missing}`);
  assert.deepEqual(await pixels(page), shown);
  await page.click('#save');
  await waitStatus(page, 'No image loaded.');
  assert.deepEqual(await callsOf(page, 'save_edited'), []);
  await page.close();
});

test('the arrow head is 10 pixels long up to width 3 and three widths beyond', async () => {
  const file = await writePng('arrow.png', 100, 60, WHITE);
  const page = await editor();
  for (const width of [3, 5]) {
    await open(page, file, 100, 60);
    await setTool(page, 'arrow', width);
    const tip = [90, 30];
    await drag(page, [[10, 30], [50, 30], tip]);
    // One back corner of the head lies L back along the shaft, turned by pi/7.
    const L = Math.max(10, 3 * width);
    const cx = tip[0] - L * Math.cos(Math.PI / 7);
    const cy = tip[1] + L * Math.sin(Math.PI / 7);
    const row = Math.floor(cy - 1); // below the shaft, inside the head's height
    assert.ok(isRed(await pixel(page, Math.ceil(cx), row)), `width ${width}: head reaches back to x ${cx.toFixed(1)}`);
    assert.ok(!isRed(await pixel(page, Math.floor(cx) - 2, row)), `width ${width}: head ends at x ${cx.toFixed(1)}`);
    assert.ok(isRed(await pixel(page, 30, 30)), `width ${width}: shaft`);
  }
  await page.close();
});

test('shape tools show only the latest shape of a drag; the pen keeps its whole stroke', async () => {
  const file = await writePng('shapes.png', 100, 60, WHITE);
  const page = await editor();
  const cases = [
    // box: an early, larger box must not stay behind
    { tool: 'box', points: [[10, 10], [90, 50], [40, 30]], red: [[10, 20], [25, 30], [40, 20]], white: [[90, 30], [60, 50], [25, 20]] },
    { tool: 'arrow', points: [[10, 10], [90, 50], [60, 10]], red: [[35, 10]], white: [[50, 30], [85, 48]] },
    { tool: 'pen', points: [[10, 10], [50, 10], [50, 50]], red: [[30, 10], [50, 30]], white: [[30, 30]] },
  ];
  for (const c of cases) {
    await open(page, file, 100, 60);
    await setTool(page, c.tool, 4);
    await drag(page, c.points);
    for (const [x, y] of c.red) assert.ok(isRed(await pixel(page, x, y)), `${c.tool}: (${x}, ${y}) drawn`);
    for (const [x, y] of c.white) assert.deepEqual(await pixel(page, x, y), [255, 255, 255, 255], `${c.tool}: (${x}, ${y}) untouched`);
  }
  await page.close();
});

test('the stage fills what the tool bar leaves, so a tall snap is shown whole at any bar height', async () => {
  const file = await writePng('tall.png', 100, 1200, WHITE);
  for (const viewport of [{ width: 980, height: 720 }, { width: 640, height: 480 }, { width: 360, height: 480 }]) {
    const page = await editor({ viewport });
    await open(page, file, 100, 1200);
    const g = await page.evaluate(() => {
      const box = (id) => { const r = document.getElementById(id).getBoundingClientRect(); return { top: r.top, bottom: r.bottom, height: r.height }; };
      return { bar: box('bar'), stage: box('stage'), cv: box('cv'), height: innerHeight, scroll: document.getElementById('stage').scrollHeight - document.getElementById('stage').clientHeight };
    });
    const at = `${viewport.width} x ${viewport.height}, bar ${g.bar.height}`;
    assert.equal(g.stage.top, g.bar.bottom, at);
    assert.equal(g.stage.bottom, g.height, at);
    assert.ok(g.cv.top >= g.stage.top + 12 && g.cv.bottom <= g.stage.bottom - 12, `${at}: canvas ${g.cv.top}..${g.cv.bottom}`);
    assert.equal(g.scroll, 0, at);
    await page.close();
  }
});

test('a drag on a canvas shown at half size draws at twice the screen distance', async () => {
  const file = await writePng('big.png', 400, 200, WHITE);
  // The stage is the viewport less the bar; 224 px wide leaves 200 px for the canvas.
  const page = await editor({ viewport: { width: 224, height: 600 } });
  await open(page, file, 400, 200);
  await setTool(page, 'box', 4);
  const r = await page.evaluate(() => { const b = cv.getBoundingClientRect(); return { left: b.left, top: b.top, width: b.width }; });
  assert.equal(r.width, 200);
  await page.mouse.move(r.left + 20, r.top + 20);
  await page.mouse.down();
  await page.mouse.move(r.left + 100, r.top + 80, { steps: 4 });
  await page.mouse.up();
  // Screen (20, 20)-(100, 80) on the half-size canvas is (40, 40)-(200, 160) in the image.
  assert.ok(isRed(await pixel(page, 40, 100)), 'left edge at image x 40');
  assert.ok(isRed(await pixel(page, 200, 100)), 'right edge at image x 200');
  assert.deepEqual(await pixel(page, 100, 100), [255, 255, 255, 255]);
  assert.deepEqual(await pixel(page, 100, 40 + 30), [255, 255, 255, 255]);
  await page.close();
});

test('blur works only above 2 x 2 pixels, once on the final rectangle', async () => {
  // A 1-pixel checkerboard: any blur turns it grey.
  const file = await writePng('checker.png', 80, 60, (x, y) => ((x + y) % 2 ? [0, 0, 0, 255] : [255, 255, 255, 255]));
  const page = await editor();
  await open(page, file, 80, 60);
  const original = await pixels(page);
  await setTool(page, 'blur');
  for (const [w, h] of [[2, 2], [2, 30], [30, 2], [0, 0]]) {
    await drag(page, [[20, 20], [20 + w, 20 + h]]);
    assert.deepEqual(await pixels(page), original, `${w} x ${h} draws nothing`);
  }
  await drag(page, [[20, 20], [23, 23]]);
  assert.notDeepEqual(await pixels(page), original, '3 x 3 blurs');

  // Many moves, larger and smaller ones, end in the same picture as one move
  // to the final corner.
  await open(page, file, 80, 60);
  await drag(page, [[10, 10], [50, 40]]);
  const once = await pixels(page);
  const [r, g, b] = await pixel(page, 30, 25);
  assert.ok(Math.abs(r - 128) < 40 && Math.abs(g - 128) < 40 && Math.abs(b - 128) < 40, `centre is grey: ${[r, g, b]}`);
  await open(page, file, 80, 60);
  const moves = [[10, 10], [79, 59]];
  for (let i = 1; i <= 12; i++) moves.push([10 + (i % 5) * 9, 10 + (i % 4) * 8]);
  moves.push([50, 40]);
  await drag(page, moves);
  assert.deepEqual(await pixels(page), once);
  await page.close();
});

// Black lines 2 pixels wide every 6 pixels, across and down, on white.
const LINES = (x, y) => (x % 6 < 2 || y % 6 < 2 ? [0, 0, 0, 255] : [255, 255, 255, 255]);

// The largest difference between two pixels at most `span` apart along a row
// or a column of the rectangle (left, top, right, bottom exclusive), in any
// colour channel. Lines that can still be told apart show up here; the
// smooth shading a blur leaves near its edges does not.
function lineContrast(data, width, [left, top, right, bottom], span) {
  let worst = 0;
  const at = (x, y, c) => data[(y * width + x) * 4 + c];
  for (let c = 0; c < 3; c++) {
    for (let y = top; y < bottom; y++) {
      for (let x = left; x < right; x++) {
        for (let d = 1; d <= span; d++) {
          if (x + d < right) worst = Math.max(worst, Math.abs(at(x, y, c) - at(x + d, y, c)));
          if (y + d < bottom) worst = Math.max(worst, Math.abs(at(x, y, c) - at(x, y + d, c)));
        }
      }
    }
  }
  return worst;
}

test('a blur hides the lines under its whole rectangle and changes nothing outside it', async () => {
  const W = 160;
  const H = 120;
  const file = await writePng('lines.png', W, H, LINES);
  const page = await editor();
  await setTool(page, 'blur');
  const cases = [
    { name: 'edges between lines', from: [21, 16], to: [130, 99], rect: [21, 16, 130, 99] },
    { name: 'edges on lines, dragged up and left', from: [139, 103], to: [24, 18], rect: [24, 18, 139, 103] },
    { name: 'the whole snap', from: [0, 0], to: [W, H], rect: [0, 0, W, H] },
    { name: 'a narrow strip', from: [50, 10], to: [54, 110], rect: [50, 10, 54, 110] },
  ];
  for (const c of cases) {
    await open(page, file, W, H);
    const original = await pixels(page);
    await drag(page, [c.from, [(c.from[0] + c.to[0]) / 2, c.to[1]], c.to]);
    const after = await pixels(page);
    const [left, top, right, bottom] = c.rect;
    for (let y = 0; y < H; y++) {
      for (let x = 0; x < W; x++) {
        if (x >= left && x < right && y >= top && y < bottom) continue;
        const i = (y * W + x) * 4;
        assert.deepEqual(after.slice(i, i + 4), original.slice(i, i + 4), `${c.name}: (${x}, ${y}) outside is unchanged`);
      }
    }
    // Inside the faint outline, and along each side of the outline itself.
    const inner = [left + 1, top + 1, right - 1, bottom - 1];
    const sides = [[left + 1, top, right - 1, top + 1], [left + 1, bottom - 1, right - 1, bottom],
      [left, top + 1, left + 1, bottom - 1], [right - 1, top + 1, right, bottom - 1]];
    for (const part of [inner, ...sides]) {
      const contrast = lineContrast(after, W, part, 6);
      assert.ok(contrast <= 20, `${c.name}: contrast ${contrast} within ${part}`);
    }
    for (let i = 3; i < after.length; i += 4) assert.equal(after[i], 255, `${c.name}: opaque`);
    // The outline: the border pixels are the blurred picture under 40 % white.
    const mid = Math.floor((top + bottom) / 2);
    const [edge] = await pixel(page, left, mid);
    const [next] = await pixel(page, left + 1, mid);
    assert.ok(Math.abs(edge - (next * 0.6 + 102)) <= 6, `${c.name}: outline ${edge} over ${next}`);
  }
  await page.close();
});

test('transparent pixels lend the blur no colour', async () => {
  // Opaque white stripes between fully transparent black ones.
  const file = await writePng('clear.png', 60, 40, (x) => (x % 2 ? [0, 0, 0, 0] : [255, 255, 255, 255]));
  const page = await editor();
  await open(page, file, 60, 40);
  await setTool(page, 'blur');
  await drag(page, [[5, 5], [55, 35]]);
  const [r, g, b, a] = await pixel(page, 30, 20);
  assert.deepEqual([r, g, b], [255, 255, 255]);
  assert.ok(Math.abs(a - 128) <= 2, `alpha ${a}`);
  await page.close();
});

test('Undo keeps fifteen states; a click pushes one; an empty history leaves the status alone', async () => {
  const file = await writePng('undo.png', 100, 60, WHITE);
  const page = await editor();
  await open(page, file, 100, 60);
  const original = await pixels(page);
  await page.click('#undo');
  assert.equal(await statusText(page), '100×60 — pick a tool and drag.');

  await drag(page, [[50, 30]]);
  await page.click('#undo');
  assert.equal(await statusText(page), 'Undone.');
  assert.deepEqual(await pixels(page), original);

  await setTool(page, 'pen', 4);
  const states = [original];
  for (let i = 0; i < 16; i++) {
    await drag(page, [[5 + i * 6, 10], [5 + i * 6, 50]]);
    states.push(await pixels(page));
  }
  for (let i = 15; i >= 1; i--) {
    await page.evaluate(() => { document.getElementById('status').textContent = ''; });
    await page.click('#undo');
    assert.equal(await statusText(page), 'Undone.');
    assert.deepEqual(await pixels(page), states[i], `undo back to after drag ${i}`);
  }
  await page.evaluate(() => { document.getElementById('status').textContent = 'kept'; });
  await page.click('#undo');
  assert.equal(await statusText(page), 'kept');
  assert.deepEqual(await pixels(page), states[1], 'the picture before the first drag is gone');
  await page.close();
});

test('of two quick snaps only the second reaches the canvas, whichever loads first', async () => {
  const first = await writePng('first.png', 40, 30, () => [0, 0, 255, 255]);
  const second = await writePng('second.png', 60, 20, () => [0, 255, 0, 255]);
  const page = await editor();
  let letFirstGo;
  const firstHeld = new Promise((resolve) => { letFirstGo = resolve; });
  await page.route((url) => decodeURIComponent(url.pathname).endsWith('first.png'), async (route) => {
    await firstHeld;
    await route.continue();
  });
  await emitEdit(page, first);
  await emitEdit(page, second);
  await waitStatus(page, '60×20 — pick a tool and drag.');
  letFirstGo();
  await page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
  assert.equal(await statusText(page), '60×20 — pick a tool and drag.');
  assert.deepEqual(await page.evaluate(() => [cv.width, cv.height]), [60, 20]);
  assert.deepEqual(await pixel(page, 5, 5), [0, 255, 0, 255]);
  await page.close();
});

test('Save sends the canvas as a PNG data URL at the snap size and reports the outcome', async () => {
  const file = await writePng('save.png', 50, 40, WHITE);
  const page = await editor();
  await open(page, file, 50, 40);
  await setTool(page, 'box');
  await drag(page, [[5, 5], [45, 35]]);
  await page.evaluate(() => window.__fake.hold('save_edited'));
  await page.click('#save');
  await waitStatus(page, 'Saving…');
  await page.evaluate(() => window.__fake.release('save_edited', { value: null }));
  await waitStatus(page, 'Saved.');

  const [args] = await callsOf(page, 'save_edited');
  assert.equal(args.path, file);
  assert.match(args.dataUrl, /^data:image\/png;base64,/);
  assert.deepEqual(pngSize(Buffer.from(args.dataUrl.split(',')[1], 'base64')), { width: 50, height: 40 });

  // The save's notice reaches this page too and changes nothing here.
  assert.equal(await page.evaluate(() => window.__fake.listening('tavimor:edited')), 1);
  const shown = await pixels(page);
  const invoked = (await page.evaluate(() => window.__fake.calls)).length;
  await page.evaluate((p) => window.__fake.emit('tavimor:edited', { path: p }), file);
  assert.equal(await statusText(page), 'Saved.');
  assert.deepEqual(await pixels(page), shown);
  assert.equal((await page.evaluate(() => window.__fake.calls)).length, invoked);
  assert.deepEqual(page.errors, []);

  await page.evaluate(() => window.__fake.reject('save_edited', 'edited image too large'));
  await page.click('#save');
  await waitStatus(page, 'Save failed: edited image too large');
  // A failed Save & Upload never reaches the service.
  const before = service.requests.length;
  await page.click('#saveUpload');
  await waitStatus(page, 'Save failed: edited image too large');
  await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
  assert.equal(service.requests.length, before);
  await page.close();
});

test('Close asks the back end to hide the window', async () => {
  const page = await editor();
  await page.click('#close');
  await page.waitForFunction(() => window.__fake.callsOf('close_editor').length === 1);
  await page.close();
});

// ---- Save & Upload -------------------------------------------------------

const uploads = () => service.requests.filter((r) => r.path === '/upload');

test('Save & Upload sends the stored settings the way the service expects', async () => {
  const file = await writePng('up.png', 20, 10, WHITE);
  const cases = [
    { name: 'no expiry, no token', storage: { 'tavimor.uploadUrl': service.uploadUrl }, secrets: {}, expires: undefined, auth: undefined },
    { name: 'expiry and token, trailing slash', storage: { 'tavimor.uploadUrl': service.uploadUrl + '/', 'tavimor.expiry': '3600' }, secrets: { 'tavimor.uploadToken': 'tok-1' }, expires: '3600', auth: 'Bearer tok-1' },
    { name: 'forever', storage: { 'tavimor.uploadUrl': service.uploadUrl, 'tavimor.expiry': '0' }, secrets: { 'tavimor.uploadToken': 'tok-1' }, expires: undefined, auth: 'Bearer tok-1' },
  ];
  for (const c of cases) {
    service.set({ reset: true, uploadToken: 'tok-1', anonymous: true });
    const page = await editor({ storage: c.storage, setup: (s) => { Object.assign(window.__fake.secrets, s); }, arg: c.secrets });
    await open(page, file, 20, 10);
    await page.click('#saveUpload');
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Uploaded: '));
    const [req] = uploads();
    assert.equal(req.headers.authorization, c.auth, c.name);
    const fileField = req.fields.find((f) => f.name === 'file');
    assert.equal(fileField.filename, 'up.png', c.name);
    assert.equal(fileField.type, 'image/png', c.name);
    assert.deepEqual(pngSize(Buffer.from(fileField.bytes, 'base64')), { width: 20, height: 10 });
    assert.equal(req.fields.find((f) => f.name === 'expires_in')?.value, c.expires, c.name);
    assert.deepEqual(req.fields.map((f) => f.name), c.expires ? ['file', 'expires_in'] : ['file'], c.name);

    const [rec] = await callsOf(page, 'set_remote_url');
    const image = [...service.images.entries()][0];
    assert.deepEqual(rec, { path: file, url: `${service.url}/i/${image[0]}`, deleteToken: image[1].deleteToken }, c.name);
    assert.equal(await statusText(page), `Uploaded: ${rec.url} (link copied)`);
    await page.close();
  }
});

test('Save & Upload failures are reported with the service text or the rejection', async () => {
  const file = await writePng('fail.png', 20, 10, WHITE);
  const cases = [
    { switches: { upload: { status: 429, body: 'slow down' } }, status: 'Upload failed: slow down' },
    { switches: { uploadToken: 'other' }, status: 'Upload failed: unauthorized' },
    { switches: { omit: ['url'] }, reject: 'missing argument url', status: 'Upload failed: missing argument url' },
  ];
  for (const c of cases) {
    service.set({ reset: true, uploadToken: 'tok-1', ...c.switches });
    const page = await editor({
      storage: { 'tavimor.uploadUrl': service.uploadUrl },
      setup: (r) => { window.__fake.secrets['tavimor.uploadToken'] = 'tok-1'; if (r) window.__fake.reject('set_remote_url', r); },
      arg: c.reject,
    });
    await open(page, file, 20, 10);
    await page.click('#saveUpload');
    await waitStatus(page, c.status);
    await page.close();
  }

  // A reply without a delete token records the link without one.
  service.set({ reset: true, uploadToken: 'tok-1', omit: ['delete_token'] });
  const page = await editor({ storage: { 'tavimor.uploadUrl': service.uploadUrl }, setup: () => { window.__fake.secrets['tavimor.uploadToken'] = 'tok-1'; } });
  await open(page, file, 20, 10);
  await page.click('#saveUpload');
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Uploaded: '));
  assert.equal((await callsOf(page, 'set_remote_url'))[0].deleteToken, null);
  await page.close();
});

test('Save & Upload sends nothing to a stored endpoint that is no http or https address', async () => {
  const file = await writePng('nowhere.png', 20, 10, WHITE);
  service.set({ reset: true, uploadToken: 'tok-1' });
  for (const endpoint of ['localhost:8787/upload', 'upload.example.test/upload', '/upload', 'ftp://x', 'javascript:alert(1)']) {
    const page = await editor({ storage: { 'tavimor.uploadUrl': endpoint }, setup: () => { window.__fake.secrets['tavimor.uploadToken'] = 'tok-1'; } });
    await open(page, file, 20, 10);
    const sent = [];
    page.on('request', (r) => sent.push(`${r.method()} ${r.url()}`));
    await page.click('#saveUpload');
    await waitStatus(page, `Upload failed: Upload URL must be a full http:// or https:// address, not "${endpoint}"`);
    // The save itself went through; no upload was tried.
    assert.equal((await callsOf(page, 'save_edited')).length, 1, endpoint);
    assert.deepEqual(await callsOf(page, 'set_remote_url'), [], endpoint);
    assert.deepEqual(sent, [], endpoint);
    await page.close();
  }
  assert.deepEqual(service.requests, []);
});

test('Save & Upload keeps the picture and path of its own click when another snap is opened', async () => {
  const a = await writePng('snap-a.png', 40, 30, () => [0, 0, 255, 255]);
  const b = await writePng('snap-b.png', 60, 20, () => [0, 255, 0, 255]);
  service.set({ reset: true, uploadToken: 'tok-1' });
  const page = await editor({ storage: { 'tavimor.uploadUrl': service.uploadUrl }, setup: () => { window.__fake.secrets['tavimor.uploadToken'] = 'tok-1'; } });
  await open(page, a, 40, 30);
  await page.evaluate(() => window.__fake.hold('save_edited'));
  await page.click('#saveUpload');
  await waitStatus(page, 'Saving…');
  await open(page, b, 60, 20);
  await page.evaluate(() => window.__fake.release('save_edited', { value: null }));
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Uploaded: '));

  assert.equal((await callsOf(page, 'save_edited'))[0].path, a);
  const field = uploads()[0].fields.find((f) => f.name === 'file');
  assert.equal(field.filename, 'snap-a.png');
  assert.deepEqual(pngSize(Buffer.from(field.bytes, 'base64')), { width: 40, height: 30 });
  const [rec] = await callsOf(page, 'set_remote_url');
  assert.equal(rec.path, a);
  assert.deepEqual(await page.evaluate(() => [cv.width, cv.height]), [60, 20]);
  await page.close();
});
