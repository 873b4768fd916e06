// The browser build on a phone-sized Chromium, played by touch against the reference server:
// the splash with the guest registration, the main menu, a song downloaded through the
// preparation screen and played by taps on the tiles the trace announces, the result page; the
// profile after a reload; the game started and a cached song played with the server gone.
import assert from 'node:assert/strict';
import http from 'node:http';
import { URL_BASE, launch, phonePage, log, trace, traceTimed, waitPage, tap, screenshot, songSettings, LANE_WIDTH }
  from './phone.mjs';

// Where they are on the 1920-unit canvas, and how they move on a taller one (phone.mjs pointOf).
const START_BUTTON = { x: 540, y: 691, anchor: 'scale' };     // the game scene's "Start"
const FIRST_SONG_PLAY = { x: 910, y: 1617, anchor: 'top' };   // the first song's PLAY in the main menu
const START_GAME = { x: 540, y: 241, anchor: 'center' };      // the preparation screen's "Start Game"

// The preparation screen: its "Start Game" shows once the song is ready; tapped until the game
// scene comes.
export async function startFromPreparation(page, after, timeoutMs = 60000) {
  await waitPage(page, 'WaitingScene', 30000, after);
  const end = Date.now() + timeoutMs;
  for (;;) {
    const events = await trace(page);
    if (events.slice(after).find((e) => e.event === 'page' && e.page === 'GameScene')) return;
    if (Date.now() > end) throw new Error('the preparation screen did not start the song');
    await tap(page, START_GAME.x, START_GAME.y, START_GAME.anchor);
    await new Promise((r) => setTimeout(r, 1000));
  }
}

// Tiles fall from the top of the board (their lower edge at y = 1920) to just below it (their
// lower edge at -2 - 480) in the song's speed (metaData.speed, speedB after the switch to the
// hard chart), at one pace, stretched tiles too. A tap at y = 700 finds the lower part of the tile
// from 51 % to 71 % of that time: the tap goes at 60 %. On a taller canvas the board, the tiles and
// their fall are as much taller, and so is the tap's height.
const TAP_Y = 700;
const TAP_AT = 0.6;
// A touch reaches the game once the page's thread is free, up to a frame of the headless browser
// later (the game judges it as it comes).
const TOUCH_LAG_MS = 25;
// Tiles a test run plays before it lets one fall (the whole song takes minutes).
const TEST_HITS = 40;

// Plays the song that the game scene shows: "Start", then a tap on each tile the trace announces.
// Returns the song's events from the start.
// With `hits`, the taps stop once that many tiles were hit: the next tile is missed and the
// result page comes without playing the whole song.
export async function playByTouch(page, song, { limitMs = 300000, hits = Infinity } = {}) {
  const meta = songSettings(song).metaData;
  await tap(page, START_BUTTON.x, START_BUTTON.y, START_BUTTON.anchor);
  const begin = (await trace(page)).length;
  let seen = begin;
  let speed = meta.speed;
  const started = Date.now();
  const timers = [];
  let taps = 0;
  let scored = 0;
  for (;;) {
    // Each tap is timed from when the page wrote the tile's spawn line, not from when this
    // process read it, and goes out on its own timer: a slow read of the trace (the page's
    // thread busy with a frame) does not hold back the taps already known.
    const { events, times, offset } = await traceTimed(page);
    for (let i = seen; i < events.length; ++i) {
      const e = events[i];
      if (e.event === 'switch') speed = meta.speedB || meta.speed;
      if (e.event !== 'spawn') continue;
      const written = i < times.length ? times[i] + offset : Date.now();
      const t = { at: written + speed * TAP_AT - TOUCH_LAG_MS, lane: e.lane };
      timers.push(setTimeout(() => {
        if (scored >= hits) return;
        ++taps;
        tap(page, (t.lane + 0.5) * LANE_WIDTH, TAP_Y, 'scale');
      }, Math.max(0, t.at - Date.now())));
    }
    seen = events.length;
    const played = events.slice(begin);
    scored = played.filter((e) => e.event === 'hit').length;
    if (played.find((e) => e.event === 'page' && e.page === 'ResultPage')) {
      for (const timer of timers) clearTimeout(timer);
      return { events: played, taps };
    }
    if (Date.now() - started > limitMs) throw new Error('the song did not reach its result page');
    await new Promise((r) => setTimeout(r, 2));
  }
}

// The server's count of requests with this code (its /metrics page).
async function requests(code) {
  const text = await (await fetch(URL_BASE + 'metrics')).text();
  let n = 0;
  for (const m of text.matchAll(/^tessaly_requests_total\{link="(\w+)",code="(\w+)",response="(-?\d+)"\} (\d+)$/gm)) {
    if (m[2] === code) n += Number(m[4]);
  }
  return n;
}

