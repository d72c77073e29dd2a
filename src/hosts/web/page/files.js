// The data folder (player data, achievements, replays, outbox, token) kept
// in IndexedDB, one record per file holding its whole bytes. The game writes
// its files in Emscripten's in-memory file system, each save a new file
// renamed over the old one; after the steps of a frame the folder is compared
// with what the database holds (a file is new when its node, size or time
// changed), and the changes go to the database in one transaction, so each
// file there is the old one or the new one, whole, and a failed transaction
// changes nothing. The database is read into the folder before the game starts.

const kDatabase = 'zelvoro';
const kStore = 'files';

function request(r) {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

export class Files {
  constructor(log) {
    this.log = log;
    this.db = null;
    this.FS = null;
    this.root = '';
    this.held = new Map(); // path -> { node, size, time }: what the database holds
    this.busy = false;
    this.again = false;
    this.restUntil = 0; // after a refused save, the next try waits a while
  }

  // Opens the database and reads every file of it; resolves to [path, bytes]
  // pairs. Without IndexedDB (a private window of some browsers) the game
  // plays with a folder that lasts as long as the page.
  async open() {
    if (typeof indexedDB === 'undefined') {
      this.log('files: no IndexedDB here; nothing is kept after the page closes');
      return [];
    }
    try {
      const open = indexedDB.open(kDatabase, 1);
      open.onupgradeneeded = () => open.result.createObjectStore(kStore);
      this.db = await request(open);
      const tx = this.db.transaction(kStore, 'readonly');
      const store = tx.objectStore(kStore);
      const [keys, values] = await Promise.all([request(store.getAllKeys()),
                                                request(store.getAll())]);
      const out = [];
      keys.forEach((k, i) => {
        const v = values[i];
        if (typeof k === 'string' && v instanceof Uint8Array) out.push([k, v]);
      });
      return out;
    } catch (e) {
      this.log(`files: cannot open the browser's storage (${e}); nothing is kept`);
      this.db = null;
      return [];
    }
  }

  // Writes what open() read into the folder `root` of the file system.
  restore(FS, root, files) {
    this.FS = FS;
    this.root = root;
    FS.mkdirTree(root);
    for (const [path, bytes] of files) {
      // Only plain relative paths, as the game writes them.
      const parts = path.split('/');
      if (parts.some((p) => p === '' || p === '.' || p === '..')) continue;
      if (parts.length > 1) FS.mkdirTree(`${root}/${parts.slice(0, -1).join('/')}`);
      FS.writeFile(`${root}/${path}`, bytes);
      this.held.set(path, this.stamp(`${root}/${path}`));
    }
  }

  stamp(full) {
    const node = this.FS.lookupPath(full).node;
    return { node, size: node.usedBytes, time: node.timestamp };
  }

  // Every file of the folder now: path -> stamp.
  scan() {
    const seen = new Map();
    const walk = (dir, prefix) => {
      let names;
      try {
        names = this.FS.readdir(dir);
      } catch (e) {
        return;
      }
      for (const name of names) {
        if (name === '.' || name === '..') continue;
        const full = `${dir}/${name}`;
        const rel = prefix ? `${prefix}/${name}` : name;
        let node;
        try {
          node = this.FS.lookupPath(full).node;
        } catch (e) {
          continue;
        }
        if (this.FS.isDir(node.mode)) walk(full, rel);
        else if (this.FS.isFile(node.mode)) seen.set(rel, { node, size: node.usedBytes, time: node.timestamp });
      }
    };
    walk(this.root, '');
    return seen;
  }

  // After the steps of a frame: sends what changed, one transaction at a time.
  sync() {
    if (!this.db || !this.FS) return;
    if (this.busy || performance.now() < this.restUntil) {
      this.again = this.busy;
      return;
    }
    const seen = this.scan();
    const put = [];
    const gone = [];
    for (const [path, s] of seen) {
      const h = this.held.get(path);
      if (!h || h.node !== s.node || h.size !== s.size || h.time !== s.time) put.push([path, s]);
    }
    for (const path of this.held.keys()) if (!seen.has(path)) gone.push(path);
    if (put.length === 0 && gone.length === 0) return;
    let tx;
    try {
      tx = this.db.transaction(kStore, 'readwrite');
      const store = tx.objectStore(kStore);
      // The bytes as they are now: a copy, so later writes cannot change them.
      for (const [path] of put) store.put(this.FS.readFile(`${this.root}/${path}`), path);
      for (const path of gone) store.delete(path);
    } catch (e) {
      this.log(`files: cannot save (${e})`);
      return;
    }
    this.busy = true;
    tx.oncomplete = () => {
      for (const [path, s] of put) this.held.set(path, s);
      for (const path of gone) this.held.delete(path);
      this.finished();
    };
    tx.onabort = () => {
      this.log(`files: the browser refused the save (${tx.error}); trying again later`);
      this.restUntil = performance.now() + 5000;
      this.finished();
    };
  }

  finished() {
    this.busy = false;
    if (this.again) {
      this.again = false;
      this.sync();
    }
  }
}
