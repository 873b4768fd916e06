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

  // The data folder is durable on IndexedDB: when the game syncs a file or folder there (each
  // finished file write and each committed preference does), what changed in the folder is
  // committed to IndexedDB by the writer worker (persist.js) before the sync returns, so a write
  // the game was told is done survives the tab being closed or the browser killed right after.
  // The sync waits by watching a shared flag: the commit runs on the worker's thread, and the
  // game's threads that write wait on this one.
  const COMMIT_WAIT_MS = 10000;
  const EIO = 29;
  const writer = new Worker('persist.js');
  const signal = window.SharedArrayBuffer ? new Int32Array(new SharedArrayBuffer(8)) : null;
  let commits = 0;
  // path -> what IndexedDB holds of it: the file's node (a rename over it brings another), its
  // size and its time. The time alone is in milliseconds, and two commits of one file can fall
  // within one, so the file being synced is always committed too.
  let known = new Map();
  function localEntries(FS) {
    const entries = new Map();
    const check = [DATA];
    while (check.length) {
      const dir = check.pop();
      for (const name of FS.readdir(dir)) {
        if (name === '.' || name === '..') continue;
        const path = dir + '/' + name;
        const stat = FS.stat(path);
        entries.set(path, `${stat.ino}:${stat.size}:${stat.mtime.getTime()}`);
        if (FS.isDir(stat.mode)) check.push(path);
      }
    }
    return entries;
  }
  function commit(FS, synced) {
    const local = localEntries(FS);
    const puts = [];
    const deletes = [];
    for (const [path, state] of local) {
      if (known.get(path) === state && path !== synced) continue;
      const stat = FS.stat(path);
      const entry = { timestamp: stat.mtime, mode: stat.mode };
      if (FS.isFile(stat.mode)) entry.contents = FS.readFile(path);
      puts.push([path, entry]);
    }
    for (const path of known.keys()) if (!local.has(path)) deletes.push(path);
    if (!puts.length && !deletes.length) return 0;
    const seq = ++commits;
    writer.postMessage({ type: 'commit', seq, puts, deletes });
    const end = performance.now() + COMMIT_WAIT_MS;
    while (Atomics.load(signal, 0) !== seq) {
      if (performance.now() > end) {
        console.error('tessaly: IndexedDB did not answer a commit within ' + COMMIT_WAIT_MS + ' ms');
        return EIO;
      }
    }
    if (Atomics.load(signal, 1) !== 1) return EIO;
    known = local;
    return 0;
  }
  // The sync of every file and folder of the in-memory file system (the data folder lives on it)
  // commits the data folder when it is one of its own.
  function makeSyncsDurable(FS) {
    const inData = (stream) => stream && stream.path && (stream.path === DATA || stream.path.startsWith(DATA + '/'));
    const probe = '/.tessaly-sync-probe';   // in the in-memory root, beside the data folder
    FS.writeFile(probe, '');
    const opsOfFiles = FS.lookupPath(probe).node.stream_ops;
    FS.unlink(probe);
    const opsOfFolders = FS.lookupPath(DATA).node.stream_ops;
    for (const ops of new Set([opsOfFiles, opsOfFolders])) {
      const before = ops.fsync;
      ops.fsync = function (stream) {
        if (inData(stream)) return -commit(FS, stream.path);
        return before ? before.apply(this, arguments) : 0;
      };
    }
  }

  // With ?trace=1, the trace's lines as they are written and when (performance.now()), for the
  // tests; a listener set by a test hears each line as it is written.
  const traceLines = [];
  const traceTimes = [];
  let tracePart = '';
  const decoder = new TextDecoder();
  function watchTrace(FS) {
    const write = FS.write;
    FS.write = function (stream, buffer, offset, length) {
      if (stream && stream.path === '/trace.jsonl') {
        const now = performance.now();
        const parts = (tracePart + decoder.decode(buffer.slice(offset, offset + length))).split('\n');
        tracePart = parts.pop();
        for (const line of parts) {
          traceLines.push(line);
          traceTimes.push(now);
        }
        const result = write.apply(this, arguments);
        if (window.tessalyTraceListener) parts.forEach((line) => window.tessalyTraceListener(line));
        return result;
      }
      return write.apply(this, arguments);
    };
  }

  // The large fallback fonts are not in the start's package: fetched once the game says its
  // start-up's work is done (a 10 MB font arriving holds the page's thread for a while), or a few
  // seconds after the first frame if it never says so, written where the game looks for them,
  // and the game told. The game knows from the start that
  // they come later, so that a label drawn before they are there logs no error for them.
  const LATE_FONTS = ['emoji', 'wide'];
  function announceLateFonts() {
    Module.ccall('tessaly_web_fonts_coming', null, ['string'], [LATE_FONTS.map((name) => 'Font/' + name).join('\n')]);
  }
  const LATE_FONTS_AT_THE_LATEST_MS = 8000;
  let lateFontsAsked = false;
  function fetchLateFonts() {
    if (lateFontsAsked) return;
    lateFontsAsked = true;
    Promise.all(LATE_FONTS.map((name) => fetch(name + '.ttf').then((response) => {
      if (!response.ok) throw new Error(name + '.ttf: ' + response.status);
      return response.arrayBuffer();
    }).then((bytes) => Module.FS.writeFile('/assets/Font/' + name + '.ttf', new Uint8Array(bytes)))))
      .then(() => Module._tessaly_web_fonts_arrived())
      .catch((err) => console.error('tessaly: the fallback fonts did not load: ' + err));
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

  // A touch (or a click) is judged as it comes: once the canvas's own handler has handed it to the
  // game, the game runs a frame for it that draws nothing (the next animation frame draws).
  function input() {
    if (ready) Module._tessaly_web_input();
  }
  for (const type of ['touchstart', 'touchend', 'mousedown', 'mouseup']) window.addEventListener(type, input);

  // The browser's back button is the game's back key: one entry of history stays in front.
  let ready = false;
  function back() {
    if (ready) Module._tessaly_web_back();
    history.pushState({ tessaly: true }, '');
  }
  window.addEventListener('popstate', back);

  document.addEventListener('visibilitychange', () => {
    if (ready) Module._tessaly_web_visibility(document.hidden ? 1 : 0);
  });

  // The sound's AudioContext is made while the game's code still downloads and compiles, rather
  // than on the page's thread in the game's start (a twentieth of a second at a phone's speed):
  // SDL's sound takes the one it finds. (The canvas's WebGL context is not made ahead: on a page
  // just opened it waits there for the browser's GPU process and holds up the game's code.)
  function prepareSound() {
    const AudioContext = window.AudioContext || window.webkitAudioContext;
    if (AudioContext && !(Module.SDL2 && Module.SDL2.audioContext)) Module.SDL2 = { audioContext: new AudioContext() };
  }

  window.Module = {
    canvas: canvas,
    // Once tessaly.js has asked for the game's code, while it downloads and compiles.
    preInit: [prepareSound],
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
      if (query.get('trace')) watchTrace(FS);
      // The game starts once the data folder is read back and the writer has its database.
      Module.addRunDependency('tessaly-data');
      let waiting = 2;
      const done = () => { if (--waiting === 0) Module.removeRunDependency('tessaly-data'); };
      FS.syncfs(true, (err) => {
        if (err) console.error('tessaly: reading IndexedDB failed: ' + err);
        known = localEntries(FS);
        makeSyncsDurable(FS);
        done();
      });
      writer.onmessage = (event) => {
        const m = event.data;
        if (m.type === 'ready') {
          if (m.error) console.error('tessaly: the IndexedDB writer cannot open its database: ' + m.error);
          done();
        } else if (m.type === 'error') {
          console.error('tessaly: saving to IndexedDB failed: ' + m.error);
        }
      };
      writer.postMessage({ type: 'open', name: DATA, signal: signal });
    }],
    onRuntimeInitialized: function () {
      announceLateFonts();
      ready = true;
      status.remove();
      history.pushState({ tessaly: true }, '');
      // main() runs next and the first frame at the animation frame after it.
      requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(fetchLateFonts, LATE_FONTS_AT_THE_LATEST_MS)));
    },
    startLateDownloads: fetchLateFonts,
    traceLines: traceLines,
    traceTimes: traceTimes,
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
