// The page's writer into IndexedDB, in a worker of its own: the page hands it the data folder's
// changed files when the game syncs one (a finished write of a file, a committed preference) and
// waits, without a task of its own, until this worker says IndexedDB has them on disk. The records
// are those of Emscripten's IndexedDB file system (one per path: timestamp, mode, contents), so
// the next start reads them back as it always did.
'use strict';

const VERSION = 21;
const STORE = 'FILE_DATA';
let db = null;
let signal = null;

function open(name) {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(name, VERSION);
    request.onupgradeneeded = () => {
      const d = request.result;
      const store = d.objectStoreNames.contains(STORE) ? request.transaction.objectStore(STORE) : d.createObjectStore(STORE);
      if (!store.indexNames.contains('timestamp')) store.createIndex('timestamp', 'timestamp', { unique: false });
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

function commit(puts, deletes) {
  return new Promise((resolve, reject) => {
    // Strict: the transaction completes once its records are on the disk, not only in a cache.
    const tx = db.transaction([STORE], 'readwrite', { durability: 'strict' });
    const store = tx.objectStore(STORE);
    for (const [path, entry] of puts) store.put(entry, path);
    for (const path of deletes) store.delete(path);
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error);
    tx.onabort = () => reject(tx.error || new Error('aborted'));
  });
}

// signal[0]: the number of the last commit answered; signal[1]: 1 when it was stored, 0 if not.
function answer(seq, ok) {
  Atomics.store(signal, 1, ok ? 1 : 0);
  Atomics.store(signal, 0, seq);
  Atomics.notify(signal, 0);
}

onmessage = async (event) => {
  const m = event.data;
  if (m.type === 'open') {
    signal = m.signal;
    try {
      db = await open(m.name);
      postMessage({ type: 'ready' });
    } catch (err) {
      postMessage({ type: 'ready', error: String(err) });
    }
    return;
  }
  try {
    if (!db) throw new Error('no database');
    await commit(m.puts, m.deletes);
    answer(m.seq, true);
  } catch (err) {
    postMessage({ type: 'error', error: String(err) });
    answer(m.seq, false);
  }
};