// From the main menu: the first song's PLAY, the preparation screen, the song by touch, the result.
export async function playFirstSong(page, label, hitsWanted = TEST_HITS, minHits = hitsWanted * 0.9) {
  const before = (await trace(page)).length;
  // The menu's list may still be filling in its first frames: PLAY is tapped until the
  // preparation screen comes.
  const end = Date.now() + 30000;
  for (;;) {
    await tap(page, FIRST_SONG_PLAY.x, FIRST_SONG_PLAY.y, FIRST_SONG_PLAY.anchor);
    await new Promise((r) => setTimeout(r, 1500));
    const events = (await trace(page)).slice(before);
    if (events.find((e) => e.event === 'page' && e.page === 'WaitingScene')) break;
    if (Date.now() > end) throw new Error('PLAY did not open the preparation screen');
  }
  await startFromPreparation(page, before);
  log(`${label}: the song is ready and its game scene shows`);
  await new Promise((r) => setTimeout(r, 800));
  const played = await playByTouch(page, 1, { hits: hitsWanted });
  const hits = played.events.filter((e) => e.event === 'hit').length;
  const spawns = played.events.filter((e) => e.event === 'spawn').length;
  log(`${label}: result page after ${spawns} tiles, ${hits} hits by ${played.taps} taps`);
  const last = played.events.filter((e) => e.event !== 'spawn' && e.event !== 'hit').slice(-6);
  assert.ok(hits >= minHits, `taps on the announced tiles score (${hits} hits of ${spawns} tiles; then ${JSON.stringify(last)})`);
  await new Promise((r) => setTimeout(r, 1500));
}

// A player's data is on disk once the game was told it is written: a fresh player is registered,
// and right after the store's commit of the player's id returns (at the next write into the data
// folder or the next line of the trace, in the same task of the page) the page stops dead and the
// browser is killed, with no chance to save anything more. The next start of the browser on the
// same profile finds the same player: no second registration.
async function killedRightAfterThePlayerIsStored() {
  let browser = await launch('killed');
  const killer = http.createServer(() => browser.process().kill('SIGKILL'));
  await new Promise((resolve) => killer.listen(0, '127.0.0.1', resolve));
  const before = await requests('1063');
  try {
    const page = await phonePage(browser);
    await page.evaluateOnNewDocument((url) => {
      const kill = () => {
        const request = new XMLHttpRequest();
        request.open('GET', url, false);   // the page waits here until the browser is gone
        try { request.send(); } catch (e) {}
      };
      let stored = false;
      let acknowledged = false;
      let syncs = null;
      const inData = (stream) => stream && stream.path && stream.path.startsWith('/data/');
      window.tessalyTraceListener = () => { if (acknowledged) kill(); };
      let module;
      Object.defineProperty(window, 'Module', { configurable: true, get: () => module, set: (m) => {
        if (m === module) return;   // the game's script assigns the page's object to itself
        module = m;
        m.preRun.push(() => {
          const FS = m.FS;
          const write = FS.write;
          FS.write = function (stream, buffer, offset, length) {
            if (inData(stream)) {
              if (acknowledged) kill();
              if (!syncs) {
                // The page made the syncs of its files durable before the game's first write.
                syncs = stream.stream_ops;
                const sync = syncs.fsync;
                syncs.fsync = function (s) {
                  const result = sync.apply(this, arguments);
                  if (stored && inData(s)) acknowledged = true;
                  return result;
                };
              }
              if (new TextDecoder().decode(buffer.slice(offset, offset + length)).includes('UserID')) stored = true;
            }
            return write.apply(this, arguments);
          };
        });
      } });
    }, `http://127.0.0.1:${killer.address().port}/kill`);
    const gone = new Promise((resolve) => browser.process().once('exit', resolve));
    // The page may die before its load event.
    page.goto(URL_BASE + '?trace=1', { waitUntil: 'load' }).catch(() => {});
    let timer;
    await Promise.race([gone, new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error('the browser to be killed did not store a player')), 90000);
    })]).finally(() => clearTimeout(timer));
    assert.equal(await requests('1063'), before + 1, 'the killed browser had registered its player');
  } finally {
    killer.close();
    await browser.close().catch(() => {});
  }
  browser = await launch('killed');
  try {
    const page = await phonePage(browser);
    await page.goto(URL_BASE + '?trace=1', { waitUntil: 'load' });
    await waitPage(page, 'MainMenu', 60000);
    assert.equal(await requests('1063'), before + 1, 'after the kill the same player comes back: no new registration');
    log('a kill right after the player was stored kept the player');
  } finally {
    await browser.close();
  }
}

// Phones of other shapes and pixel ratios: the canvas is the whole screen at the screen's own
// pixels, and the game draws all of it (no bands above or below a layout of another shape).
const PHONES = [{ width: 360, height: 800, scale: 3 }, { width: 412, height: 915, scale: 2.625 },
  { width: 390, height: 844, scale: 3 }];

// Of the screenshot's top and bottom rows, the share that is the black of letterbox bands.
async function bandShare(page) {
  const png = await page.screenshot({ encoding: 'base64' });
  return page.evaluate(async (png) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + png;
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    let black = 0;
    let all = 0;
    for (const y of [0, 2, image.height - 3, image.height - 1]) {
      const row = context.getImageData(0, y, image.width, 1).data;
      for (let i = 0; i < row.length; i += 4, ++all) if (row[i] < 4 && row[i + 1] < 4 && row[i + 2] < 4) ++black;
    }
    return black / all;
  }, png);
}

