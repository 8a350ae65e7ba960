import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, openPage, calls, callsOf, fixture } from './harness.mjs';

let server;
let browser;
let png;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  png = await fixture('desktop_1920x1080.png');
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// Opens the main page and waits until its start sequence has reached the history.
// A stored upload token keeps device registration (upload.test.mjs) off the network.
async function mainPage(options = {}) {
  const page = await openPage(browser, server, 'index.html', { secrets: { 'tavimor.uploadToken': 'test-token' }, ...options });
  await page.waitForFunction(() => window.__fake.calls.some((c) => c.cmd === 'get_history'));
  return page;
}
const status = (page) => page.textContent('#status');
const waitStatus = (page, text) => page.waitForFunction((t) => document.getElementById('status').textContent === t, text)
  .catch(async () => assert.fail(`status is ${JSON.stringify(await status(page))}, wanted ${JSON.stringify(text)}`));
const storage = (page) => page.evaluate(() => Object.fromEntries(Object.entries(localStorage)));
const setup = (fn) => ({ setup: fn });

function controls(page) {
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const sel = (id) => ({ value: $(id).value, text: $(id).selectedOptions[0]?.textContent ?? null });
    return {
      uploadUrl: $('uploadUrl').value,
      uploadUrlPlaceholder: $('uploadUrl').placeholder,
      expiry: sel('expiry'),
      hotkey: sel('hotkeyPreset'),
      saveDir: $('saveDir').value,
      saveDirPlaceholder: $('saveDir').placeholder,
      autoUpload: $('autoUpload').checked,
      copyLink: $('copyLink').checked,
      autoStart: $('autoStart').checked,
    };
  });
}

