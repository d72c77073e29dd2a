// The page around the game: it asks no host but its own and nothing that is
// not there (no promotion unless one is set, a favicon of its own), keeps
// the console for ?log, stays on Back at the menu (a tab cannot be closed
// by its page), and its fullscreen button covers no button of the game,
// on any screen at any size.
import { runTest, sleep, tap, waitForMenu } from './harness.mjs';

const kSizes = [[390, 844], [540, 900], [360, 640], [320, 480], [844, 390], [1280, 720], [1024, 1366]];

// The game's buttons the page's fullscreen button overlaps, at each size,
// and the fewest buttons a size had.
async function coveredButtons(page) {
  const covered = [];
  let fewest = Infinity;
  for (const [width, height] of kSizes) {
    await page.setViewportSize({ width, height });
    // The game refits at its next steps.
    await sleep(700);
    const { button, buttons } = await page.evaluate(() => ({
      button: document.getElementById('fullscreen').getBoundingClientRect().toJSON(),
      buttons: window.zelvoro.buttons(),
    }));
    fewest = Math.min(fewest, buttons.length);
    for (const b of buttons) {
      if (b.left < button.right && button.left < b.right && b.top < button.bottom && button.top < b.bottom)
        covered.push(`${width}x${height}: [${[b.left, b.top, b.right, b.bottom].map(Math.round)}]`);
    }
  }
  // Back to the size the taps below are placed for.
  await page.setViewportSize({ width: 540, height: 900 });
  await sleep(700);
  return { covered, fewest };
}

await runTest('Browser.PageAsksNothingAndCoversNoButton', 240000, async (t, args) => {
  const server = await t.startServer(args.server, args.web);
  await t.launch();
  const page = await t.newPage();
  const elsewhere = [];
  const failed = [];
  // The pictures are drawn from blob: copies of the page's own files.
  const own = (url) => url.startsWith(`${server.origin}/`) || /^(blob|data):/.test(url);
  page.on('request', (r) => { if (!own(r.url())) elsewhere.push(r.url()); });
  page.on('response', (r) => { if (r.status() >= 400) failed.push(`${r.status()} ${r.url()}`); });
  page.on('requestfailed', (r) => failed.push(`failed ${r.url()}`));

  await page.goto(`${server.origin}/play/`);
  await waitForMenu(t, page, 60000);
  await sleep(4000);
  const lines = t.pageLogs.slice();
  t.check(lines.length === 0, `without ?log the console stays empty (${lines.length} lines` +
                              `${lines.length ? `: ${lines.slice(0, 3).join(' | ')}` : ''})`);
  t.check(elsewhere.length === 0, `the page asks no other host${elsewhere.length ? `: ${elsewhere[0]}` : ''}`);
  t.check(failed.length === 0, `every request is answered${failed.length ? `: ${failed.join(', ')}` : ''}`);

  const icon = await page.evaluate(async () => {
    const link = document.querySelector('link[rel~="icon"]');
    if (!link) return null;
    const img = new Image();
    img.src = link.href;
    await img.decode().catch(() => {});
    return { href: link.href, width: img.naturalWidth };
  });
  const iconFile = icon && (await fetch(icon.href));
  t.check(icon !== null && icon.width > 0 && iconFile.status === 200 &&
          iconFile.headers.get('content-type') === 'image/svg+xml',
          `the page has a favicon, an SVG picture (${JSON.stringify(icon)})`);

  // With ?log the console has the game's log. On the menu, Back leaves the
  // game running.
  await page.goto(`${server.origin}/play/?log`);
  await waitForMenu(t, page, 60000);
  t.check(t.pageLogs.some((l) => l.startsWith('zelvoro: ')), 'with ?log the game logs to the console');
  await page.keyboard.press('Backspace');
  await sleep(1500);
  const before = await page.evaluate(() => window.zelvoro.frames);
  await sleep(1000);
  const after = await page.evaluate(() => ({
    frames: window.zelvoro.frames, notice: document.getElementById('notice').hidden ? '' :
      document.getElementById('notice').textContent,
  }));
  t.check(after.frames > before && after.notice === '',
          `Back on the menu does not end the game (${after.frames - before} frames, notice "${after.notice}")`);

  // Every screen with buttons: each at every size.
  await page.goto(`${server.origin}/play/`);
  await waitForMenu(t, page, 60000);
  const screens = [
    ['the menu', async () => {}],
    ['the achievement list', async () => tap(page, 227, 1180), async () => tap(page, 384, 860)],
    ['the leaderboards', async () => tap(page, 698, 880), async () => page.keyboard.press('Escape')],
    ['the ball shop', async () => tap(page, 384, 1180), async () => tap(page, 384, 1180)],
    ['a run of Classic', async () => tap(page, 234, 600)],
    ['the pause menu', async () => tap(page, 654, 38)],
  ];
  for (const [name, open, close] of screens) {
    await open();
    await sleep(1200);
    const { covered, fewest } = await coveredButtons(page);
    t.check(covered.length === 0 && fewest > 0,
            `on ${name} (${fewest}+ buttons) the fullscreen button covers none` +
            `${covered.length ? `: ${covered.join('; ')}` : ''}`);
    if (close) {
      await close();
      await sleep(1200);
    }
  }
});
