import { launch, phonePage, log, trace, waitPage, URL_BASE } from './phone.mjs';
const browser = await launch('probe' + Date.now());
const page = await phonePage(browser);
const cdp = await page.createCDPSession();
await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
await page.evaluateOnNewDocument(() => {
  window.marks = [];
  const m = (n) => window.marks.push([n, Math.round(performance.now())]);
  window.mark = m;
  let M;
  Object.defineProperty(window, 'Module', { configurable: true, get() { return M; }, set(v) {
    M = v; m('module-set');
    const orr = v.onRuntimeInitialized; v.onRuntimeInitialized = function () { m('runtime-init'); return orr.apply(this, arguments); };
    v.monitorRunDependencies = (n) => m('deps ' + n);
    const pr = v.preRun[0]; v.preRun[0] = function () { m('preRun'); return pr.apply(this, arguments); };
  }});
  document.addEventListener('DOMContentLoaded', () => m('dcl'));
});
await page.goto(URL_BASE + '?trace=1', { waitUntil: 'load' });
await waitPage(page, 'SplashScreen', 120000);
await waitPage(page, 'MainMenu', 120000);
const r = await page.evaluate(() => ({ marks: window.marks, times: Module.traceTimes.slice(0, 5),
  res: performance.getEntriesByType('resource').map((e) => [e.name.split('/').pop(), Math.round(e.startTime), Math.round(e.responseEnd), e.transferSize]) }));
const ev = await trace(page);
console.log(JSON.stringify(r.marks)); console.log(JSON.stringify(r.res));
console.log(ev.slice(0, 5).map((e, i) => e.event + ':' + (e.page || '') + '@' + Math.round(r.times[i])).join(' '));
console.log(page.consoleLines.slice(0, 30).join('\n'));
await browser.close();
