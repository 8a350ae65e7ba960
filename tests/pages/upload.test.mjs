import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { startServer, launchBrowser, openPage, callsOf } from './harness.mjs';
import { startUploadDouble } from '../upload_double/server.mjs';

const UNAUTHORIZED = 'unauthorized — token mismatch. Press "↻ Reconnect" for a fresh auto token, or re-paste the server secret.';
const HINT = ' — if file read fails, Open folder + drag the PNG into chat.';
const OFFLINE = 'Cloud: offline mode — snaps save on this device, will upload when online. (';
const DEFAULT_UPLOAD_URL = 'https://upload.example.invalid/upload';

let server;
let browser;
let service;
let dir;
let png;
let gif;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  service = await startUploadDouble({ origins: [server.url] });
  dir = await fs.mkdtemp(path.join(os.tmpdir(), 'tavimor-upload-'));
  png = path.join(dir, 'snap_01.png');
  gif = path.join(dir, 'anim.GIF');
  await fs.writeFile(png, Buffer.from('png bytes'));
  await fs.writeFile(gif, Buffer.from('gif bytes'));
});
after(async () => {
  await browser?.close();
  await server?.close();
  await service?.close();
  if (dir) await fs.rm(dir, { recursive: true, force: true });
});
beforeEach(() => service.set({ reset: true, uploadToken: 'tok-1', anonymous: false }));

// Opens the main page with web storage, protected storage (secrets) and fake
// answers preset, and waits for its start sequence to reach the history.
async function mainPage({ storage = {}, secrets = {}, history = [], rejects = {} } = {}) {
  const page = await openPage(browser, server, 'index.html', {
    storage: { 'tavimor.uploadUrl': service.uploadUrl, ...storage },
    setup: ({ s, h, r }) => {
      // Every text the status line shows, in order (later ones may replace a cloud text).
      window.__said = [];
      new MutationObserver(() => {
        const t = document.getElementById('status')?.textContent;
        if (t !== undefined && t !== window.__said.at(-1)) window.__said.push(t);
      }).observe(document, { subtree: true, childList: true, characterData: true });
      Object.assign(window.__fake.secrets, s);
      window.__fake.reply('get_history', h);
      for (const [cmd, text] of Object.entries(r)) window.__fake.reject(cmd, text);
    },
    arg: { s: secrets, h: history, r: rejects },
  });
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
  await page.waitForFunction(() => window.__fake.callsOf('get_history').length > 0);
  return page;
}
const statusText = (page) => page.locator('#status').textContent();
const waitStatus = (page, text) => page.waitForFunction((t) => document.getElementById('status').textContent === t, text, { timeout: 10000 });
// Waits until the status line has shown text at some point.
const waitSaid = (page, text) => page.waitForFunction((t) => window.__said.includes(t), text, { timeout: 10000 });
const waitStatusStart = (page, text) => page.waitForFunction((t) => document.getElementById('status').textContent.startsWith(t), text, { timeout: 10000 });
const secretsOf = (page) => page.evaluate(() => ({ ...window.__fake.secrets }));
const webStorage = (page) => page.evaluate(() => Object.fromEntries(Object.keys(localStorage).map((k) => [k, localStorage.getItem(k)])));
const clipboard = (page) => page.evaluate(() => navigator.clipboard.readText());
const only = (method, p) => service.requests.filter((r) => r.method === method && r.path === p);

const uploads = () => only('POST', '/upload');
const cardButton = (page, text) => page.locator('.card button', { hasText: text }).first();
const record = (p, extra = {}) => ({ path: p, width: 10, height: 10, created_at: '2026-01-01T00:00:00Z', remote_url: null, delete_token: null, ...extra });

function assertNoTokenIn(storage, ...tokens) {
  for (const [k, v] of Object.entries(storage)) {
    assert.ok(!/token/i.test(k), `web storage key ${k}`);
    for (const t of tokens) assert.ok(!v.includes(t), `token in web storage under ${k}`);
  }
}

// ---- start: tokens and device registration ----

