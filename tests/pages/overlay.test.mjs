import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, openPage, callsOf, fixture, pngDataUrl } from './harness.mjs';

const TIP_SNAP = 'Drag to snap · Esc cancels · magnifier follows cursor';
const TIP_GIF = 'Drag region for a 3s GIF · Esc cancels';
const TIP_BG = 'rgba(0, 0, 0, 0.75)';
const GIF_BG = 'rgba(160, 30, 30, 0.85)';
const FAIL_BG = 'rgba(160, 30, 30, 0.9)';
const VIEW = { width: 1920, height: 1080 };
// 1 x 1 PNG: the still's pixels do not matter where only its width does.
const DOT = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';

let server;
let browser;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

async function selector(options = {}) {
  const page = await openPage(browser, server, 'overlay.html', { viewport: VIEW, fullscreen: true, ...options });
  await page.waitForFunction(() => window.__fake.listening('tavimor:frozen') === 1);
  return page;
}
const emit = (page, event, payload) => page.evaluate(([e, p]) => window.__fake.emit(e, p), [event, payload]);
const still = (width) => ({ data_url: DOT, width, height: Math.round((width * 9) / 16) });

async function drag(page, from, to) {
  await page.mouse.move(from[0], from[1]);
  await page.mouse.down();
  await page.mouse.move(to[0], to[1], { steps: 3 });
}

async function finished(page) {
  await page.waitForFunction(() => window.__fake.calls.some((c) => c.cmd === 'finish_selection' || c.cmd === 'finish_gif'));
  return page.evaluate(() => window.__fake.calls.filter((c) => c.cmd.startsWith('finish_')));
}

function box(page, id) {
  return page.evaluate((i) => {
    const el = document.getElementById(i);
    const s = getComputedStyle(el);
    const r = el.getBoundingClientRect();
    return { shown: s.display !== 'none' && s.visibility !== 'hidden', left: r.left, top: r.top, width: r.width, height: r.height, text: el.textContent, background: s.backgroundColor };
  }, id);
}

// Whether each image's source is a still (an object URL or a PNG data URL).
const STILL_SOURCE = /^(blob:|data:image\/png)/;
const stillSources = (page) => page.evaluate((re) => {
  const still = new RegExp(re);
  return ['frozen', 'magimg'].map((id) => still.test(document.getElementById(id).getAttribute('src') ?? ''));
}, STILL_SOURCE.source);

// The still appears once it has decoded.
const stillShown = (page) => page.waitForFunction(() => getComputedStyle(document.getElementById('frozen')).display !== 'none');

// Records how the still was shown at the moment of each command.
const watchStillAtInvoke = (page) => page.evaluate(() => {
  window.__seen = [];
  // What the page shows once the turn that invoked is over, before anything
  // else runs or is drawn.
  window.__fake.onInvoke = (cmd) =>
    queueMicrotask(() => window.__seen.push([cmd, getComputedStyle(document.getElementById('frozen')).display]));
});
const stillAtInvoke = (page) => page.evaluate(() => window.__seen);

