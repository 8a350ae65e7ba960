// Shared set-up of the page tests: a loopback server of the pages, headless
// Chromium from the system, and pages opened with the fake bridge injected
// before their own scripts. See fake-bridge.js for what the fake offers.
import http from 'node:http';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../..');
const srcDir = path.join(root, 'src');
const PAGES = new Set(['index.html', 'main.js', 'styles.css', 'overlay.html', 'overlay.js', 'editor.html', 'editor.js']);
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png', '.gif': 'image/gif' };

const FIXTURE_DIRS = [process.env.TAVIMOR_FIXTURES, path.join(root, 'tests/fixtures')];
export async function fixture(name) {
  for (const dir of FIXTURE_DIRS) {
    if (!dir) continue;
    const file = path.join(dir, name);
    try {
      await fs.access(file);
      return file;
    } catch {
      // try the next place
    }
  }
  throw new Error(`fixture ${name} not found in ${FIXTURE_DIRS.filter(Boolean).join(', ')}`);
}

// Serves the page files and, under /snap/, any file by its absolute path: the
// stand-in for the program's snap addresses.
export async function startServer() {
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://localhost');
    let file = null;
    if (url.pathname.startsWith('/snap/')) {
      file = decodeURIComponent(url.pathname.slice('/snap/'.length));
    } else {
      const name = url.pathname === '/' ? 'index.html' : url.pathname.slice(1);
      if (PAGES.has(name)) file = path.join(srcDir, name);
    }
    try {
      if (!file) throw new Error('not served');
      const body = await fs.readFile(file);
      res.writeHead(200, { 'content-type': TYPES[path.extname(file)] || 'application/octet-stream', 'cache-control': 'no-store' });
      res.end(req.method === 'HEAD' ? undefined : body);
    } catch {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}`, close: () => new Promise((resolve) => server.close(resolve)) };
}

// playwright-core gives every launch a fresh temporary profile of its own.
export function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
  });
}

// Opens one page in a fresh context (so web storage starts empty).
// options.storage: key/value pairs put into localStorage before the page runs (first load only).
// options.secrets: name/value pairs put into the fake's protected storage before the page runs.
// options.setup: a function run in the page after the fake, before the page's scripts; gets options.arg.
// options.clock: install Playwright's fake clock before loading, paused.
// options.fullscreen: put the browser window in full-screen state.
// Uncaught page errors are collected in page.errors.
export async function openPage(browser, server, file, options = {}) {
  const context = await browser.newContext({ viewport: options.viewport || { width: 1280, height: 800 }, locale: options.locale || 'en-GB', timezoneId: options.timezoneId || 'UTC' });
  const page = await context.newPage();
  if (options.fullscreen) {
    // Full screen like the selector's window: screen points then equal page points.
    const cdp = await context.newCDPSession(page);
    const { windowId } = await cdp.send('Browser.getWindowForTarget');
    await cdp.send('Browser.setWindowBounds', { windowId, bounds: { windowState: 'fullscreen' } });
    await cdp.detach();
  }
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(String(e)));
  await page.addInitScript({ path: path.join(here, 'fake-bridge.js') });
  if (options.storage) {
    await page.addInitScript((entries) => {
      if (sessionStorage.getItem('__seeded')) return;
      sessionStorage.setItem('__seeded', '1');
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
    }, options.storage);
  }
  if (options.secrets) await page.addInitScript((s) => Object.assign(window.__fake.secrets, s), options.secrets);
  if (options.setup) await page.addInitScript(options.setup, options.arg);
  if (options.clock) await page.clock.install({ time: new Date('2026-01-01T00:00:00Z') });
  await page.goto(`${server.url}/${file}`);
  if (options.clock) await page.clock.pauseAt(new Date('2026-01-01T00:01:00Z'));
  page.close = ((close) => async () => { await close.call(page); await context.close(); })(page.close);
  return page;
}

export const fake = (page, fn, arg) => page.evaluate(fn, arg);
export const calls = (page) => page.evaluate(() => window.__fake.calls);
export const callsOf = (page, cmd) => page.evaluate((c) => window.__fake.callsOf(c), cmd);

export async function pngDataUrl(file) {
  return `data:image/png;base64,${(await fs.readFile(file)).toString('base64')}`;
}