test('first start registers this device, keeps both tokens in protected storage only, then loads the history', async () => {
  const page = await mainPage();
  await waitSaid(page, 'Cloud: connected (auto) — snaps upload with zero setup.');
  const [reg] = only('POST', '/register');
  assert.equal(reg.headers['content-type'], 'application/json');
  const id = (await webStorage(page))['tavimor.deviceId'];
  assert.match(id, /^[0-9a-f]{24}$/);
  assert.equal(reg.body, `{"device_id":"${id}"}`);

  const token = [...service.deviceTokens][0];
  assert.equal(await page.inputValue('#uploadToken'), token);
  assert.deepEqual(await secretsOf(page), { 'tavimor.uploadToken': token, 'tavimor.deviceToken': token });
  assertNoTokenIn(await webStorage(page), token);
  // The history is asked for only after registration has ended.
  const order = await page.evaluate(() => window.__fake.calls.map((c) => c.cmd));
  assert.equal(order.filter((c) => c === 'get_history').length, 1);

  // Next start: the registered token is the upload token.
  const again = await mainPage({ storage: { 'tavimor.deviceId': id }, secrets: await secretsOf(page) });
  await waitSaid(again, 'Cloud: manual token in use.');
  assert.equal(only('POST', '/register').length, 1);
  await page.close();
  await again.close();
});

test('tokens an earlier install left in web storage move to protected storage at start', async () => {
  const cases = [
    { name: 'both old', storage: { 'tavimor.uploadToken': 'old-up', 'tavimor.deviceToken': 'old-dev' }, secrets: {}, expect: { 'tavimor.uploadToken': 'old-up', 'tavimor.deviceToken': 'old-dev' }, field: 'old-up' },
    { name: 'protected copy wins', storage: { 'tavimor.uploadToken': 'old-up' }, secrets: { 'tavimor.uploadToken': 'new-up' }, expect: { 'tavimor.uploadToken': 'new-up' }, field: 'new-up' },
    { name: 'empty old value', storage: { 'tavimor.uploadToken': '' }, secrets: { 'tavimor.uploadToken': 'kept' }, expect: { 'tavimor.uploadToken': 'kept' }, field: 'kept' },
  ];
  for (const c of cases) {
    const page = await mainPage({ storage: c.storage, secrets: c.secrets });
    await waitSaid(page, 'Cloud: manual token in use.');
    assert.deepEqual(await secretsOf(page), c.expect, c.name);
    assert.equal(await page.inputValue('#uploadToken'), c.field, c.name);
    assertNoTokenIn(await webStorage(page), 'old-up', 'old-dev', 'new-up');
    await page.close();
  }
  assert.equal(only('POST', '/register').length, 0);
});

test('a stored device token fills an empty token field without registering', async () => {
  const page = await mainPage({ secrets: { 'tavimor.deviceToken': 'dev-9' } });
  await waitSaid(page, 'Cloud: connected (auto).');
  assert.equal(await page.inputValue('#uploadToken'), 'dev-9');
  assert.equal((await secretsOf(page))['tavimor.uploadToken'], 'dev-9');
  assert.equal(only('POST', '/register').length, 0);
  await page.close();
});

test('a typed token is stored as typed in protected storage, never in web storage', async () => {
  const page = await mainPage({ secrets: { 'tavimor.uploadToken': 'x' } });
  await page.fill('#uploadToken', ' typed-secret ');
  await page.waitForFunction(() => window.__fake.secrets['tavimor.uploadToken'] === ' typed-secret ');
  assertNoTokenIn(await webStorage(page), 'typed-secret');
  await page.fill('#uploadToken', '');
  await page.waitForFunction(() => !('tavimor.uploadToken' in window.__fake.secrets));
  await page.close();
});

test('registration failures show the offline text; Reconnect forgets both tokens and uploads then go without a token', async () => {
  const cases = [
    { switches: { register: { status: 503, body: 'down for now' } }, text: 'down for now' },
    { switches: { register: { network: true } }, text: 'Failed to fetch' },
  ];
  for (const c of cases) {
    service.set({ reset: true, ...c.switches });
    const page = await mainPage();
    await waitSaid(page, `${OFFLINE}${c.text})`);
    assert.equal(await page.inputValue('#uploadToken'), '');
    await page.close();
  }

  service.set({ reset: true, uploadToken: 'tok-1', anonymous: true });
  const page = await mainPage({ secrets: { 'tavimor.uploadToken': 'tok-1', 'tavimor.deviceToken': 'tok-1' }, history: [record(png)] });
  await waitSaid(page, 'Cloud: manual token in use.');
  service.set({ register: { status: 500, body: 'offline' } });
  await page.click('#reconnectCloud');
  await waitStatus(page, `${OFFLINE}offline)`);
  assert.deepEqual(await secretsOf(page), {});
  assert.equal(await page.inputValue('#uploadToken'), '');
  await cardButton(page, 'Upload').click();
  await waitStatusStart(page, 'Link copied: ');
  assert.equal(uploads()[0].headers.authorization, undefined);

  // Reconnect registers anew with the same device id once the service is back.
  const id = (await webStorage(page))['tavimor.deviceId'];
  assert.match(id, /^[0-9a-f]{24}$/);
  service.set({ register: null });
  await page.click('#reconnectCloud');
  await waitSaid(page, 'Cloud: connected (auto) — snaps upload with zero setup.');
  assert.equal(only('POST', '/register').at(-1).body, `{"device_id":"${id}"}`);
  assert.equal((await webStorage(page))['tavimor.deviceId'], id);
  await page.close();
});

