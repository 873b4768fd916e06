// The service worker: keeps the game's files of this build and the songs played, so the game
// starts and plays its songs without a network. The game's own requests (the web API, the
// probe, the country lookup, the socket link) always go to the network: offline they fail as
// they would on a phone without a connection.
'use strict';
importScripts('build-id.js');

const BUILD = 'tessaly-build-' + self.TESSALY_BUILD;
const SONGS = 'tessaly-songs';
const FILES = ['./', 'index.html', 'page.js', 'tessaly.js', 'tessaly.wasm', 'tessaly.worker.js', 'tessaly.data',
  'persist.js', 'emoji.ttf', 'wide.ttf', 'manifest.webmanifest', 'icon.svg'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(BUILD).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

// A new build replaces the files of the old ones; the songs stay.
self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('tessaly-build-') && n !== BUILD)
      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

function isSong(url) {
  return /\/tessaly\/(sound|notes)\//.test(url.pathname);
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  if (isSong(url)) {
    // A song's files never change under their name: the cached copy answers first.
    event.respondWith(caches.open(SONGS).then((cache) => cache.match(request).then((hit) => hit ||
      fetch(request).then((response) => {
        if (response.ok) cache.put(request, response.clone());
        return response;
      }))));
    return;
  }
  const scope = new URL(self.registration.scope);
  const path = url.pathname.startsWith(scope.pathname) ? url.pathname.slice(scope.pathname.length) : null;
  if (path !== null && (path === '' || FILES.includes(path))) {
    // The build's files: the network when it answers (a new build shows at once), else the cache.
    event.respondWith(fetch(request).then((response) => {
      if (response.ok) caches.open(BUILD).then((cache) => cache.put(request, response.clone()));
      return response;
    }).catch(() => caches.open(BUILD).then((cache) => cache.match(request, { ignoreSearch: true }))));
  }
});
