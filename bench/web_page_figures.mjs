// Usage: node bench/web_page_figures.mjs --web DIR --server BIN [--loads N] [--screenshot FILE]
// The web build's figures, over loopback from a real score server, in
// Debian's chromium, headless: for each of N loads with a cold cache (a new
// browser context), the time from the request to the game's first frame and
// the bytes downloaded until the menu shows (compressed, as they came, with
// their headers); then the frames a second on the game screen, counted by
// the page (frames the game drew) and by the browser (animation frames).
// Prints the figures beside their targets; --screenshot writes a PNG of the
// game screen, for the README.
import { mkdirSync } from 'node:fs';
import { dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const harness = await import(`${here}/../tests/web/browser/harness.mjs`);
const { chromium } = await import(`${here}/../tests/web/node_modules/playwright-core/index.mjs`);
const { ScoreServer, kChromium, sleep, swipe, tap, until } = harness;

const kFirstFrameTargetMs = 1500;
const kDownloadTargetBytes = 3 * 1024 * 1024;
const kFpsTarget = 60;

const args = { loads: '5' };
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) args[argv[i].replace(/^--/, '')] = argv[i + 1];
if (!args.web || !args.server) {
  console.error('usage: node bench/web_page_figures.mjs --web DIR --server BIN [--loads N] [--screenshot FILE]');
  process.exit(2);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const scratch = `${process.env.TMPDIR || '/tmp'}/zelvoro-web-figures-${process.pid}`;
mkdirSync(scratch, { recursive: true });
const server = await ScoreServer.start(args.server, args.web, scratch);
const browser = await chromium.launch({ executablePath: kChromium, headless: true,
                                        args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'] });
const watchdog = setTimeout(async () => {
  console.error('web_page_figures: not done within 5 minutes');
  await browser.close().catch(() => {});
  await server.stop();
  process.exit(1);
}, 300000);

// The browser's own animation frames, counted from the page's start.
const countFrames = () => {
  window.__zelAnimationFrames = 0;
  const tick = () => {
    ++window.__zelAnimationFrames;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
};

async function coldLoad() {
  const context = await browser.newContext({ viewport: { width: 540, height: 900 } });
  const page = await context.newPage();
  await page.addInitScript(countFrames);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.setCacheDisabled', { cacheDisabled: false });
  // What came over the network; the page's own blob: pictures are not.
  const fromServer = new Set();
  cdp.on('Network.requestWillBeSent', (e) => {
    if (/^https?:/.test(e.request.url)) fromServer.add(e.requestId);
  });
  let bytes = 0;
  let requests = 0;
  cdp.on('Network.loadingFinished', (e) => {
    if (!fromServer.has(e.requestId)) return;
    bytes += e.encodedDataLength;
    ++requests;
  });
  await page.goto(`${server.origin}/play/`);
  const firstFrame = await until('the first frame', 30000, () =>
    page.evaluate(() => window.zelvoro?.firstFrameMs || 0), 20);
  // Everything the menu needs has come once the menu shows.
  const shot = await until('the menu', 30000, async () => {
    const png = await page.screenshot();
    const v = await harness.menuFigures(browser, png);
    return v.ok ? png : null;
  }, 300);
  return { context, page, firstFrame, bytes, requests, shot };
}

try {
  const loads = [];
  for (let i = 0; i < Number(args.loads); ++i) {
    const l = await coldLoad();
    loads.push(l);
    if (i < Number(args.loads) - 1) await l.context.close();
  }
  const firstFrames = loads.map((l) => l.firstFrame);
  const bytes = loads.map((l) => l.bytes);
  console.log(`first frame after the request, cold cache: median ${Math.round(median(firstFrames))} ms, ` +
              `worst ${Math.round(Math.max(...firstFrames))} ms of ${loads.length} loads ` +
              `(target ${kFirstFrameTargetMs} ms)${median(firstFrames) <= kFirstFrameTargetMs ? '' : '  OVER'}`);
  console.log(`download until the menu: ${(median(bytes) / 1048576).toFixed(2)} MiB compressed in ` +
              `${loads[0].requests} requests (target ${kDownloadTargetBytes / 1048576} MiB)` +
              `${median(bytes) <= kDownloadTargetBytes ? '' : '  OVER'}`);

  // The game screen: Classic, a few swipes, then frames counted while it plays.
  const { page } = loads[loads.length - 1];
  await tap(page, 234, 600);
  await sleep(1000);
  const before = await page.evaluate(() => [window.zelvoro.frames, window.__zelAnimationFrames, performance.now()]);
  for (let i = 0; i < 10; ++i) {
    const y = 380 + ((i * 173) % 640);
    await swipe(page, i % 2 ? [700, y] : [70, y + 80], i % 2 ? [70, y + 120] : [700, y]);
  }
  if (args.screenshot) {
    // Smaller for the README: the game fits any window.
    await page.setViewportSize({ width: 360, height: 600 });
    await sleep(100);
    await page.screenshot({ path: args.screenshot });
    await page.setViewportSize({ width: 540, height: 900 });
  }
  await sleep(Math.max(0, 3000 - (await page.evaluate(() => performance.now())) + before[2]));
  const after = await page.evaluate(() => [window.zelvoro.frames, window.__zelAnimationFrames, performance.now()]);
  const seconds = (after[2] - before[2]) / 1000;
  const drawn = (after[0] - before[0]) / seconds;
  const animation = (after[1] - before[1]) / seconds;
  console.log(`frames a second on the game screen: ${drawn.toFixed(1)} drawn by the game, ` +
              `${animation.toFixed(1)} animation frames of the browser, over ${seconds.toFixed(1)} s ` +
              `(target ${kFpsTarget})${drawn >= kFpsTarget - 3 ? '' : '  UNDER'}`);
  if (args.screenshot) console.log(`screenshot: ${args.screenshot}`);
} finally {
  clearTimeout(watchdog);
  await browser.close().catch(() => {});
  await server.stop();
}
