// What the browser tests share: a real score server serving the web build on
// a free loopback port with a database of its own, Debian's chromium driven
// over its DevTools protocol, and the few ways a test looks at the page
// (its pixels, its IndexedDB, its console). Every test is bounded: a
// watchdog stops the browser and the server and fails the test when its
// time is up, so nothing is left running whichever way it ends.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const kChromium = process.env.ZELVORO_CHROMIUM || '/usr/bin/chromium';
// The page is the window's default size; the canvas units fit it exactly.
export const kPageWidth = 540;
export const kPageHeight = 900;
const kCanvasWidth = 768;
const kCanvasHeight = 1280;

let playwright;
async function loadDriver() {
  try {
    playwright = await import('playwright-core');
  } catch (e) {
    fail('playwright-core is not installed in tests/web (tools/install-deps.sh runs npm ci there)');
  }
}

function fail(line) {
  console.error(`FAIL ${line}`);
  process.exit(1);
}

// --web DIR --server BIN [--game BIN] [--keep DIR]
export function readArgs(argv = process.argv.slice(2)) {
  const a = {};
  for (let i = 0; i < argv.length; i += 2) {
    const flag = argv[i];
    const value = argv[i + 1];
    if (!['--web', '--server', '--game', '--keep'].includes(flag) || value === undefined)
      fail(`usage: --web DIR --server BIN [--game BIN] [--keep DIR]; got ${flag}`);
    a[flag.slice(2)] = value;
  }
  if (!a.web || !a.server) fail('usage: --web DIR --server BIN [--game BIN] [--keep DIR]');
  // The game's wasm is named by its hash (zelvoro.<hex>.wasm).
  if (!existsSync(join(a.web, 'index.html')) ||
      !readdirSync(a.web).some((n) => /^zelvoro\.[0-9a-f]+\.wasm$/.test(n)))
    fail(`${a.web} holds no web build (tools/build-web.sh makes it; it needs emscripten)`);
  if (!existsSync(kChromium)) fail(`${kChromium} is missing (tools/install-deps.sh installs chromium)`);
  return a;
}

// One test: `body(t)` gets the context; checks are counted and printed as
// they go; the watchdog ends everything after `limitMs`.
export async function runTest(name, limitMs, body) {
  const args = readArgs();
  await loadDriver();
  const t = new TestContext(name, args.keep);
  const dog = setTimeout(async () => {
    t.check(false, `finished within ${limitMs / 1000} s`);
    await t.close();
    process.exit(1);
  }, limitMs);
  try {
    await body(t, args);
  } catch (e) {
    t.check(false, `${e.message || e}`);
    if (t.pageLogs.length) console.log(`the page's last lines:\n  ${t.pageLogs.slice(-25).join('\n  ')}`);
  } finally {
    clearTimeout(dog);
    await t.close();
  }
  const failed = t.failures > 0 || t.checks === 0;
  console.log(`${name}: ${t.checks - t.failures} passed, ${t.failures} failed`);
  process.exit(failed ? 1 : 0);
}

class TestContext {
  constructor(name, keepDir) {
    this.name = name;
    this.keepDir = keepDir;
    this.checks = 0;
    this.failures = 0;
    this.scratch = mkdtempSync(join(tmpdir(), 'zelvoro-browser-'));
    this.server = null;
    this.browser = null;
    this.pageLogs = [];
    this.keep = null;
  }

  check(ok, what) {
    ++this.checks;
    if (!ok) ++this.failures;
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
    return ok;
  }

  // The score server with a fresh SQLite database, serving `web` at /play/.
  async startServer(serverBin, web) {
    this.server = await ScoreServer.start(serverBin, web, this.scratch);
    return this.server;
  }