test('each event sets the finishing command, the scale and the tip; a release returns to snap mode', async () => {
  const cases = [
    // A 2880 px still on a 1920 px viewport: 1.5 capture pixels per page pixel.
    { event: 'tavimor:frozen', payload: still(2880), cmd: 'finish_selection', args: { x: 150, y: 150, w: 302, h: 152 }, dims: '302 × 152px', tip: TIP_SNAP, bg: TIP_BG },
    { event: 'tavimor:gif-start', payload: still(2880), cmd: 'finish_gif', args: { x: 150, y: 150, w: 302, h: 152 }, dims: '302 × 152px', tip: TIP_GIF, bg: GIF_BG },
    // Live: page pixels go out unchanged.
    { event: 'tavimor:start', payload: null, cmd: 'finish_selection', args: { x: 100, y: 100, w: 201, h: 101 }, dims: '201 × 101px', tip: TIP_SNAP, bg: TIP_BG },
    { event: 'tavimor:gif-live', payload: null, cmd: 'finish_gif', args: { x: 100, y: 100, w: 201, h: 101 }, dims: '201 × 101px', tip: TIP_GIF, bg: TIP_BG },
  ];
  for (const c of cases) {
    const page = await selector();
    // A still first, so that the live events must undo it.
    await emit(page, 'tavimor:frozen', still(3840));
    await emit(page, c.event, c.payload);
    if (c.payload !== null) await stillShown(page);
    assert.deepEqual(await page.evaluate(() => getComputedStyle(document.getElementById('frozen')).display !== 'none'), c.payload !== null, c.event);
    const tip = await box(page, 'tip');
    assert.equal(tip.text, c.tip, c.event);
    assert.equal(tip.background, c.bg, c.event);

    await drag(page, [100, 100], [301, 201]);
    assert.equal((await box(page, 'dims')).text, c.dims, c.event);
    assert.equal((await box(page, 'mag')).shown, c.payload !== null, `${c.event}: magnifier only over a still`);
    await watchStillAtInvoke(page);
    await page.mouse.up();
    const [call] = await finished(page);
    assert.deepEqual(call, { cmd: c.cmd, args: { ...c.args, saveDir: null } }, c.event);
    // The still left the page in the turn that asked the back end to hide it.
    assert.deepEqual(await stillAtInvoke(page), [[c.cmd, 'none']], c.event);
    assert.deepEqual(await stillSources(page), [false, false], `${c.event}: the still is let go`);

    // The release ends the drag and puts the page back in snap mode before the command.
    for (const id of ['rect', 'dims', 'mag']) assert.equal((await box(page, id)).shown, false, `${c.event}: ${id} hidden`);
    const after = await box(page, 'tip');
    assert.equal(after.text, TIP_SNAP);
    assert.equal(after.background, TIP_BG);
    await drag(page, [10, 10], [50, 50]);
    await page.mouse.up();
    await page.waitForFunction(() => window.__fake.calls.filter((x) => x.cmd.startsWith('finish_')).length === 2);
    assert.equal((await finished(page))[1].cmd, 'finish_selection', `${c.event}: second drag is a still snap`);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

test('a still never shows before its own picture has decoded, and Escape takes it and the magnifier away', async () => {
  const page = await selector();
  const first = await pngDataUrl(await fixture('desktop_1920x1080.png'));
  const second = await pngDataUrl(await fixture('desktop_3840x2160.png'));
  // What the page shows right after each event and a pointer move, before anything decodes.
  const emitAndLook = (payload) => page.evaluate((p) => {
    window.__fake.emit('tavimor:frozen', p);
    window.dispatchEvent(new MouseEvent('mousemove', { clientX: 410, clientY: 310, screenX: 410, screenY: 310 }));
    const img = document.getElementById('frozen');
    return { shown: getComputedStyle(img).display !== 'none', mag: getComputedStyle(document.getElementById('mag')).visibility };
  }, payload);

  assert.deepEqual(await emitAndLook({ data_url: first, width: 1920, height: 1080 }), { shown: false, mag: 'hidden' });
  await stillShown(page);
  await page.mouse.move(400, 300);
  assert.equal((await box(page, 'mag')).shown, true);

  // A second still while the first is up: the first goes at once.
  assert.deepEqual(await emitAndLook({ data_url: second, width: 3840, height: 2160 }), { shown: false, mag: 'hidden' });
  await stillShown(page);
  // Both images show the second picture, from one object URL of its bytes.
  const shown = await page.evaluate(() => {
    const [f, m] = [document.getElementById('frozen'), document.getElementById('magimg')];
    return { size: [f.naturalWidth, f.naturalHeight], url: f.currentSrc, same: m.getAttribute('src') === f.currentSrc };
  });
  assert.deepEqual(shown.size, [3840, 2160]);
  assert.equal(shown.same, true);
  assert.match(shown.url, /^blob:/);

  await page.mouse.move(420, 320);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.__fake.calls.some((c) => c.cmd === 'cancel_selection'));
  assert.deepEqual(await page.evaluate(() => [getComputedStyle(document.getElementById('frozen')).display, getComputedStyle(document.getElementById('mag')).visibility]), ['none', 'hidden']);
  assert.deepEqual(await stillSources(page), [false, false]);
  // The picture's bytes are let go of as well.
  assert.equal(await page.evaluate((url) => fetch(url).then(() => 'still there', () => 'released'), shown.url), 'released');
  assert.deepEqual(page.errors, []);
  await page.close();
});

// Decodes finish when the test says so, in the order they were asked for.
test('the magnifier decodes its copy only once the still is up, and a newer still makes an older copy moot', async () => {
  const page = await selector();
  await page.evaluate(() => {
    window.__decodes = [];
    HTMLImageElement.prototype.decode = function decode() {
      return new Promise((resolve) => window.__decodes.push({ id: this.id, resolve }));
    };
  });
  const look = () => page.evaluate((re) => {
    window.dispatchEvent(new MouseEvent('mousemove', { clientX: 400, clientY: 300, screenX: 400, screenY: 300 }));
    return {
      decoding: window.__decodes.map((d) => d.id).join(' '),
      frozen: getComputedStyle(document.getElementById('frozen')).display,
      magSource: new RegExp(re).test(document.getElementById('magimg').getAttribute('src') ?? ''),
      mag: getComputedStyle(document.getElementById('mag')).visibility,
    };
  }, STILL_SOURCE.source);
  const finishOldest = () => page.evaluate(() => window.__decodes.shift().resolve());

  await emit(page, 'tavimor:frozen', still(1920));
  assert.deepEqual(await look(), { decoding: 'frozen', frozen: 'none', magSource: false, mag: 'hidden' });
  await finishOldest();
  assert.deepEqual(await look(), { decoding: 'magimg', frozen: 'block', magSource: true, mag: 'hidden' });

  // A second still while the first one's magnifier copy decodes.
  await emit(page, 'tavimor:frozen', still(1920));
  assert.deepEqual(await look(), { decoding: 'magimg frozen', frozen: 'none', magSource: false, mag: 'hidden' });
  await finishOldest();
  assert.deepEqual(await look(), { decoding: 'frozen', frozen: 'none', magSource: false, mag: 'hidden' }, 'the old copy shows nothing');
  await finishOldest();
  await finishOldest();
  assert.deepEqual(await look(), { decoding: '', frozen: 'block', magSource: true, mag: 'visible' });
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the rectangle is the same whichever way it is dragged, and its border lies outside the region', async () => {
  for (const [from, to] of [[[100, 100], [301, 201]], [[301, 201], [100, 100]], [[301, 100], [100, 201]]]) {
    const page = await selector();
    await emit(page, 'tavimor:frozen', still(2880));
    await drag(page, from, to);
    const rect = await box(page, 'rect');
    assert.deepEqual([rect.left, rect.top, rect.width, rect.height], [98, 98, 205, 105], `${from} → ${to}`);
    const dims = await box(page, 'dims');
    assert.deepEqual([dims.left, dims.top], [100, 78]);
    await page.mouse.up();
    const [call] = await finished(page);
    assert.deepEqual(call.args, { x: 150, y: 150, w: 302, h: 152, saveDir: null }, `${from} → ${to}`);
    await page.close();
  }
});

test('the stored save folder goes with the region, an empty one as null', async () => {
  for (const [stored, sent] of [[undefined, null], ['', null], ['/home/me/Shots', '/home/me/Shots'], [' /x ', ' /x ']]) {
    const page = await selector(stored === undefined ? {} : { storage: { 'tavimor.saveDir': stored } });
    await emit(page, 'tavimor:start');
    await drag(page, [5, 5], [25, 25]);
    await page.mouse.up();
    const [call] = await finished(page);
    assert.equal(call.args.saveDir, sent, JSON.stringify(stored));
    await page.close();
  }
});

test('a click without movement is refused as too small and cancelled quietly', async () => {
  const page = await selector();
  await page.evaluate(() => window.__fake.reject('finish_selection', 'selection too small (0x0)'));
  await emit(page, 'tavimor:frozen', still(1920));
  await page.mouse.click(400, 300);
  await page.waitForFunction(() => window.__fake.calls.some((c) => c.cmd === 'cancel_selection'));
  const cmds = await page.evaluate(() => window.__fake.calls.map((c) => c.cmd));
  assert.deepEqual(cmds, ['finish_selection', 'cancel_selection']);
  assert.deepEqual((await callsOf(page, 'finish_selection'))[0], { x: 400, y: 300, w: 0, h: 0, saveDir: null });
  const tip = await box(page, 'tip');
  assert.equal(tip.text, TIP_SNAP);
  assert.equal(tip.background, TIP_BG);
  await page.close();
});

test('a failed snap shows the error, cancels 2600 ms later, and only a still event clears the tip', async () => {
  const page = await selector({ clock: true });
  await page.evaluate(() => window.__fake.reject('finish_gif', 'save failed: No space left on device (os error 28)'));
  // A failing cancel must not disturb anything.
  await page.evaluate(() => window.__fake.reject('cancel_selection', 'overlay gone'));
  await emit(page, 'tavimor:gif-live');
  await drag(page, [10, 10], [90, 60]);
  await page.mouse.up();
  await page.waitForFunction(() => document.getElementById('tip').textContent.startsWith('Snap failed'));
  let tip = await box(page, 'tip');
  assert.equal(tip.text, 'Snap failed: save failed: No space left on device (os error 28)');
  assert.equal(tip.background, FAIL_BG);

  await page.clock.runFor(2599);
  assert.deepEqual(await callsOf(page, 'cancel_selection'), []);
  await page.clock.runFor(1);
  assert.deepEqual(await callsOf(page, 'cancel_selection'), [{}]);

  await emit(page, 'tavimor:start');
  tip = await box(page, 'tip');
  assert.equal(tip.text, 'Snap failed: save failed: No space left on device (os error 28)');
  assert.equal(tip.background, FAIL_BG);
  await emit(page, 'tavimor:frozen', still(1920));
  tip = await box(page, 'tip');
  assert.equal(tip.text, TIP_SNAP);
  assert.equal(tip.background, TIP_BG);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('Escape cancels and resets the mode but keeps the drag; blur ends the drag without a command', async () => {
  const page = await selector();
  await emit(page, 'tavimor:gif-start', still(1920));
  await stillShown(page);
  await drag(page, [100, 100], [200, 200]);
  await watchStillAtInvoke(page);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.__fake.calls.some((c) => c.cmd === 'cancel_selection'));
  assert.deepEqual(await stillAtInvoke(page), [['cancel_selection', 'none']], 'the still leaves with the cancel');
  const tip = await box(page, 'tip');
  assert.equal(tip.text, TIP_SNAP);
  assert.equal(tip.background, GIF_BG, 'Escape changes the text only');
  assert.equal((await box(page, 'rect')).shown, true, 'the drag goes on');

  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  for (const id of ['rect', 'dims', 'mag']) assert.equal((await box(page, id)).shown, false, id);
  await page.mouse.up();
  await page.mouse.move(300, 300);
  const cmds = await page.evaluate(() => window.__fake.calls.map((c) => c.cmd));
  assert.deepEqual(cmds, ['cancel_selection'], 'a release after blur finishes nothing');
  await page.close();
});

test('only the primary button starts a drag, but any button ends one', async () => {
  const page = await selector();
  await emit(page, 'tavimor:start');
  await page.mouse.move(50, 50);
  await page.mouse.down({ button: 'right' });
  await page.mouse.move(80, 80);
  assert.equal((await box(page, 'rect')).shown, false);
  await page.mouse.up({ button: 'right' });
  assert.deepEqual(await page.evaluate(() => window.__fake.calls), []);

  await drag(page, [100, 100], [160, 140]);
  await page.mouse.down({ button: 'right' });
  await page.mouse.up({ button: 'right' });
  const [call] = await finished(page);
  assert.deepEqual(call.args, { x: 100, y: 100, w: 60, h: 40, saveDir: null });
  await page.close();
});

test('the magnifier sits beside the cursor, flips at the edges and centres the point under the cursor', async () => {
  const page = await selector();
  await emit(page, 'tavimor:frozen', { data_url: await pngDataUrl(await fixture('desktop_1920x1080.png')), width: 1920, height: 1080 });
  await stillShown(page);
  const cases = [
    { at: [100, 100], mag: [124, 124] },
    { at: [1800, 100], mag: [1626, 124] },
    { at: [100, 1000], mag: [124, 826] },
    { at: [1800, 1000], mag: [1626, 826] },
    { at: [1746, 906], mag: [1770, 930] }, // exactly fits: no flip
  ];
  for (const c of cases) {
    await page.mouse.move(...c.at);
    const mag = await page.evaluate(() => {
      const s = document.getElementById('mag').style;
      const i = document.getElementById('magimg');
      const r = i.getBoundingClientRect();
      return { left: s.left, top: s.top, img: [r.left, r.top, r.width, r.height], laid: [i.offsetWidth, i.offsetHeight] };
    });
    assert.deepEqual([mag.left, mag.top], c.mag.map((v) => `${v}px`), `cursor ${c.at}`);
    // Drawn three times enlarged with the point under the cursor at the
    // circle's centre (inside its 2 px border), but laid out at the page's
    // size: no three-times copy of the still.
    const centre = c.mag.map((v) => v + 2 + 75);
    assert.deepEqual(mag.img, [centre[0] - c.at[0] * 3, centre[1] - c.at[1] * 3, 5760, 3240], `cursor ${c.at}`);
    assert.deepEqual(mag.laid, [1920, 1080]);
  }
  // The cursor read-out beside an idle pointer, in capture pixels.
  await emit(page, 'tavimor:frozen', still(2880));
  await page.mouse.move(201, 101);
  const dims = await box(page, 'dims');
  assert.deepEqual([dims.shown, dims.left, dims.top, dims.text], [true, 217, 117, '302, 152']);

  await page.evaluate(() => document.documentElement.dispatchEvent(new MouseEvent('mouseleave')));
  assert.equal((await box(page, 'mag')).shown, false, 'hidden when the pointer leaves');
  await page.close();
});

test('moves are applied as they arrive, the last one wins, and a release or a leave hides what the drag showed', async () => {
  const page = await selector();
  await emit(page, 'tavimor:frozen', still(1920));
  const fire = (type, x, y, button = 0) => page.evaluate(([t, px, py, b]) => window.dispatchEvent(
    new MouseEvent(t, { button: b, screenX: px, screenY: py, clientX: px, clientY: py })), [type, x, y, button]);
  // A move before the press does not move the drag's start.
  await fire('mousemove', 50, 50);
  await fire('mousedown', 100, 100);
  const pressed = await box(page, 'rect');
  assert.deepEqual([pressed.left, pressed.top, pressed.width, pressed.height], [98, 98, 4, 4], 'the drag starts at the press');
  // Each move changes the elements at once, without waiting for a frame.
  const widths = await page.evaluate(() => {
    const rect = document.getElementById('rect');
    const seen = [];
    for (const [x, y] of [[150, 130], [200, 160], [301, 201]]) {
      window.dispatchEvent(new MouseEvent('mousemove', { screenX: x, screenY: y, clientX: x, clientY: y }));
      seen.push(rect.style.width);
    }
    return seen;
  });
  assert.deepEqual(widths, ['50px', '100px', '201px']);
  const rect = await box(page, 'rect');
  assert.deepEqual([rect.left, rect.top, rect.width, rect.height], [98, 98, 205, 105]);
  assert.equal((await box(page, 'dims')).text, '201 × 101px');
  const mag = await page.evaluate(() => [document.getElementById('mag').style.left, document.getElementById('mag').style.top]);
  assert.deepEqual(mag, ['325px', '225px'], 'the magnifier follows the last move');

  // The release point, not the last move, ends the drag.
  await fire('mousemove', 350, 250);
  await fire('mouseup', 400, 300);
  for (const id of ['rect', 'dims', 'mag']) assert.equal((await box(page, id)).shown, false, `${id} hidden after the release`);
  const [call] = await finished(page);
  assert.deepEqual(call.args, { x: 100, y: 100, w: 300, h: 200, saveDir: null });

  await fire('mousemove', 500, 500);
  await page.evaluate(() => document.documentElement.dispatchEvent(new MouseEvent('mouseleave')));
  assert.equal((await box(page, 'mag')).shown, false, 'the magnifier hidden once the pointer left');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the screen point comes from screenX, or from the client point and window position when screenX is 0', async () => {
  const page = await selector();
  await emit(page, 'tavimor:start');
  await page.evaluate(() => {
    Object.defineProperty(window, 'screenX', { value: 40 });
    Object.defineProperty(window, 'screenY', { value: 30 });
    const fire = (type, init) => window.dispatchEvent(new MouseEvent(type, { button: 0, ...init }));
    fire('mousedown', { screenX: 0, screenY: 999, clientX: 10, clientY: 20 }); // (50, 50)
    fire('mouseup', { screenX: 250, screenY: 170, clientX: 1, clientY: 1 }); // (250, 170)
  });
  const [call] = await finished(page);
  assert.deepEqual(call.args, { x: 50, y: 50, w: 200, h: 120, saveDir: null });
  await page.close();
});

test('time from a 4K still event to its first paint (reported, not asserted)', async (t) => {
  const dataUrl = await pngDataUrl(await fixture('desktop_3840x2160.png'));
  const times = [];
  for (let i = 0; i < 3; i++) {
    const page = await selector({ viewport: { width: 1280, height: 720 } });
    times.push(await page.evaluate((url) => new Promise((resolve) => {
      const img = document.getElementById('frozen');
      const t0 = performance.now();
      performance.mark('still-event');
      window.__fake.emit('tavimor:frozen', { data_url: url, width: 3840, height: 2160 });
      const painted = () => requestAnimationFrame(() => requestAnimationFrame(() => {
        performance.mark('still-painted');
        resolve(performance.measure('still', 'still-event', 'still-painted').duration || performance.now() - t0);
      }));
      if (img.complete && img.naturalWidth) painted();
      else img.addEventListener('load', painted, { once: true });
    }), dataUrl));
    await page.close();
  }
  times.sort((a, b) => a - b);
  t.diagnostic(`4K still (${(dataUrl.length / 1e6).toFixed(1)} MB data URL), event to painted: median ${times[1].toFixed(0)} ms (${times.map((v) => v.toFixed(0)).join(', ')})`);
});