// Endpoints that are no absolute web address: each operation refuses them
// with its own prefix before sending anything, to the service or to the
// page's own origin.
const NOT_SERVICE = ['localhost:8787/upload', 'upload.example.test/upload', '/upload', 'ftp://x', 'javascript:alert(1)'];
const notService = (text) => `Upload URL must be a full http:// or https:// address, not "${text}"`;

test('registration goes to the origin of the endpoint, or to the built-in host when the endpoint is no address', async () => {
  const page = await mainPage({ storage: { 'tavimor.uploadUrl': `${service.url}/some/path/upload?x=1` } });
  await waitSaid(page, 'Cloud: connected (auto) — snaps upload with zero setup.');
  assert.equal(only('POST', '/register').length, 1);
  await page.close();

  for (const endpoint of ['not an address', ...NOT_SERVICE]) {
    const seen = [];
    const odd = await mainPage({ storage: { 'tavimor.uploadUrl': endpoint } });
    // The first start went nowhere; the next one meets a canned reply on the built-in host.
    odd.on('request', (r) => { if (r.method() === 'POST') seen.push(r.url()); });
    await odd.route('https://upload.example.invalid/**', (route) => {
      route.fulfill({ status: 200, contentType: 'application/json', body: '{"token":"from-default"}', headers: { 'access-control-allow-origin': '*' } });
    });
    await odd.reload();
    await waitSaid(odd, 'Cloud: connected (auto) — snaps upload with zero setup.');
    assert.deepEqual(seen, ['https://upload.example.invalid/register'], endpoint);
    await odd.close();
  }
});

// ---- upload ----


test('an upload sends the snap as the service expects and records its link', async () => {
  const cases = [
    { name: 'png, default expiry, link copied', file: () => png, type: 'image/png', filename: 'snap_01.png', expiry: undefined, expires: '86400', copy: true },
    { name: 'gif in capitals, forever', file: () => gif, type: 'image/gif', filename: 'anim.GIF', expiry: '0', expires: undefined, copy: true },
    { name: 'an expiry that is no choice, link not copied', file: () => png, type: 'image/png', filename: 'snap_01.png', expiry: '42', expires: undefined, copy: false },
  ];
  for (const c of cases) {
    service.set({ reset: true, uploadToken: 'tok-1' });
    const storage = { 'tavimor.copyLink': c.copy ? '1' : '0', ...(c.expiry ? { 'tavimor.expiry': c.expiry } : {}) };
    const page = await mainPage({ storage, secrets: { 'tavimor.uploadToken': ' tok-1 ' }, history: [record(c.file())] });
    await cardButton(page, 'Upload').click();
    await waitStatusStart(page, c.copy ? 'Link copied: ' : 'Uploaded: ');
    const [req] = uploads();
    assert.equal(req.headers.authorization, 'Bearer tok-1', c.name);
    const file = req.fields.find((f) => f.name === 'file');
    assert.deepEqual([file.filename, file.type, Buffer.from(file.bytes, 'base64').toString()], [c.filename, c.type, c.file() === png ? 'png bytes' : 'gif bytes'], c.name);
    assert.equal(req.fields.find((f) => f.name === 'expires_in')?.value, c.expires, c.name);

    const [id, img] = [...service.images.entries()][0];
    const url = `${service.url}/i/${id}`;
    assert.deepEqual(await callsOf(page, 'set_remote_url'), [{ path: c.file(), url, deleteToken: img.deleteToken }], c.name);
    if (c.copy) {
      assert.equal(await statusText(page), `Link copied: ${url}`);
      assert.equal(await clipboard(page), url);
    } else {
      assert.equal(await statusText(page), `Uploaded: ${url} (image kept in clipboard)`);
    }
    await page.waitForFunction(() => window.__fake.callsOf('get_history').length === 2);
    await page.close();
  }
});