  async launch() {
    this.browser = await playwright.chromium.launch({
      executablePath: kChromium,
      headless: true,
      // The test's own user is often root, whom chromium's sandbox refuses.
      args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required',
             '--disable-background-timer-throttling', '--disable-renderer-backgrounding'],
      timeout: 60000,
    });
    return this.browser;
  }

  // A page of a fresh browser context (its own cache and IndexedDB), its
  // console kept, at the window's default size.
  async newPage(context) {
    const ctx = context || (await this.browser.newContext({
      viewport: { width: kPageWidth, height: kPageHeight }, deviceScaleFactor: 1,
    }));
    const page = await ctx.newPage();
    page.setDefaultTimeout(30000);
    page.on('console', (m) => this.pageLogs.push(m.text()));
    page.on('pageerror', (e) => this.pageLogs.push(`pageerror: ${e.message || e}`));
    return page;
  }

  // Where a test leaves what a person would look at when it fails.
  keepFile(name, bytes) {
    const dir = this.keepDir || join(this.scratch, 'kept');
    mkdirSync(dir, { recursive: true });
    const path = join(dir, name);
    writeFileSync(path, bytes);
    return path;
  }

  async close() {
    if (this.browser) {
      const b = this.browser;
      this.browser = null;
      await Promise.race([b.close().catch(() => {}), sleep(10000)]);
    }
    if (this.server) {
      const s = this.server;
      this.server = null;
      const status = await s.stop();
      if (status !== 0) console.log(`the score server ended with ${status}:\n${s.output.slice(-2000)}`);
    }
    rmSync(this.scratch, { recursive: true, force: true });
  }
}

export class ScoreServer {
  static async start(bin, web, scratch) {
    const s = new ScoreServer();
    s.output = '';
    s.proc = spawn(bin, ['--listen', '127.0.0.1:0', '--database', `sqlite:${join(scratch, 'scores.db')}`,
                         '--web', web, '--workers', '2'], { stdio: ['ignore', 'pipe', 'pipe'] });
    s.exited = new Promise((resolve) => s.proc.on('exit', (code, sig) => resolve(sig ? 128 : code)));
    const listening = new Promise((resolve, reject) => {
      const read = (chunk) => {
        s.output += chunk;
        const m = /listening on (?:http:\/\/)?(127\.0\.0\.1:[0-9]+)/.exec(s.output);
        if (m) resolve(m[1]);
      };
      s.proc.stdout.on('data', read);
      s.proc.stderr.on('data', read);
      s.exited.then((code) => reject(new Error(`the score server ended (${code}): ${s.output.trim()}`)));
    });
    const address = await Promise.race([listening, sleep(30000).then(() => {
      throw new Error('the score server did not start listening within 30 s');
    })]);
    s.origin = `http://${address}`;
    return s;
  }

  async json(path, init) {
    const r = await fetch(this.origin + path, init);
    const text = await r.text();
    let body = null;
    try {
      body = JSON.parse(text);
    } catch {
      body = text;
    }
    return { status: r.status, body, headers: r.headers };
  }

  async bytes(path) {
    const r = await fetch(this.origin + path);
    return { status: r.status, body: Buffer.from(await r.arrayBuffer()) };
  }

  // SIGTERM, then SIGKILL if it has not stopped in 10 s.
  async stop() {
    if (this.proc.exitCode !== null || this.proc.signalCode !== null) return this.proc.exitCode ?? 128;
    this.proc.kill('SIGTERM');
    const code = await Promise.race([this.exited, sleep(10000).then(() => null)]);
    if (code !== null) return code;
    this.proc.kill('SIGKILL');
    await this.exited;
    return 137;
  }
}