test('first start: defaults shown, nothing stored, the back end told in order', async () => {
  const page = await mainPage();
  await page.waitForFunction(() => document.getElementById('saveDir').placeholder !== '(default: Pictures/Tavimor)');
  const c = await controls(page);
  assert.match(c.uploadUrl, /^https:\/\/[^/]+\/upload$/);
  assert.equal(c.uploadUrlPlaceholder, c.uploadUrl);
  assert.deepEqual(c.expiry, { value: '86400', text: '24 hours (default)' });
  assert.deepEqual(c.hotkey, { value: 'ctrl-shift-s', text: 'Ctrl + Shift + S (default)' });
  assert.equal(c.saveDir, '');
  assert.equal(c.saveDirPlaceholder, '(default: /home/user/Pictures/Tavimor)');
  assert.deepEqual([c.autoUpload, c.copyLink, c.autoStart], [false, true, false]);
  assert.equal((await page.textContent('label:has(#autoStart)')).trim(), 'Start at login (desktop autostart)');
  assert.equal(await page.textContent('.settings > p.hint:last-child'),
    'Saved locally to Pictures/Tavimor/YYYY-MM — never auto-deleted. Only cloud links expire (24h default).');
  assert.deepEqual(await storage(page), {}, 'reading the defaults writes nothing');

  assert.deepEqual(await calls(page), [
    { cmd: 'get_snaps_dir', args: {} },
    { cmd: 'is_autostart', args: {} },
    { cmd: 'set_hotkey_preset', args: { preset: 'ctrl-shift-s' } },
    { cmd: 'get_history', args: { limit: 3 } },
  ]);
  assert.deepEqual(await page.evaluate(() => ['tavimor:new-snap', 'tavimor:edited'].map((e) => window.__fake.listening(e))), [1, 1],
    'notices are listened for before the history loads');
  await waitStatus(page, 'No snaps yet — press Ctrl+Shift+S anywhere.');
  assert.equal(await page.title(), 'Tavimor');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('stored settings are shown and the stored hotkey is sent', async () => {
  const cases = [
    {
      stored: { 'tavimor.uploadUrl': 'https://img.example.org/up', 'tavimor.saveDir': '/data/shots', 'tavimor.autoUpload': '1', 'tavimor.copyLink': '0', 'tavimor.expiry': '3600', 'tavimor.hotkey': 'alt-shift-s' },
      want: { uploadUrl: 'https://img.example.org/up', saveDir: '/data/shots', saveDirPlaceholder: '(default: Pictures/Tavimor)', autoUpload: true, copyLink: false, expiry: { value: '3600', text: '1 hour' }, hotkey: { value: 'alt-shift-s', text: 'Alt + Shift + S' } },
      sent: 'alt-shift-s',
    },
    {
      // An empty endpoint shows the built-in one; names that are no option leave the choices empty.
      stored: { 'tavimor.uploadUrl': '', 'tavimor.saveDir': '', 'tavimor.expiry': '120', 'tavimor.hotkey': 'ctrl-f13' },
      want: { uploadUrl: 'DEFAULT', saveDir: '', saveDirPlaceholder: '(default: /home/user/Pictures/Tavimor)', autoUpload: false, copyLink: true, expiry: { value: '', text: null }, hotkey: { value: '', text: null } },
      sent: '',
    },
  ];
  for (const { stored, want, sent } of cases) {
    const page = await mainPage({ storage: stored });
    await page.waitForFunction(() => window.__fake.calls.length >= 4);
    const c = await controls(page);
    if (want.uploadUrl === 'DEFAULT') want.uploadUrl = c.uploadUrlPlaceholder;
    for (const [k, v] of Object.entries(want)) assert.deepEqual(c[k], v, `${k} from ${JSON.stringify(stored)}`);
    assert.deepEqual(await callsOf(page, 'set_hotkey_preset'), [{ preset: sent }]);
    assert.deepEqual(await storage(page), stored, 'start changes no stored value');
    await page.close();
  }
});

test('edits are stored under their keys with their rules', async () => {
  const page = await mainPage();
  await page.fill('#uploadUrl', ' https://h.example/upload ');
  await page.fill('#saveDir', '  /home/me/My Shots  ');
  await page.check('#autoUpload');
  await page.uncheck('#copyLink');
  await page.selectOption('#expiry', '0');
  assert.deepEqual(await storage(page), {
    'tavimor.uploadUrl': ' https://h.example/upload ',
    'tavimor.saveDir': '/home/me/My Shots',
    'tavimor.autoUpload': '1',
    'tavimor.copyLink': '0',
    'tavimor.expiry': '0',
  });
  await page.fill('#uploadUrl', '');
  assert.equal((await storage(page))['tavimor.uploadUrl'], '', 'emptying the endpoint stores the empty text');

  // The next start shows the built-in endpoint again and keeps the rest.
  await page.reload();
  await page.waitForFunction(() => window.__fake.calls.some((c) => c.cmd === 'get_history'));
  const c = await controls(page);
  assert.equal(c.uploadUrl, c.uploadUrlPlaceholder);
  assert.deepEqual([c.saveDir, c.autoUpload, c.copyLink, c.expiry.value], ['/home/me/My Shots', true, false, '0']);
  await page.close();
});

test('save folder: picker, typed field and opening the folder', async () => {
  const page = await mainPage();
  await page.evaluate(() => { window.__fake.dialogAnswer = { value: '/home/me/ Picked ' }; });
  await page.click('#changeDir');
  await waitStatus(page, 'Save folder: /home/me/ Picked ');
  assert.deepEqual(await page.evaluate(() => window.__fake.dialogs), [{ directory: true, multiple: false, title: 'Tavimor save folder' }]);
  assert.equal(await page.inputValue('#saveDir'), '/home/me/ Picked ');
  assert.equal((await storage(page))['tavimor.saveDir'], '/home/me/ Picked ', 'a picked folder is stored as picked');

  await page.evaluate(() => { window.__fake.dialogAnswer = { value: null }; });
  await page.click('#changeDir');
  await page.waitForFunction(() => window.__fake.dialogs.length === 2);
  assert.equal(await status(page), 'Save folder: /home/me/ Picked ', 'cancelling changes nothing');
  assert.equal(await page.inputValue('#saveDir'), '/home/me/ Picked ');

  await page.evaluate(() => { window.__fake.dialogAnswer = { error: 'no portal' }; });
  await page.click('#changeDir');
  await waitStatus(page, 'Folder picker failed: no portal');

  await page.click('#openDir');
  await page.fill('#saveDir', '   ');
  await page.click('#openDir');
  await page.evaluate(() => window.__fake.reject('open_snaps_dir', 'Permission denied (os error 13)'));
  await page.click('#openDir');
  await waitStatus(page, 'Open folder failed: Permission denied (os error 13)');
  assert.deepEqual(await callsOf(page, 'open_snaps_dir'), [{ dir: '/home/me/ Picked' }, { dir: null }, { dir: null }]);
  await page.close();
});

test('launch at login follows the system and turns back when switching fails', async () => {
  const page = await mainPage(setup(() => window.__fake.reply('is_autostart', true)));
  await page.waitForFunction(() => document.getElementById('autoStart').checked);

  await page.evaluate(() => window.__fake.reject('set_autostart', 'The system cannot find the file specified. (os error 2)'));
  await page.click('#autoStart');
  await waitStatus(page, 'Auto-start failed: The system cannot find the file specified. (os error 2)');
  assert.equal(await page.isChecked('#autoStart'), true, 'the switch turns back on');

  await page.evaluate(() => window.__fake.reply('set_autostart', null));
  await page.click('#autoStart');
  await waitStatus(page, 'Auto-start OFF.');
  await page.click('#autoStart');
  await waitStatus(page, 'Auto-start ON — see your desktop\'s startup applications.');
  assert.deepEqual(await callsOf(page, 'set_autostart'), [{ enable: false }, { enable: false }, { enable: true }]);
  assert.deepEqual(await storage(page), {}, 'launch at login is not a page setting');
  await page.close();

  const quiet = await mainPage(setup(() => window.__fake.reject('is_autostart', 'no desktop')));
  await waitStatus(quiet, 'No snaps yet — press Ctrl+Shift+S anywhere.');
  assert.equal(await quiet.isChecked('#autoStart'), false);
  await quiet.close();
});

test('hotkey: failure at start, a change stored only when it succeeds', async () => {
  const page = await mainPage(setup(() => {
    window.__fake.hold('set_hotkey_preset');
    window.__fake.reply('get_history', [{ path: '/x.png', created_at: '2026-01-01T00:00:00+00:00', width: 1, height: 1, remote_url: null, delete_token: null, clipboard: true }]);
  }));
  // Refused after the upload client's start text, so that the hotkey's text is the last one.
  await page.evaluate(() => {
    window.__fake.release('set_hotkey_preset', { error: 'hotkey already in use' });
    window.__fake.reject('set_hotkey_preset', 'hotkey already in use');
  });
  await waitStatus(page, 'Hotkey: hotkey already in use');

  await page.selectOption('#hotkeyPreset', 'printscreen');
  await waitStatus(page, 'Hotkey failed: hotkey already in use');
  assert.equal(await page.inputValue('#hotkeyPreset'), 'printscreen', 'the choice keeps the new option');
  assert.deepEqual(await storage(page), {}, 'the stored preset stays the former one');

  await page.evaluate(() => window.__fake.reply('set_hotkey_preset', null));
  await page.selectOption('#hotkeyPreset', 'alt-shift-s');
  await waitStatus(page, 'Hotkey set: Alt + Shift + S');
  assert.deepEqual(await storage(page), { 'tavimor.hotkey': 'alt-shift-s' });
  assert.deepEqual((await callsOf(page, 'set_hotkey_preset')).map((a) => a.preset), ['ctrl-shift-s', 'printscreen', 'alt-shift-s']);
  await page.close();
});

test('snap and GIF buttons report rejections as they come', async () => {
  const page = await mainPage();
  await page.click('#gifBtn');
  await waitStatus(page, 'GIF: drag a region — recording 3s after mouse-up.');
  await page.evaluate(() => {
    window.__fake.reject('start_selection', 'capture failed: no display');
    window.__fake.reject('start_gif_selection', 'event not sent');
  });
  await page.click('#snapBtn');
  await waitStatus(page, 'capture failed: no display');
  await page.click('#gifBtn');
  await waitStatus(page, 'event not sent');
  assert.deepEqual((await calls(page)).filter((c) => c.cmd.startsWith('start_')), [
    { cmd: 'start_gif_selection', args: {} }, { cmd: 'start_selection', args: {} }, { cmd: 'start_gif_selection', args: {} },
  ]);
  await page.close();
});

test('failures are turned into text the same way everywhere', async () => {
  const page = await mainPage();
  const cases = [
    ['plain text', () => 'disk full', 'disk full'],
    ['an error', () => new Error('boom'), 'boom'],
    ['an error without message', () => ({ message: '', code: 7 }), '{"message":"","code":7}'],
    ['an object', () => ({ code: 5 }), '{"code":5}'],
    ['nothing', () => undefined, 'unknown error'],
    ['null', () => null, 'unknown error'],
    ['cyclic', () => { const o = {}; o.self = o; return o; }, '[object Object]'],
  ];
  for (const [name, make, text] of cases) {
    await page.evaluate((src) => window.__fake.reject('open_snaps_dir', (0, eval)(`(${src})`)()), make.toString());
    await page.click('#openDir');
    await waitStatus(page, `Open folder failed: ${text}`).catch((e) => assert.fail(`${name}: ${e.message}`));
  }
  await page.close();
});

const snap = (over) => ({ path: '/snaps/a.png', created_at: '2026-12-14T21:05:13.123456700+00:00', width: 1280, height: 720, remote_url: null, delete_token: null, clipboard: true, ...over });

function cards(page) {
  return page.$$eval('#grid .card', (els) => els.map((el) => ({
    img: el.querySelector('img') && { src: decodeURIComponent(new URL(el.querySelector('img').src).pathname), title: el.querySelector('img').title, loading: el.querySelector('img').loading },
    meta: [...el.querySelectorAll('.meta')].map((m) => m.textContent),
    actions: [...el.querySelectorAll('.actions > *')].map((a) => (a.tagName === 'A'
      ? { link: a.textContent, href: a.getAttribute('href'), target: a.target }
      : (a.title ? { button: a.textContent, title: a.title } : { button: a.textContent }))),
  })));
}

test('history cards: thumbnail or blocked preview, meta line, actions by link', async () => {
  const history = [
    snap({ path: png }),
    snap({ path: '/gone/b.png', width: 3, height: 2, created_at: '2026-03-01T08:00:00+01:00', remote_url: 'https://i.example/i/abc' }),
    snap({ path: '/gone/c.gif', width: 480, height: 270, created_at: '2026-03-01T08:00:00.120-05:00', remote_url: 'https://i.example/i/def', delete_token: 'tok' }),
  ];
  const page = await mainPage({ ...setup((h) => window.__fake.reply('get_history', h)), arg: history });
  await page.waitForFunction(() => document.querySelectorAll('#grid .meta').length === 5);
  const open = { button: 'Open' };
  const edit = { button: '✏️', title: 'Annotate (arrow / box / blur / pen)' };
  const upload = { button: 'Upload' };
  const copy = { button: 'Copy link' };
  const del = { button: '☁🗑', title: 'Delete from cloud (keeps local file)' };
  assert.deepEqual(await cards(page), [
    { img: { src: `/snap/${png}`, title: 'Click to open full size', loading: 'lazy' }, meta: ['1280×720 · 14/12/2026, 21:05:13'], actions: [upload, open, edit] },
    { img: null, meta: ['Preview blocked: /gone/b.png', '3×2 · 01/03/2026, 07:00:00'], actions: [copy, open, edit, { link: '↗', href: 'https://i.example/i/abc', target: '_blank' }] },
    { img: null, meta: ['Preview blocked: /gone/c.gif', '480×270 · 01/03/2026, 13:00:00'], actions: [copy, open, edit, { link: '↗', href: 'https://i.example/i/def', target: '_blank' }, del] },
  ]);
  assert.equal(await status(page), 'Cloud: manual token in use.', 'a history with snaps adds no text');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('at the window\'s default size the status line stays in view and each action row keeps to one line', async () => {
  const history = [1, 2, 3].map((i) => snap({ path: png, remote_url: `https://i.example/i/${i}`, delete_token: 'tok' }));
  const page = await mainPage({ viewport: { width: 880, height: 620 }, ...setup((h) => window.__fake.reply('get_history', h)), arg: history });
  await page.waitForFunction(() => document.querySelectorAll('#grid .actions').length === 3);
  await page.selectOption('#hotkeyPreset', 'alt-shift-s');
  await waitStatus(page, 'Hotkey set: Alt + Shift + S');
  for (const scroll of ['top', 'end']) {
    if (scroll === 'end') await page.evaluate(() => scrollTo(0, document.documentElement.scrollHeight));
    const r = await page.evaluate(() => { const b = document.getElementById('status').getBoundingClientRect(); return { top: b.top, bottom: b.bottom }; });
    assert.ok(r.top >= 0 && r.bottom <= 620, `status at ${r.top}..${r.bottom}, scrolled to the ${scroll}`);
  }
  const rows = await page.evaluate(() => [...document.querySelectorAll('#grid .actions')].map((row) => {
    const boxes = [...row.children].map((c) => c.getBoundingClientRect());
    return {
      centres: new Set(boxes.map((b) => Math.round(b.top + b.height / 2))).size,
      tallest: Math.max(...[...row.querySelectorAll('button')].map((b) => b.getBoundingClientRect().height)),
      fits: row.scrollWidth <= row.clientWidth,
    };
  }));
  // One line: the items share their middle, a button is one text line high.
  for (const row of rows) assert.ok(row.centres === 1 && row.tallest < 32 && row.fits, JSON.stringify(row));
  await page.close();
});

test('a link that is no web address gives the card no target', async () => {
  const page = await mainPage({ ...setup((h) => window.__fake.reply('get_history', h)), arg: [snap({ remote_url: 'javascript:alert(1)' })] });
  await page.waitForSelector('#grid .card');
  const [card] = await cards(page);
  assert.deepEqual(card.actions.at(-1), { link: '↗', href: null, target: '_blank' });
  await page.close();
});

test('card actions open the file and the editor and report failures', async () => {
  const page = await mainPage({ ...setup((h) => window.__fake.reply('get_history', h)), arg: [snap({ path: png })] });
  await page.waitForSelector('#grid .card img');
  await page.click('#grid .card img');
  await page.click('#grid .card >> text=Open');
  await page.click('#grid .card >> text=✏️');
  await page.waitForFunction(() => window.__fake.opened.length === 2 && window.__fake.callsOf('open_editor').length === 1);
  assert.deepEqual(await page.evaluate(() => window.__fake.opened), [{ path: png }, { path: png }]);
  assert.deepEqual(await callsOf(page, 'open_editor'), [{ path: png }]);

  await page.evaluate(() => {
    window.__fake.openAnswer = { error: 'no application for image/png' };
    window.__fake.reject('open_editor', 'file no longer exists');
  });
  await page.click('#grid .card img');
  await waitStatus(page, 'Open failed: no application for image/png');
  await page.click('#grid .card >> text=✏️');
  await waitStatus(page, 'Editor failed: file no longer exists');
  await page.close();
});

test('a failed history load keeps the former cards', async () => {
  const page = await mainPage({ ...setup((h) => window.__fake.reply('get_history', h)), arg: [snap({ path: png })] });
  await page.waitForSelector('#grid .card');
  await page.evaluate(() => window.__fake.reject('get_history', 'database is locked'));
  await page.evaluate(() => window.__fake.emit('tavimor:edited', { path: '/x' }));
  await waitStatus(page, 'History error: database is locked');
  assert.equal(await page.locator('#grid .card').count(), 1);
  await page.close();
});

test('notices of new and edited snaps report and reload the history', async () => {
  const page = await mainPage();
  const cases = [
    [{ clipboard: false }, 'Saved 1280×720 to /snaps/a.png (clipboard copy failed — file is safe).'],
    [{ clipboard: true }, 'Saved 1280×720 — image in clipboard. File: /snaps/a.png'],
    [{ clipboard: undefined }, 'Saved 1280×720 — image in clipboard. File: /snaps/a.png'],
    [{ path: '/snaps/b.gif', width: 480, height: 270 }, 'Saved 480×270 — image in clipboard. File: /snaps/b.gif'],
  ];
  for (const [over, text] of cases) {
    const record = snap(over);
    await page.evaluate(([r, h]) => {
      window.__fake.reply('get_history', h);
      window.__fake.emit('tavimor:new-snap', r);
    }, [record, [record]]);
    await waitStatus(page, text);
    await page.waitForFunction((p) => document.querySelector('#grid .card .meta')?.textContent.includes('Preview blocked') && document.querySelector('#grid .card .meta').textContent.endsWith(p), record.path);
  }
  await page.evaluate(() => window.__fake.emit('tavimor:edited', { path: '/snaps/a.png' }));
  await waitStatus(page, 'Edit saved.');
  assert.equal((await callsOf(page, 'get_history')).length, 1 + cases.length + 1);
  await page.close();
});
