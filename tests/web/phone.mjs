// What the browser tests and benchmarks share: Chromium as a phone, the game's trace, the canvas's
// points, and taps on the tiles the trace announces.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

export const URL_BASE = process.env.TESSALY_WEB_URL;
export const WORK = process.env.TESSALY_WEB_WORK;
export const ROOT = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
// puppeteer-core (npm) lives in the build tree, installed by ./dev from tests/web/package.json.
const puppeteer = createRequire(path.join(ROOT, 'build/web-test/'))('puppeteer-core');

// The game's canvas: 1080 units wide, y up; 1920 tall, or as tall as the screen when it is taller
// than 9:16 (a phone's: the canvas extends, no bands).
export const CANVAS = { width: 1080, height: 1920 };
export const LANE_WIDTH = CANVAS.width / 4;

// Without `gpu` Chromium draws and composites in software in the page's own process: each frame
// the WebGL canvas is read back into memory on the page's main thread, a cost that grows with the
// screen's pixels and that no phone pays. With `gpu` (the benchmarks) it composites in its GPU
// process, as a phone does on its GPU; SwiftShader stands in for the GPU, since this machine has
// none.
export async function launch(profile, { gpu = false } = {}) {
  const args = [
    '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--enable-unsafe-swiftshader',
    '--autoplay-policy=no-user-gesture-required', '--disable-renderer-backgrounding',
    '--disable-background-timer-throttling', '--disable-backgrounding-occluded-windows',
  ];
  if (gpu) args.push('--use-angle=swiftshader', '--ignore-gpu-blocklist', '--enable-gpu-rasterization');
  else args.push('--disable-gpu');
  // Chromium's sandbox cannot run as root; players are never root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: process.env.TESSALY_CHROMIUM,
    headless: true,
    args,
    userDataDir: path.join(WORK, profile),
    protocolTimeout: 180000,
  });
}

// A phone held upright: 390 x 844 points at 2 pixels a point unless told otherwise, touch only.
export async function phonePage(browser, { width = 390, height = 844, scale = 2 } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width, height, deviceScaleFactor: scale, isMobile: true, hasTouch: true });
  page.consoleLines = [];
  page.on('console', (m) => page.consoleLines.push(m.text()));
  page.on('pageerror', (e) => page.consoleLines.push('page error: ' + e.message));
  return page;
}

// How Chromium composites the page: "enabled" when on its GPU process, else software.
export async function gpuCompositing(browser) {
  const cdp = await browser.target().createCDPSession();
  try {
    return (await cdp.send('SystemInfo.getInfo')).gpu.featureStatus.gpu_compositing;
  } finally {
    await cdp.detach();
  }
}

export function log(text) {
  process.stdout.write(`[web] ${text}\n`);
}

// The game's events so far (docs/trace.md) with the page's time of each line (performance.now()
// when it was written), as the page collects them: only the lines new since the last read cross
// over (reading the whole trace each time would load the page more the longer it plays). A new
// document (a reload) starts a new trace.
async function readTrace(page) {
  let cache = page.traceCache;
  const from = cache ? cache.events.length : 0;
  const r = await page.evaluate((from) => {
    const M = window.Module;
    if (!M || !M.traceLines) return null;
    return { origin: performance.timeOrigin, lines: M.traceLines.slice(from), times: M.traceTimes.slice(from),
      total: M.traceLines.length, now: performance.now() };
  }, from);
  if (!r) return { events: [], times: [], now: 0 };
  if (!cache || cache.origin !== r.origin || r.total < from) {
    page.traceCache = null;
    if (cache && from > 0) return readTrace(page);
    cache = page.traceCache = { origin: r.origin, events: [], times: [] };
  }
  for (const line of r.lines) cache.events.push(line.endsWith('}') ? JSON.parse(line) : {});
  cache.times.push(...r.times);
  return { events: cache.events, times: cache.times, now: r.now };
}

export async function trace(page) {
  return (await readTrace(page)).events.slice();
}

// The trace with the page's clock as this process's Date.now(): `offset` turns a page time into a
// local one.
export async function traceTimed(page) {
  const sent = Date.now();
  const r = await readTrace(page);
  const back = Date.now();
  return { events: r.events.slice(), times: r.times.slice(), offset: (sent + back) / 2 - r.now };
}

export async function waitFor(page, what, test, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const events = await trace(page);
    const found = test(events);
    if (found) return found;
    if (Date.now() > end) {
      const pages = events.filter((e) => e.event === 'page' || e.event === 'dialog').slice(-8);
      throw new Error(`no ${what} within ${timeoutMs} ms; last pages and dialogs: ${JSON.stringify(pages)}\n` +
        `console: ${page.consoleLines.slice(-15).join('\n  ')}`);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Waits for the scene `name` to start after `after` events of the trace.
export function waitPage(page, name, timeoutMs, after = 0) {
  return waitFor(page, `page ${name}`, (events) =>
    events.slice(after).find((e) => e.event === 'page' && e.page === name), timeoutMs);
}

async function canvasRect(page) {
  const r = page.canvasRect || await page.evaluate(() => {
    const b = document.getElementById('canvas').getBoundingClientRect();
    return { x: b.x, y: b.y, w: b.width, h: b.height };
  });
  page.canvasRect = r;
  return r;
}

// The canvas's height in units: 1920, or more on a screen taller than 9:16.
export async function canvasHeight(page) {
  const r = await canvasRect(page);
  return Math.max(CANVAS.height, r.h * CANVAS.width / r.w);
}

// Where a canvas point (y up) is on the page, in CSS pixels. A point of the layout designed for
// 1920 units moves with the canvas's extension by its anchor: 'bottom' stays, 'center' moves by half
// of it, 'top' by all of it, 'scale' (laid out in shares of the height) with the height.
export async function pointOf(page, x, y, anchor = 'bottom') {
  const r = await canvasRect(page);
  const height = await canvasHeight(page);
  const s = Math.min(r.w / CANVAS.width, r.h / height);
  const shift = (height - CANVAS.height) * (anchor === 'scale' ? y / CANVAS.height : { bottom: 0, center: 0.5, top: 1 }[anchor]);
  return {
    x: r.x + (r.w - CANVAS.width * s) / 2 + x * s,
    y: r.y + (r.h - height * s) / 2 + (height - y - shift) * s,
  };
}

// A finger down and up at a canvas point, through Chromium's touch input (as a phone's screen
// sends it). Both go out at once: the test does not wait for the page to take the first.
export async function tap(page, x, y, anchor = 'bottom') {
  const p = await pointOf(page, x, y, anchor);
  if (!page.touchSession) page.touchSession = await page.createCDPSession();
  const point = { x: Math.round(p.x), y: Math.round(p.y), id: 1, radiusX: 4, radiusY: 4, force: 1 };
  await Promise.all([
    page.touchSession.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] }),
    page.touchSession.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] }),
  ]);
}

// The song's settings (song.json) as the content server has them.
export function songSettings(id) {
  const file = path.join(process.env.TESSALY_SONGS_DIR, 'songs', String(id), 'song.json');
  return JSON.parse(fs.readFileSync(file, 'utf8'));
}

// Screenshots go to build/web-test/screenshots; TESSALY_WEB_SHOTS=docs writes the ones in docs/.
export async function screenshot(page, name) {
  const dir = process.env.TESSALY_WEB_SHOTS === 'docs' ? path.join(ROOT, 'docs')
    : path.join(ROOT, 'build/web-test/screenshots');
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, name);
  await page.screenshot({ path: file });
  log(`screenshot ${path.relative(ROOT, file)}`);
}