// What a page asks of the network, through the DevTools protocol: each
// request as { url, status, wireStatus (as the server sent it: a 304 the
// browser then answers from its cache it reports as 200), bytes (as they
// came, headers too), cached (from the browser's cache, no request made),
// cacheControl, done }. `take()` gives the requests since the last take.
export async function watchNetwork(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Network.enable');
  const byId = new Map();
  let list = [];
  cdp.on('Network.requestWillBeSent', (e) => {
    if (!/^https?:/.test(e.request.url)) return;
    // A redirect reuses the id: its first answer counts as a request of its own.
    const r = { url: e.request.url, status: 0, wireStatus: 0, bytes: 0, cached: false, cacheControl: '',
                done: false };
    byId.set(e.requestId, r);
    list.push(r);
  });
  cdp.on('Network.requestServedFromCache', (e) => {
    const r = byId.get(e.requestId);
    if (r) r.cached = true;
  });
  cdp.on('Network.responseReceived', (e) => {
    const r = byId.get(e.requestId);
    if (!r) return;
    r.status = e.response.status;
    r.cached ||= e.response.fromDiskCache || e.response.fromPrefetchCache || false;
    const h = e.response.headers || {};
    r.cacheControl = h['Cache-Control'] ?? h['cache-control'] ?? '';
  });
  cdp.on('Network.responseReceivedExtraInfo', (e) => {
    const r = byId.get(e.requestId);
    if (r) r.wireStatus = e.statusCode;
  });
  cdp.on('Network.loadingFinished', (e) => {
    const r = byId.get(e.requestId);
    if (!r) return;
    r.bytes = e.encodedDataLength;
    r.done = true;
  });
  cdp.on('Network.loadingFailed', (e) => {
    const r = byId.get(e.requestId);
    if (r) r.done = true;
  });
  return {
    cdp,
    take() {
      const got = list;
      list = [];
      return got;
    },
    peek() {
      return list.slice();
    },
  };
}

// The link of 150 ms and 1.6 Mbit/s (750 kbit/s up) of a phone on a slow
// network, as the browser's own throttling makes it.
export async function slowLink(cdp) {
  await cdp.send('Network.emulateNetworkConditions', {
    offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8,
  });
}

