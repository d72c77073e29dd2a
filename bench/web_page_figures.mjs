// Usage: node bench/web_page_figures.mjs --web DIR --server BIN [--loads N] [--screenshot FILE]
// The web build's figures, from a real score server, in Debian's chromium,
// headless: for each of N loads with a cold cache (a new browser context),
// over loopback and over a slow phone link (150 ms, 1.6 Mbit/s down and
// 750 kbit/s up, as the browser's own throttling makes it), the time from
// the request to the game's first frame and the bytes downloaded until then
// (compressed, as they came, with their headers); on the slow link also a
// warm reload (the same browser again): its first frame and the requests
// that reached the server. Then the frames a second on the game screen,
// counted by the page (frames the game drew) and by the browser (animation
// frames). Prints the figures beside their targets; --screenshot writes a
// PNG of the game screen, for the README.
import { mkdirSync } from 'node:fs';
import { dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const harness = await import(`${here}/../tests/web/browser/harness.mjs`);
const { chromium } = await import(`${here}/../tests/web/node_modules/playwright-core/index.mjs`);
const { ScoreServer, kChromium, sleep, slowLink, swipe, tap, until, watchNetwork } = harness;

const kFirstFrameTargetMs = 1500;
const kSlowFirstFrameTargetMs = 3000;
const kFirstFrameTargetBytes = 450 * 1000;
const kWarmRequestsTarget = 1;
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
// As the browser tests launch it: a page that another one (the pixel
// figures' own) covers keeps running.
const browser = await chromium.launch({ executablePath: kChromium, headless: true,
                                        args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required',
                                               '--disable-background-timer-throttling',
                                               '--disable-renderer-backgrounding'] });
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

// A page of a new browser context (a cold cache), its first frame and what
// came over the network until then; `slow` throttles it to the phone link.
async function coldLoad(slow) {
  const context = await browser.newContext({ viewport: { width: 540, height: 900 } });
  const page = await context.newPage();
  await page.addInitScript(countFrames);
  const net = await watchNetwork(page);
  if (slow) await slowLink(net.cdp);
  const load = await firstFrame(page, net, () => page.goto(`${server.origin}/play/`));
  return { context, page, net, ...load };
}

// The first frame after `go` (a navigation or a reload): its time from the
// request, and the bytes and requests that had reached the server by then
// (a file the browser's cache gave is no request).
async function firstFrame(page, net, go) {
  net.take();
  let at = 0;
  let sent = [];
  await go();
  await until('the first frame', 60000, async () => {
    at = await page.evaluate(() => window.zelvoro?.firstFrameMs || 0);
    if (at) sent = net.peek().filter((r) => !r.cached);
    return at;
  }, 20);
  const bytes = sent.filter((r) => r.done).reduce((n, r) => n + r.bytes, 0);
  return { firstFrame: at, bytes, requests: sent.length };
}

async function menuShows(page) {
  return until('the menu', 60000, async () => {
    const png = await page.screenshot();
    const v = await harness.menuFigures(browser, png);
    return v.ok ? png : null;
  }, 300);
}

const kb = (bytes) => `${(bytes / 1000).toFixed(1)} KB`;
const over = (ok) => (ok ? '' : '  OVER');

try {
  const n = Number(args.loads);
  for (const slow of [false, true]) {
    const loads = [];
    for (let i = 0; i < n; ++i) {
      const l = await coldLoad(slow);
      await menuShows(l.page);
      loads.push(l);
      if (i < n - 1 || slow) await l.context.close();
    }
    const target = slow ? kSlowFirstFrameTargetMs : kFirstFrameTargetMs;
    const firstFrames = loads.map((l) => l.firstFrame);
    const bytes = median(loads.map((l) => l.bytes));
    console.log(`${slow ? 'slow link' : 'loopback'}, cold cache: first frame after the request median ` +
                `${Math.round(median(firstFrames))} ms, worst ${Math.round(Math.max(...firstFrames))} ms of ` +
                `${n} loads (target ${target} ms)${over(median(firstFrames) <= target)}; ` +
                `${kb(bytes)} compressed in ${loads[0].requests} requests by then ` +
                `(target ${kb(kFirstFrameTargetBytes)})${over(bytes <= kFirstFrameTargetBytes)}`);
  }
  // Warm: the same browser loads the page again over the slow link.
  {
    const l = await coldLoad(true);
    await menuShows(l.page);
    const warm = [];
    // (Not to the menu each time: from the fourth launch on the game may
    // ask for a rating over it.)
    for (let i = 0; i < n; ++i) {
      warm.push(await firstFrame(l.page, l.net, () => l.page.reload()));
      await sleep(1500);
    }
    await l.context.close();
    const firstFrames = warm.map((w) => w.firstFrame);
    const requests = Math.max(...warm.map((w) => w.requests));
    console.log(`slow link, warm reload: first frame median ${Math.round(median(firstFrames))} ms, worst ` +
                `${Math.round(Math.max(...firstFrames))} ms of ${n}; at most ${requests} requests reached the ` +
                `server (target ${kWarmRequestsTarget})${over(requests <= kWarmRequestsTarget)}, ` +
                `${kb(median(warm.map((w) => w.bytes)))}`);
  }

  const loads = [await coldLoad(false)];
  await menuShows(loads[0].page);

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