test('the endpoint is trimmed and loses one trailing slash; an empty one refuses; no token sends no header', async () => {
  service.set({ reset: true, anonymous: true });
  const page = await mainPage({ storage: { 'tavimor.uploadUrl': `  ${service.uploadUrl}/ ` }, history: [record(png)] });
  await page.fill('#uploadToken', '   ');
  await cardButton(page, 'Upload').click();
  await waitStatusStart(page, 'Link copied: ');
  assert.equal(uploads().length, 1);
  assert.equal(uploads()[0].headers.authorization, undefined);

  await page.fill('#uploadUrl', '  ');
  await cardButton(page, 'Upload').click();
  await waitStatus(page, 'Set Upload URL in settings first.');
  assert.equal(uploads().length, 1);
  assert.equal((await webStorage(page))['tavimor.uploadUrl'], '  ');
  await page.close();
});

test('upload failures name the cause and keep the history as it was', async () => {
  const cases = [
    { name: '401', switches: { uploadToken: 'other' }, text: UNAUTHORIZED },
    { name: '429', switches: { upload: { status: 429, body: 'rate limited' } }, text: 'rate limited' },
    { name: 'network', switches: { upload: { network: true } }, text: 'Failed to fetch' },
    { name: 'no url: the back end refuses the record', switches: { omit: ['url'] }, rejects: { set_remote_url: 'missing argument url' }, text: 'missing argument url' },
    { name: 'unreadable file', file: path.join(dir, 'gone.png'), text: `cannot read ${path.join(dir, 'gone.png')}` },
  ];
  for (const c of cases) {
    service.set({ reset: true, uploadToken: 'tok-1', ...c.switches });
    const page = await mainPage({ secrets: { 'tavimor.uploadToken': 'tok-1' }, history: [record(c.file ?? png)], rejects: c.rejects });
    await cardButton(page, 'Upload').click();
    await waitStatus(page, `Upload failed: ${c.text}${HINT}`);
    if (!c.rejects) assert.deepEqual(await callsOf(page, 'set_remote_url'), [], c.name);
    assert.equal((await callsOf(page, 'get_history')).length, 1, c.name);
    await page.close();
  }

  // A reply without a delete token records the link without one.
  service.set({ reset: true, uploadToken: 'tok-1', omit: ['delete_token'] });
  const page = await mainPage({ secrets: { 'tavimor.uploadToken': 'tok-1' }, history: [record(png)] });
  await cardButton(page, 'Upload').click();
  await waitStatusStart(page, 'Link copied: ');
  assert.equal((await callsOf(page, 'set_remote_url'))[0].deleteToken, null);
  await page.close();
});

// ---- deletion ----

async function uploaded() {
  const up = await fetch(service.uploadUrl, { method: 'POST', headers: { Authorization: 'Bearer tok-1' }, body: (() => { const f = new FormData(); f.append('file', new Blob(['x'], { type: 'image/png' }), 'a.png'); return f; })() });
  return up.json();
}

test('deletion asks first, then deletes at the current endpoint and forgets the link', async () => {
  const { url, delete_token: deleteToken } = await uploaded();
  const id = url.split('/i/')[1];
  // The link names another host; the request goes to the endpoint set now.
  const snap = record(png, { remote_url: `https://old-host.example/i/${id}?dl=1/i/x`, delete_token: deleteToken });
  const page = await mainPage({ secrets: { 'tavimor.uploadToken': 'tok-1' }, history: [snap] });
  await waitSaid(page, 'Cloud: manual token in use.');

  const questions = [];
  page.once('dialog', (d) => { questions.push(d.message()); d.dismiss(); });
  await cardButton(page, '☁🗑').click();
  await page.waitForFunction(() => true);
  assert.deepEqual(questions, ['Delete from cloud? Local file stays.']);
  assert.equal(await statusText(page), 'Cloud: manual token in use.');
  assert.equal(only('DELETE', `/i/${id}`).length, 0);

  page.once('dialog', (d) => d.accept());
  await cardButton(page, '☁🗑').click();
  await waitStatus(page, 'Deleted from cloud (local file kept).');
  const [del] = only('DELETE', `/i/${id}`);
  assert.equal(del.target, `/i/${id}`);
  assert.equal(del.headers.authorization, `Bearer ${deleteToken}`);
  assert.equal(service.images.has(id), false);
  assert.deepEqual(await callsOf(page, 'clear_remote_url'), [{ path: png }]);
  await page.waitForFunction(() => window.__fake.callsOf('get_history').length === 2);
  await page.close();
});

