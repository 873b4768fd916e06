// The browser build's figures on a mid-range phone: Chromium's CPU throttled 4x, compositing on
// its GPU process as a phone composites on its GPU (SwiftShader here), a fresh profile.
//   web.first_frame_ms         page load to the splash's first frame, drawn
//   web.menu_ms                page load to the main menu drawn, the start-up gate's wait subtracted
//   web.first_visit_kb         all a first visit transfers before the splash's first frame
//   web.frame_ms_p99           frame interval during the densest demo song, played by touch
//   web.touch_to_judge_ms_p99  a touch's event to the game's judgement of it (its hit line)
import { launch, gpuCompositing, phonePage, log, trace, traceTimed, waitPage, URL_BASE } from './phone.mjs';
import { playFirstSong } from './test.mjs';

const GATE_WAIT_MS = 1500;   // the splash's wait once the start-up is done
const THROTTLE = 4;

function p99(values) {
  if (!values.length) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(sorted.length * 0.99) - 1)];
}

function print(name, value, unit) {
  process.stdout.write(`bench web.${name} ${Number.isFinite(value) ? value.toFixed(1) : 'nan'} ${unit}\n`);
}

async function main() {
  const browser = await launch('bench', { gpu: true });
  try {
    const compositing = await gpuCompositing(browser);
    // In software the frame figures would measure the read-back of the canvas, not the game.
    if (compositing !== 'enabled') log(`warning: Chromium composites in software (${compositing})`);
    const page = await phonePage(browser);
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: THROTTLE });
    // Bytes on the wire per request, and whether it started before the splash's first frame.
    const started = new Map();
    const bytes = new Map();
    let splashShown = false;
    cdp.on('Network.requestWillBeSent', (e) => { if (!splashShown) started.set(e.requestId, true); });
    cdp.on('Network.loadingFinished', (e) => bytes.set(e.requestId, e.encodedDataLength));
    // The touches as the page got them, on the page's clock.
    // And when each animation frame began: this callback is asked for before the game's own, so
    // it runs first in each frame, once the frame before (its drawing included) is done.
    await page.evaluateOnNewDocument(() => {
      window.benchTouches = [];
      window.addEventListener('touchstart', (e) => window.benchTouches.push(e.timeStamp), { capture: true });
      window.benchFrameStarts = [];
      const started = () => {
        window.benchFrameStarts.push(performance.now());
        if (window.benchFrameStarts.length < 2000) requestAnimationFrame(started);
      };
      requestAnimationFrame(started);
    });
    await page.goto(URL_BASE + '?trace=1', { waitUntil: 'load' });
    await waitPage(page, 'SplashScreen', 120000);
    splashShown = true;
    await waitPage(page, 'MainMenu', 120000);
    const { events, times } = await traceTimed(page);
    // A page is shown when the frame that wrote its page line (and drew it) is done: at the start
    // of the next animation frame (times are from navigation).
    const frameStarts = await page.evaluate(() => window.benchFrameStarts);
    const shown = (name) => {
      const line = times[events.findIndex((e) => e.event === 'page' && e.page === name)];
      return frameStarts.find((t) => t > line) ?? NaN;
    };
    print('first_frame_ms', shown('SplashScreen'), 'ms');
    print('menu_ms', shown('MainMenu') - GATE_WAIT_MS, 'ms');
    let total = 0;
    for (const id of started.keys()) total += bytes.get(id) || 0;
    print('first_visit_kb', total / 1024, 'KB');

    // The densest demo song (the first: 3.8 tiles a second in its easy chart) by touch, its
    // frames timed by the page's animation frames from its first tile to its result page (not the
    // menu and the song's download and decoding before it).
    await page.evaluate(() => {
      window.benchFrames = [];
      let last = 0;
      const step = (t) => {
        if (last) window.benchFrames.push([t, t - last]);
        last = t;
        if (window.benchFrames.length < 100000) requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
    });
    const begin = (await trace(page)).length;
    await playFirstSong(page, 'bench', 60, 3);
    const r = await page.evaluate(() => ({ frames: window.benchFrames, touches: window.benchTouches }));
    const { events: played, times: playedTimes } = await traceTimed(page);
    r.times = playedTimes;
    const judged = [];
    for (let i = begin; i < played.length; ++i) {
      if (played[i].event !== 'hit') continue;
      const touch = r.touches.filter((t) => t <= r.times[i]).pop();
      if (touch !== undefined) judged.push(r.times[i] - touch);
    }
    const firstTile = played.findIndex((e, i) => i >= begin && e.event === 'spawn');
    const result = played.findIndex((e, i) => i >= begin && e.event === 'page' && e.page === 'ResultPage');
    const during = r.frames.filter(([t]) => firstTile >= 0 && t > playedTimes[firstTile] && (result < 0 || t <= playedTimes[result]));
    print('frame_ms_p99', p99(during.map(([, dt]) => dt)), 'ms');
    print('touch_to_judge_ms_p99', p99(judged), 'ms');
    log(`${during.length} frames of play, ${judged.length} judged touches, CPU throttled ${THROTTLE}x, ` +
      `GPU compositing ${compositing}`);
  } finally {
    await browser.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