async function fillsPhonesOfEveryShape(browser) {
  for (const phone of PHONES) {
    for (const lang of ['en', 'fa']) {
      const page = await phonePage(browser, phone);
      try {
        await page.goto(`${URL_BASE}?trace=1&lang=${lang}`, { waitUntil: 'load' });
        await waitPage(page, 'MainMenu', 60000);
        await new Promise((r) => setTimeout(r, 1500));
        const shown = await page.evaluate(() => {
          const c = document.getElementById('canvas');
          const b = c.getBoundingClientRect();
          return { width: c.width, height: c.height, x: b.x, y: b.y, w: b.width, h: b.height };
        });
        const name = `${phone.width}x${phone.height}@${phone.scale}`;
        assert.deepEqual({ x: shown.x, y: shown.y, w: shown.w, h: shown.h },
          { x: 0, y: 0, w: phone.width, h: phone.height }, `the canvas covers the screen of ${name}`);
        assert.ok(Math.abs(shown.width - phone.width * phone.scale) <= 1 &&
          Math.abs(shown.height - phone.height * phone.scale) <= 1,
          `the canvas has the screen's pixels on ${name}: ${shown.width} x ${shown.height}`);
        assert.ok(await bandShare(page) < 0.05, `no bands above or below the menu on ${name}`);
        await screenshot(page, `web-menu-${phone.width}x${phone.height}-${lang}.png`);
      } finally {
        await page.close();
      }
    }
  }
  log('phones of other shapes: the menu fills the screen at its pixels');
}

async function main() {
  const browser = await launch('profile');
  try {
    const page = await phonePage(browser);
    log(`opening ${URL_BASE}`);
    await page.goto(URL_BASE + '?trace=1', { waitUntil: 'load' });
    assert.equal(await page.evaluate(() => window.crossOriginIsolated), true, 'the page is cross-origin isolated');
    await waitPage(page, 'SplashScreen', 30000);
    await waitPage(page, 'MainMenu', 60000);
    assert.equal(await requests('1063'), 1, 'the splash registered one guest');
    // A player's console shows no error for a start that went well: the fallback fonts the page
    // fetches after the first frame are known to come later.
    assert.deepEqual(page.consoleLines.filter((line) => line.startsWith('[error]')), [], 'the start logs no error');
    log('splash, guest registration, main menu');
    await new Promise((r) => setTimeout(r, 1500));
    // The fallback fonts come once the start-up's work is done (before the splash's wait), not
    // only at the page's latest time for them, seconds later.
    const fonts = await page.evaluate(() =>
      ['emoji', 'wide'].map((name) => window.Module.FS.analyzePath(`/assets/Font/${name}.ttf`).exists));
    assert.deepEqual(fonts, [true, true], 'the fallback fonts are there soon after the menu shows');
    await screenshot(page, 'web-main-menu-en.png');

    await playFirstSong(page, 'online');
    await screenshot(page, 'web-result-en.png');
    // Every sync copies a changed file whole to IndexedDB: the preference store's WAL is kept
    // small (a grown one, megabytes, would be copied at every committed preference).
    const wal = await page.evaluate(() => {
      const FS = window.Module.FS;
      return FS.analyzePath('/data/prefs.sqlite-wal').exists ? FS.stat('/data/prefs.sqlite-wal').size : 0;
    });
    assert.ok(wal <= 128 * 1024, `the preference store's WAL stays small after a song: ${wal} bytes`);

    // The profile is in IndexedDB: after a reload the same player comes back, no new guest.
    await page.reload({ waitUntil: 'load' });
    await waitPage(page, 'MainMenu', 60000);
    assert.equal(await requests('1063'), 1, 'a reload keeps the player: no second registration');
    log('after a reload: the same player, no new registration');
    await killedRightAfterThePlayerIsStored();

    // Persian, chosen by the address (stored as the player's choice).
    await page.goto(URL_BASE + '?trace=1&lang=fa', { waitUntil: 'load' });
    await waitPage(page, 'MainMenu', 60000);
    await new Promise((r) => setTimeout(r, 1500));
    await screenshot(page, 'web-main-menu-fa.png');
    await fillsPhonesOfEveryShape(browser);

    // Offline: the server is gone; the service worker starts the game and the song it cached
    // plays again.
    process.kill(Number(process.env.TESSALY_SERVER_PID));
    await new Promise((r) => setTimeout(r, 500));
    await page.reload({ waitUntil: 'load' });
    await waitPage(page, 'MainMenu', 90000);
    log('offline: the game starts from the service worker');
    await playFirstSong(page, 'offline');
    await screenshot(page, 'web-result-offline-fa.png');
  } finally {
    await browser.close();
  }
}

if (import.meta.url === `file://${process.argv[1]}`) {
  main().catch((e) => {
    console.error(e);
    process.exit(1);
  });
}