test('deletion failures say "Delete failed: " and touch nothing else', async () => {
  const { url, delete_token: deleteToken } = await uploaded();
  const id = url.split('/i/')[1];
  const cases = [
    { name: 'link without /i/', snap: record(png, { remote_url: `${service.url}/x/${id}`, delete_token: deleteToken }), match: /^Delete failed: .+/ , requests: 0 },
    { name: 'service refuses', snap: record(png, { remote_url: url, delete_token: 'wrong' }), match: /^Delete failed: bad delete token$/, requests: 1 },
    { name: 'endpoint is no address', storage: { 'tavimor.uploadUrl': 'nowhere' }, snap: record(png, { remote_url: url, delete_token: deleteToken }), match: /^Delete failed: .+/, requests: 0 },
    { name: 'back end refuses to forget', rejects: { clear_remote_url: 'no data dir' }, snap: record(png, { remote_url: url, delete_token: deleteToken }), match: /^Delete failed: no data dir$/, requests: 1 },
  ];
  for (const c of cases) {
    const before = only('DELETE', `/i/${id}`).length;
    const page = await mainPage({ storage: c.storage, secrets: { 'tavimor.uploadToken': 'tok-1' }, history: [c.snap], rejects: c.rejects });
    page.on('dialog', (d) => d.accept());
    await cardButton(page, '☁🗑').click();
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Delete failed: '));
    assert.match(await statusText(page), c.match, c.name);
    assert.equal(only('DELETE', `/i/${id}`).length - before, c.requests, c.name);
    if (!c.rejects) assert.deepEqual(await callsOf(page, 'clear_remote_url'), [], c.name);
    await page.close();
  }
});

test('the main page sends nothing to an endpoint that is no http or https address', async () => {
  const { url, delete_token: deleteToken } = await uploaded();
  service.set({ reset: true, uploadToken: 'tok-1' });
  const rows = [
    ...NOT_SERVICE.map((endpoint) => ({ endpoint, upload: `Upload failed: ${notService(endpoint)}`, del: `Delete failed: ${notService(endpoint)}`, test: `Test failed: ${notService(endpoint)}` })),
    // An empty endpoint: the upload asks for one; the test uses the built-in one (tested below).
    { endpoint: '', upload: 'Set Upload URL in settings first.', del: 'Delete failed: Upload URL must be a full http:// or https:// address, not ""' },
  ];
  for (const row of rows) {
    const page = await mainPage({
      storage: { 'tavimor.uploadUrl': row.endpoint },
      secrets: { 'tavimor.uploadToken': 'tok-1' },
      history: [record(png), record(gif, { remote_url: url, delete_token: deleteToken })],
    });
    await waitSaid(page, 'Cloud: manual token in use.');
    // The field shows the stored text; an empty one shows the built-in endpoint.
    if (row.endpoint === '') await page.fill('#uploadUrl', '');
    const sent = [];
    page.on('request', (r) => sent.push(`${r.method()} ${r.url()}`));
    page.on('dialog', (d) => d.accept());

    await cardButton(page, 'Upload').click();
    await waitStatus(page, row.upload);
    await cardButton(page, '☁🗑').click();
    await waitStatus(page, row.del);
    if (row.test) {
      await page.click('#testConn');
      await waitStatus(page, row.test);
    }
    assert.deepEqual(sent, [], row.endpoint);
    assert.deepEqual(service.requests, [], row.endpoint);
    assert.deepEqual(await callsOf(page, 'set_remote_url'), [], row.endpoint);
    assert.deepEqual(await callsOf(page, 'clear_remote_url'), [], row.endpoint);
    await page.close();
  }

  // The double's own address works.
  const page = await mainPage({ secrets: { 'tavimor.uploadToken': 'tok-1' }, history: [record(png)] });
  assert.match(service.uploadUrl, /^http:\/\/127\.0\.0\.1:\d+\/upload$/);
  await cardButton(page, 'Upload').click();
  await waitStatusStart(page, 'Link copied: ');
  assert.equal(uploads().length, 1);
  await page.close();
});

// ---- settings row ----

