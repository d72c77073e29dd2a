// Usage: node browser_test.mjs WEB_DIR ZELVORO_BINARY
// The game in a real browser: Debian's chromium, headless, driven over its
// DevTools protocol. The page is served from a server of this test's own on a
// free loopback port, with the headers the score server gives it; the run
// to watch is one the native game recorded. Figures (first frame, frames a
// second) are printed, not judged: speed belongs to the benchmarks.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, sep } from 'node:path';
import puppeteer from 'puppeteer-core';

const [webDir, binary] = process.argv.slice(2);
if (!webDir || !binary || !existsSync(join(webDir, 'index.html'))) {
  console.error('usage: node browser_test.mjs WEB_DIR ZELVORO_BINARY (WEB_DIR from tools/build-web.sh)');
  process.exit(2);
}
const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.css': 'text/css', '.json': 'application/json', '.svg': 'image/svg+xml',
  '.wasm': 'application/wasm', '.ttf': 'font/ttf', '.png': 'image/png',
};
const kPolicy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; " +
  "img-src 'self' blob:; connect-src 'self'; font-src 'self'; object-src 'none'; base-uri 'none'; " +
  "frame-ancestors 'none'";

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
}

const scratch = mkdtempSync(join(tmpdir(), 'zelvoro-browser-'));
const replays = new Map(); // run id -> bytes
let server;
let browser;
const pageLogs = [];
let current = null; // the page under test, for a picture of a failure