export function sleep(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

// Polls `test` until it gives a truthy value; throws after `ms`.
export async function until(what, ms, test, everyMs = 250) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await test();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out after ${ms / 1000} s waiting for ${what}`);
    await sleep(everyMs);
  }
}

// A point in canvas units, in the page's pixels.
export function pagePoint(x, y) {
  return [(x * kPageWidth) / kCanvasWidth, (y * kPageHeight) / kCanvasHeight];
}

// A touch of the primary pointer from `from` to `to` (canvas units), as
// pointer events sent through the DevTools protocol.
export async function swipe(page, from, to, moves = 6) {
  await page.mouse.move(...pagePoint(...from));
  await page.mouse.down();
  for (let k = 1; k <= moves; ++k) {
    const x = from[0] + ((to[0] - from[0]) * k) / moves;
    const y = from[1] + ((to[1] - from[1]) * k) / moves;
    await page.mouse.move(...pagePoint(x, y));
  }
  await page.mouse.up();
}

export async function tap(page, x, y) {
  await page.mouse.click(...pagePoint(x, y));
}

// The data folder the page keeps in IndexedDB: path -> bytes.
export async function dataFolder(page) {
  const entries = await page.evaluate(async () => {
    // Opening a database that is not there would make an empty one, which
    // the game would then find without its store.
    if (!(await indexedDB.databases()).some((d) => d.name === 'zelvoro')) return [];
    return new Promise((resolve, reject) => {
      const open = indexedDB.open('zelvoro');
      open.onsuccess = () => {
        const db = open.result;
        if (!db.objectStoreNames.contains('files')) {
          db.close();
          resolve([]);
          return;
        }
        const store = db.transaction('files').objectStore('files');
        const keys = store.getAllKeys();
        const values = store.getAll();
        values.onsuccess = () => {
          db.close();
          resolve(keys.result.map((k, i) => [k, Array.from(values.result[i])]));
        };
        values.onerror = () => reject(values.error);
      };
      open.onerror = () => reject(open.error);
    });
  });
  return new Map(entries.map(([k, v]) => [k, Buffer.from(v)]));
}

// Puts files into the page's data folder before the game first opens it, as
// a player who had played before would have them: from a same-origin page
// that is not the game, into the database the game reads at its start.
export async function seedDataFolder(page, origin, files) {
  await page.goto(`${origin}/`);
  await page.evaluate((entries) => new Promise((resolve, reject) => {
    const open = indexedDB.open('zelvoro', 1);
    open.onupgradeneeded = () => open.result.createObjectStore('files');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const tx = db.transaction('files', 'readwrite');
      for (const [path, text] of entries) tx.objectStore('files').put(new TextEncoder().encode(text), path);
      tx.oncomplete = () => {
        db.close();
        resolve();
      };
      tx.onerror = () => reject(tx.error);
    };
  }), Object.entries(files));
}

// Colour figures of a PNG (a screenshot), decoded by the browser itself in
// a blank page of its own. `regions` name rectangles [x, y, w, h] in page
// pixels; each gets the share of its pixels in each colour class, its number
// of colours, its most common colour and that colour's share. With
// `reverseOf: [region, of]`, `region` also gets the share of its pixels whose
// hue is the reverse of the most common colour of `of`.
export async function pixelFigures(browser, png, regions, reverseOf) {
  const ctx = await browser.newContext();
  try {
    const page = await ctx.newPage();
    return await page.evaluate(async ({ b64, regions, reverseOf }) => {
      const img = new Image();
      img.src = `data:image/png;base64,${b64}`;
      await img.decode();
      const c = new OffscreenCanvas(img.width, img.height);
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const classes = {
        white: (r, gr, b) => r > 225 && gr > 225 && b > 225,
        gold: (r, gr, b) => r > 190 && gr > 130 && b < 110 && r - b > 110,
      };
      const out = {};
      const pixels = {};
      for (const [name, [x, y, w, h]] of Object.entries(regions)) {
        const d = g.getImageData(x, y, w, h).data;
        pixels[name] = d;
        const counts = Object.fromEntries(Object.keys(classes).map((k) => [k, 0]));
        const colours = new Map();
        const n = d.length / 4;
        for (let i = 0; i < d.length; i += 4) {
          const [r, gr, b] = [d[i], d[i + 1], d[i + 2]];
          for (const [k, f] of Object.entries(classes)) if (f(r, gr, b)) ++counts[k];
          const key = ((r >> 3) << 10) | ((gr >> 3) << 5) | (b >> 3);
          const e = colours.get(key) || { n: 0, sum: [0, 0, 0] };
          e.n += 1;
          e.sum = [e.sum[0] + r, e.sum[1] + gr, e.sum[2] + b];
          colours.set(key, e);
        }
        let top = null;
        for (const e of colours.values()) if (!top || e.n > top.n) top = e;
        out[name] = {
          ...Object.fromEntries(Object.entries(counts).map(([k, v]) => [k, v / n])),
          distinct: colours.size,
          topShare: top.n / n,
          topColour: top.sum.map((v) => Math.round(v / top.n)),
        };
      }
      if (reverseOf) {
        // A colour's hue as its channels less their mean; the reverse of a
        // colour (255 - c) has the opposite one, whatever grey multiplies it.
        const hue = (r, gr, b) => {
          const m = (r + gr + b) / 3;
          return [r - m, gr - m, b - m];
        };
        const [name, of] = reverseOf;
        const bg = out[of].topColour;
        const h0 = hue(...bg);
        const len0 = Math.hypot(...h0);
        const d = pixels[name];
        let off = 0;
        let reversed = 0;
        for (let i = 0; i < d.length; i += 4) {
          const [r, gr, b] = [d[i], d[i + 1], d[i + 2]];
          if (Math.hypot(r - bg[0], gr - bg[1], b - bg[2]) < 40) continue;
          ++off;
          const h = hue(r, gr, b);
          const len = Math.hypot(...h);
          if (len0 < 20 || len < 12) continue;
          const cos = (h[0] * h0[0] + h[1] * h0[1] + h[2] * h0[2]) / (len * len0);
          if (cos < -0.7) ++reversed;
        }
        const n = d.length / 4;
        out[name].off = off / n;
        out[name].reversed = len0 < 20 ? null : reversed / n;
      }
      return out;
    }, { b64: png.toString('base64'), regions, reverseOf });
  } finally {
    await ctx.close();
  }
}

// The menu as a person sees it, in page pixels at the default size: its
// mode labels and best score in white, the star total's gold star, the title
// in the reverse of the background's colour, and nothing blank.
const kMenuRegions = {
  whole: [0, 0, kPageWidth, kPageHeight],
  labels: [90, 340, 450, 200],
  star: [225, 595, 55, 50],
  title: [40, 70, 460, 120],
  below: [0, 660, kPageWidth, 110],
};

export async function menuFigures(browser, png) {
  const f = await pixelFigures(browser, png, kMenuRegions, ['title', 'below']);
  const failures = [];
  if (f.whole.topShare > 0.9 || f.whole.distinct < 100) failures.push('the page is blank');
  if (f.labels.white < 0.04) failures.push('no white mode labels');
  if (f.star.gold < 0.08) failures.push('no gold star');
  if (f.title.off < 0.15) failures.push('no title over the background');
  // A greyish background has no hue to reverse.
  else if (f.title.reversed !== null && f.title.reversed < 0.05)
    failures.push(`the title is not in the reverse of the background's ${f.below.topColour}`);
  return { ok: failures.length === 0, failures, figures: f };
}