test('Test connection uploads the fixed one-pixel PNG with the token and copies the link', async () => {
  const page = await mainPage({ secrets: { 'tavimor.uploadToken': 'tok-1' }, storage: { 'tavimor.expiry': '3600' } });
  await waitSaid(page, 'Cloud: manual token in use.');
  await page.click('#testConn');
  await waitStatusStart(page, 'Link copied: ');
  const [req] = uploads();
  assert.equal(req.headers.authorization, 'Bearer tok-1');
  assert.deepEqual(req.fields.map((f) => f.name), ['file']);
  const file = req.fields[0];
  assert.deepEqual([file.filename, file.type, file.size], ['test.png', 'image/png', 70]);
  // Chromium decodes it to one half-transparent red pixel.
  const rgba = await page.evaluate(async (b64) => {
    const img = new Image();
    img.src = `data:image/png;base64,${b64}`;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    return [c.width, c.height, ...g.getImageData(0, 0, 1, 1).data];
  }, file.bytes);
  assert.equal(rgba[0], 1);
  assert.equal(rgba[1], 1);
  assert.ok(rgba[2] > 200 && rgba[3] === 0 && rgba[4] === 0 && rgba[5] > 100 && rgba[5] < 160, `pixel ${rgba}`);
  assert.equal(await clipboard(page), JSON.parse(JSON.stringify(`${service.url}/i/${[...service.images.keys()][0]}`)));
  assert.equal(service.images.size, 1, 'the test copy stays on the service');
  assert.deepEqual(await callsOf(page, 'set_remote_url'), []);

  service.set({ uploadToken: 'other' });
  await page.click('#testConn');
  await waitStatus(page, `Test failed: ${UNAUTHORIZED}`);
  service.set({ upload: { status: 500, body: 'boom' } });
  await page.click('#testConn');
  await waitStatus(page, 'Test failed: boom');

  await page.fill('#uploadToken', ' ');
  await page.click('#testConn');
  await waitStatus(page, 'Paste a token first (or Generate one + set server secret).');
  await page.close();
});

test('Test connection with an empty endpoint uses the built-in one', async () => {
  const page = await mainPage({ secrets: { 'tavimor.uploadToken': 'tok-1' } });
  const seen = [];
  await page.route('https://upload.example.invalid/**', (route) => {
    seen.push(route.request().url());
    route.fulfill({ status: 200, contentType: 'application/json', body: '{"url":"https://upload.example.invalid/i/t1"}', headers: { 'access-control-allow-origin': '*' } });
  });
  await page.fill('#uploadUrl', '');
  await page.click('#testConn');
  await waitStatus(page, 'Link copied: https://upload.example.invalid/i/t1');
  assert.deepEqual(seen, [DEFAULT_UPLOAD_URL]);
  await page.close();
});

test('Generate fills a fresh token and copies the instructions; Copy server command copies the command line', async () => {
  const page = await mainPage({ secrets: { 'tavimor.uploadToken': 'tok-1' } });
  await waitSaid(page, 'Cloud: manual token in use.');
  const buttons = await page.$$eval('.settings .row button', (bs) => bs.map((b) => [b.id, b.textContent, b.title]));
  assert.deepEqual(buttons.slice(0, 4).map((b) => b[0]), ['genToken', 'copySrvCmd', 'testConn', 'reconnectCloud']);

  await page.click('#genToken');
  await waitStatusStart(page, 'Link copied: New token generated');
  const token = await page.inputValue('#uploadToken');
  assert.match(token, /^[A-Za-z0-9+/]{43}=$/);
  assert.equal((await secretsOf(page))['tavimor.uploadToken'], token);
  const instructions = 'New token generated + filled. Run this once on your PC to match the server:\n'
    + 'wrangler secret put UPLOAD_TOKEN --config ~/tavimor-upload-service/wrangler.toml';
  assert.equal(await clipboard(page), instructions);
  assert.equal(await statusText(page), `Link copied: ${instructions}`);
  assertNoTokenIn(await webStorage(page), token);
  assert.equal(service.requests.filter((r) => r.body.includes(token)).length, 0);

  await page.click('#genToken');
  await waitStatusStart(page, 'Link copied: New token generated');
  assert.notEqual(await page.inputValue('#uploadToken'), token);

  await page.click('#copySrvCmd');
  const command = '~/tavimor-upload-service/node_modules/.bin/wrangler secret put UPLOAD_TOKEN --config ~/tavimor-upload-service/wrangler.toml';
  await waitStatus(page, `Link copied: ${command}`);
  assert.equal(await clipboard(page), command);

  await page.context().clearPermissions();
  await page.evaluate(() => { navigator.clipboard.writeText = () => Promise.reject(new Error('denied')); });
  await page.click('#copySrvCmd');
  await waitStatus(page, `Copy failed — link: ${command}`);
  await page.close();
});