function serve() {
  const root = normalize(webDir) + sep;
  server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    const run = /^\/api\/v1\/runs\/([0-9]+)\/replay$/.exec(url.pathname);
    if (run && replays.has(run[1])) {
      res.writeHead(200, { 'content-type': 'application/octet-stream' });
      return res.end(replays.get(run[1]));
    }
    const file = normalize(join(root, decodeURIComponent(url.pathname === '/' ? '/index.html' : url.pathname)));
    if (!file.startsWith(root) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404);
      return res.end();
    }
    res.writeHead(200, { 'content-type': kTypes[extname(file)] || 'application/octet-stream',
                         'content-security-policy': kPolicy, 'cache-control': 'no-cache' });
    res.end(readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

// A Classic run the native game plays and records: the replay to watch.
function nativeReplay() {
  const data = join(scratch, 'native');
  const script = join(scratch, 'swipes.txt');
  let lines = '';
  for (let i = 0; i < 40; ++i) {
    const s = 60 + i * 45;
    lines += `${s} down 100 ${500 + (i % 5) * 90}\n${s + 2} move 380 ${560 + (i % 3) * 70}\n`;
    lines += `${s + 4} move 660 ${520 + (i % 4) * 80}\n${s + 5} up\n`;
  }
  writeFileSync(script, lines);
  execFileSync(binary, ['--headless', '--steps', '6000', '--seed', '7', '--start-screen', 'game',
                        '--mode', '0', '--data-dir', data, '--input', script],
               { env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy' } });
  const dir = join(data, 'replays');
  const names = existsSync(dir) ? readdirSync(dir).filter((n) => n.endsWith('.replay')) : [];
  return names.length ? readFileSync(join(dir, names[0])) : null;
}

async function pageOf(url, logs) {
  const page = await browser.newPage();
  await page.setViewport({ width: 540, height: 900 });
  page.on('console', (m) => logs.push(m.text()));
  page.on('pageerror', (e) => logs.push(`pageerror: ${e.message || e}`));
  await page.goto(url);
  return page;
}

async function until(what, timeoutMs, test) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = await test();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

// The menu as drawn: a background of one colour (a random one, drifting)
// over most of the page, lit everywhere, and the white disc of the middle
// button of its bottom row.
function menuLook(page) {
  return page.evaluate(() => {
    const c = document.getElementById('game');
    const d = c.getContext('2d', { willReadFrequently: true }).getImageData(0, 0, c.width, c.height).data;
    const counts = new Map();
    let lit = 0, n = 0;
    for (let i = 0; i < d.length; i += 4 * 97) {
      ++n;
      if (d[i] + d[i + 1] + d[i + 2] > 60) ++lit;
      const key = (d[i] >> 4) * 256 + (d[i + 1] >> 4) * 16 + (d[i + 2] >> 4);
      counts.set(key, (counts.get(key) || 0) + 1);
    }
    const background = Math.max(...counts.values()) / n;
    const k = c.width / 540;
    const at = (Math.round(828 * k) * c.width + Math.round(270 * k)) * 4;
    const disc = d[at] > 215 && d[at + 1] > 215 && d[at + 2] > 215;
    return { lit: lit / n, background, colours: counts.size, disc };
  });
}
const isMenu = (m) => m.lit > 0.9 && m.background > 0.15 && m.colours > 50 && m.disc;

function dataFile(page, key) {
  return page.evaluate((key) => new Promise((resolve, reject) => {
    const open = indexedDB.open('zelvoro', 1);
    open.onsuccess = () => {
      const r = open.result.transaction('files').objectStore('files').get(key);
      r.onsuccess = () => resolve(r.result ? Array.from(r.result) : null);
      r.onerror = () => reject(r.error);
    };
    open.onerror = () => reject(open.error);
  }), key);
}

function dataFiles(page) {
  return page.evaluate(() => new Promise((resolve, reject) => {
    const open = indexedDB.open('zelvoro', 1);
    open.onsuccess = () => {
      const r = open.result.transaction('files').objectStore('files').getAllKeys();
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    };
    open.onerror = () => reject(open.error);
  }));
}

// A canvas point (768 x 1280 view, fitted to the 540 x 900 page) in page pixels.
const at = (x, y) => [x * 540 / 768, y * 900 / 1280];

async function swipe(page, from, to) {
  await page.mouse.move(...at(...from));
  await page.mouse.down();
  for (let k = 1; k <= 6; ++k)
    await page.mouse.move(...at(from[0] + (to[0] - from[0]) * k / 6, from[1] + (to[1] - from[1]) * k / 6));
  await page.mouse.up();
}

async function main() {
  const port = await serve();
  const origin = `http://127.0.0.1:${port}`;
  browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium', headless: true, userDataDir: join(scratch, 'profile'),
    args: ['--no-sandbox', '--window-size=540,900', '--autoplay-policy=no-user-gesture-required'],
  });

  // The menu, from a cold cache.
  const logs = pageLogs;
  let page = await pageOf(`${origin}/`, logs);
  current = page;
  await until('the first frame', 15000, () => page.evaluate(() => window.zelvoro?.firstFrameMs > 0));
  console.log(`figure: first frame ${Math.round(await page.evaluate(() => window.zelvoro.firstFrameMs))} ms after the request`);
  const menu = await until('the menu', 30000, async () => {
    const m = await menuLook(page);
    return isMenu(m) ? m : null;
  });
  check(isMenu(menu), `the menu shows: ${menu.colours} colours, its background ${(menu.background * 100).toFixed(0)}% of the page`);
  await page.screenshot({ path: join(scratch, 'menu.png') });

  // Classic: its play button, swipes across the falling balls, then Back
  // twice (pause, leave), which ends the run and keeps its replay.
  const frames0 = await page.evaluate(() => window.zelvoro.frames);
  const t0 = Date.now();
  await page.mouse.click(...at(235, 597));
  for (let i = 0; i < 12; ++i) await swipe(page, [80, 500 + (i % 4) * 120], [690, 620 + (i % 3) * 90]);
  const fps = ((await page.evaluate(() => window.zelvoro.frames)) - frames0) / ((Date.now() - t0) / 1000);
  console.log(`figure: ${fps.toFixed(1)} frames a second on the game screen`);
  await page.keyboard.press('Escape');
  await new Promise((r) => setTimeout(r, 500));
  await page.keyboard.press('Escape');
  const kept = await until('the run\'s replay in the browser\'s storage', 20000, async () => {
    const keys = await dataFiles(page);
    return keys.some((k) => k.startsWith('replays/')) ? keys : null;
  });
  check(kept.some((k) => k.startsWith('replays/')), `the run was kept (${kept.length} files in IndexedDB)`);

  // The run recorded in the page re-simulates natively into the same run.
  const recorded = join(scratch, 'browser.replay');
  writeFileSync(recorded, Buffer.from(await dataFile(page, kept.find((k) => k.startsWith('replays/')))));
  let verdict;
  try {
    verdict = execFileSync(binary, ['--headless', '--replay', recorded, '--verify'], { encoding: 'utf8' });
  } catch (e) {
    verdict = `exit ${e.status}: ${e.stdout}`;
  }
  check(!verdict.startsWith('exit'), `the page's replay verifies natively: ${verdict.trim()}`);

  // Reloaded: the same files, read back by the game.
  await page.reload();
  await until('the menu again', 30000, async () => isMenu(await menuLook(page)));
  const again = await dataFiles(page);
  check(kept.every((k) => again.includes(k)), 'the data folder survives a reload');
  check(!logs.some((l) => l.startsWith('pageerror') || /cannot start|damaged/.test(l)),
        'no error in the page');
  await page.close();

  // #watch=ID of a native run: played to its end with every checkpoint equal.
  const replay = nativeReplay();
  check(replay !== null, 'the native game recorded a run');
  if (replay) {
    replays.set('7', replay);
    const watchLogs = [];
    const other = await browser.createBrowserContext();
    const watch = await other.newPage();
    current = watch;
    await watch.setViewport({ width: 540, height: 900 });
    watch.on('console', (m) => watchLogs.push(m.text()));
    await watch.goto(`${origin}/#watch=7`);
    await watch.keyboard.press('ArrowRight'); // fast-forward
    const end = await until('the watched run\'s end', 120000, () =>
      watchLogs.find((l) => /replay watched (to its end|differs)/.test(l)));
    const m = /(\d+) checkpoints equal/.exec(end);
    check(m && Number(m[1]) > 0, `the native run plays in the browser: ${end.replace(/^zelvoro: /, '')}`);
    await other.close();
  }
}

try {
  await main();
} catch (e) {
  check(false, String(e.message || e));
  if (process.env.ZELVORO_TEST_LOGS && current) await current.screenshot({ path: process.env.ZELVORO_TEST_LOGS }).catch(() => {});
  if (process.env.ZELVORO_TEST_LOGS) console.log(pageLogs.filter((l) => !/^zelvoro: [0-9.-]*\s*$/.test(l)).slice(-40).join('\n'));
} finally {
  if (browser) await browser.close().catch(() => {});
  if (server) server.close();
  rmSync(scratch, { recursive: true, force: true });
}
process.exit(failures ? 1 : 0);
