// The page around the game: where its files live (IndexedDB), the sound's start on the first
// touch, the back button, the page being hidden, and the service worker that keeps the game and
// its songs for play without a network.
'use strict';

(function () {
  const canvas = document.getElementById('canvas');
  const status = document.getElementById('status');
  const query = new URLSearchParams(location.search);
  const DATA = '/data';

  // Options from the address: ?lang=fa, ?trace=1 (the game's events into /trace.jsonl).
  const args = [];
  const lang = query.get('lang');
  if (lang) args.push('--lang', lang.toUpperCase());
  if (query.get('trace')) args.push('--trace', '/trace.jsonl');

  // Every write into the data folder is copied to IndexedDB right after it: a burst of writes in
  // one task makes one copy, and a write during a copy makes one more after it.
  let flushing = false;
  let again = false;
  let queued = false;
  let idleWaiters = [];
  function flush() {
    if (flushing) { again = true; return; }
    flushing = true;
    Module.FS.syncfs(false, (err) => {
      flushing = false;
      if (err) console.error('tessaly: saving to IndexedDB failed: ' + err);
      if (again) { again = false; flush(); return; }
      const waiters = idleWaiters;
      idleWaiters = [];
      waiters.forEach((w) => w());
    });
  }
  function written() {
    if (queued) return;
    queued = true;
    queueMicrotask(() => { queued = false; flush(); });
  }
  // With ?trace=1, when each line of the trace was written (performance.now()), for the tests.
  const traceTimes = [];
  function watchTrace(FS) {
    const write = FS.write;
    FS.write = function (stream, buffer, offset, length) {
      if (stream && stream.path === '/trace.jsonl') {
        const now = performance.now();
        for (let i = offset; i < offset + length; ++i) if (buffer[i] === 10) traceTimes.push(now);
      }
      return write.apply(this, arguments);
    };
  }
  function watchWrites(FS) {
    if (query.get('trace')) watchTrace(FS);
    for (const name of ['write', 'rename', 'unlink', 'rmdir', 'mkdir', 'truncate', 'ftruncate', 'symlink']) {
      const original = FS[name];
      if (typeof original !== 'function') continue;
      FS[name] = function () {
        const result = original.apply(this, arguments);
        written();
        return result;
      };
    }
  }

  // Browsers start sound only after a touch or a key: the first one resumes SDL's audio context.
  function resumeAudio() {
    const sdl = Module.SDL2;
    const context = sdl && sdl.audioContext;
    if (context && context.state !== 'running') context.resume();
  }
  for (const type of ['touchend', 'pointerup', 'keydown']) {
    window.addEventListener(type, resumeAudio, { capture: true });
  }

  // The browser's back button is the game's back key: one entry of history stays in front.
  let ready = false;
  function back() {
    if (ready) Module._tessaly_web_back();
    history.pushState({ tessaly: true }, '');
  }
  window.addEventListener('popstate', back);

  document.addEventListener('visibilitychange', () => {
    if (!ready) return;
    Module._tessaly_web_visibility(document.hidden ? 1 : 0);
    if (document.hidden) flush();
  });

  window.Module = {
    canvas: canvas,
    arguments: args,
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
    setStatus: (text) => { status.textContent = text || ''; },
    preRun: [function () {
      const FS = Module.FS;
      Module.ENV.TESSALY_DATA_DIR = DATA;
      Module.ENV.TESSALY_ASSETS_DIR = '/assets';
      FS.mkdir(DATA);
      FS.mount(Module.IDBFS, {}, DATA);
      Module.addRunDependency('tessaly-data');
      FS.syncfs(true, (err) => {
        if (err) console.error('tessaly: reading IndexedDB failed: ' + err);
        watchWrites(FS);
        Module.removeRunDependency('tessaly-data');
      });
    }],
    onRuntimeInitialized: function () {
      ready = true;
      status.remove();
      history.pushState({ tessaly: true }, '');
    },
    traceTimes: traceTimes,
    // Resolves once every write so far is in IndexedDB.
    storageIdle: function () {
      if (!flushing && !queued) return Promise.resolve();
      return new Promise((resolve) => idleWaiters.push(resolve));
    },
  };

  if ('serviceWorker' in navigator && window.isSecureContext) {
    window.addEventListener('load', () => {
      navigator.serviceWorker.register('sw.js').catch((err) => console.error('tessaly: no service worker: ' + err));
    });
  }
  if (!window.crossOriginIsolated) {
    status.textContent = 'This page needs cross-origin isolation (HTTPS or localhost).';
  }
})();