// Waits for the menu, screenshot by screenshot; gives the last screenshot.
export async function waitForMenu(t, page, ms) {
  let last = null;
  let verdict = null;
  const end = Date.now() + ms;
  while (Date.now() < end) {
    last = await page.screenshot();
    verdict = await menuFigures(t.browser, last);
    if (verdict.ok) return { png: last, verdict };
    await sleep(500);
  }
  const kept = last ? t.keepFile('menu-not-shown.png', last) : '(no screenshot)';
  throw new Error(`the menu did not show within ${ms / 1000} s (${verdict?.failures.join(', ')}; ${kept})`);
}

// The native game's verdict on a replay file: its one JSON line.
export function nativeVerify(gameBin, file) {
  let out;
  try {
    out = execFileSync(gameBin, ['--headless', '--replay', file, '--verify'],
                       { encoding: 'utf8', timeout: 120000, env: headlessEnv() });
  } catch (e) {
    out = e.stdout || '';
    if (!out.trim()) throw new Error(`zelvoro --verify failed: ${e.stderr || e.message}`);
  }
  return JSON.parse(out.trim().split('\n').pop());
}

export function headlessEnv() {
  return { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy' };
}

// Swipes across the field from the run's start until it ends (a slashed
// bomb or the lives lost): with the token and seed below, a run of some
// fifteen checkpoints.
function swipeScript() {
  let lines = '';
  for (let i = 0; i < 200; ++i) {
    const s = 40 + i * 35;
    const y = 300 + ((i * 173) % 700);
    lines += `${s} down 70 ${y + 80}\n${s + 2} move 380 ${y + 40}\n${s + 4} move 700 ${y}\n${s + 5} up\n`;
  }
  return lines;
}

// A run's seed comes from the player's token: a token of the test's own
// makes the run the same at every launch.
export const kNativeToken = '5a17e0c0ffee5a17e0c0ffee5a17e0c0';

// The native game plays one Classic run from its start under kNativeToken;
// gives its replay: its path, shelf name and bytes.
export function nativeRun(game, scratch) {
  const data = join(scratch, 'native');
  mkdirSync(data);
  writeFileSync(join(data, 'player_token'), `${kNativeToken}\n`, { mode: 0o600 });
  const script = join(scratch, 'swipes.txt');
  writeFileSync(script, swipeScript());
  execFileSync(game, ['--headless', '--steps', '9000', '--seed', '3', '--start-screen', 'game',
                      '--mode', '0', '--data-dir', data, '--input', script],
               { env: headlessEnv(), timeout: 120000, stdio: ['ignore', 'ignore', 'pipe'] });
  const names = readdirSync(join(data, 'replays')).filter((n) => n.endsWith('.replay'));
  if (names.length !== 1) throw new Error(`the native game kept ${names.length} replays, not 1`);
  const file = join(data, 'replays', names[0]);
  return { file, name: names[0], bytes: readFileSync(file) };
}
