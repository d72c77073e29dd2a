// What the page costs a player: with a cold cache the menu comes within
// 450 KB, each file once and the whole font not among them (the subset
// draws the game's texts as the whole font does); every file but the page
// itself is kept for good (its name is its hash), so a warm reload asks the
// server one thing, the page, which has not changed.
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { runTest, waitForMenu, watchNetwork } from './harness.mjs';

const kFirstFrameBytes = 450 * 1000;
const kForGood = 'public, max-age=31536000, immutable';
// Texts of the game's, each in a font size it uses.
const kTexts = ['LEADERBOARDS', 'Get 100000 score in one game', 'POST MY RUNS', 'sending…',
                '1234567890', 'COMBO x3', 'Zoë Müller'];

await runTest('Browser.PageLoadsLeanAndKeepsItsFilesForGood', 180000, async (t, args) => {
  const server = await t.startServer(args.server, args.web);
  await t.launch();
  const page = await t.newPage();
  const net = await watchNetwork(page);
  const answer = await page.goto(`${server.origin}/play/`);
  const csp = answer.headers()['content-security-policy'] || '';
  t.check(/script-src 'self' 'wasm-unsafe-eval';/.test(csp) && !/unsafe-inline/.test(csp),
          `the page's policy runs no inline script (${csp})`);
  await waitForMenu(t, page, 60000);

  const cold = net.take();
  const page0 = `${server.origin}/play/`;
  const bytes = cold.reduce((n, r) => n + r.bytes, 0);
  t.check(cold.every((r) => r.done && r.status === 200 && !r.cached),
          `a cold load downloads each request (${cold.filter((r) => r.status !== 200 || r.cached)
            .map((r) => `${r.status} ${r.url}`).join(', ')})`);
  const urls = cold.map((r) => r.url);
  const twice = urls.filter((u, i) => urls.indexOf(u) !== i);
  t.check(twice.length === 0, `each file comes once${twice.length ? `: ${twice.join(', ')} twice` : ''}`);
  t.check(bytes <= kFirstFrameBytes,
          `the menu comes with ${(bytes / 1000).toFixed(1)} KB in ${cold.length} requests ` +
          `(at most ${kFirstFrameBytes / 1000} KB)`);
  const wholeFont = cold.filter((r) => /fonts\/DejaVuSans-Bold\.[0-9a-f]+\.ttf$/.test(r.url));
  t.check(wholeFont.length === 0, 'the whole font is not fetched for the menu');
  const badCaching = cold.filter((r) => r.url.startsWith(page0) &&
    r.cacheControl !== (r.url === page0 ? 'no-cache' : kForGood));
  t.check(badCaching.length === 0 && cold.some((r) => r.cacheControl === kForGood),
          `the page is asked again each time, every file it loads kept for good` +
          `${badCaching.map((r) => `; ${r.url}: ${r.cacheControl}`).join('')}`);

  // A warm reload: the page's validator makes it a 304, the rest comes from
  // the cache without a word to the server.
  await page.reload();
  await waitForMenu(t, page, 60000);
  const warm = net.take().filter((r) => !r.cached);
  t.check(warm.length === 1 && warm[0].url === page0 && warm[0].wireStatus === 304,
          `a warm reload makes one request, for the page, answered 304 ` +
          `(${warm.map((r) => `${r.wireStatus} ${r.url}`).join(', ')})`);

  // The subset draws the game's texts as wide as the whole font does: the
  // same glyphs and kerning.
  const whole = readdirSync(join(args.web, 'fonts')).filter((n) => /^DejaVuSans-Bold\.[0-9a-f]+\.ttf$/.test(n));
  t.check(whole.length === 1, `the build has the whole font (${whole.join(', ')})`);
  const widths = await page.evaluate(async ({ whole, texts }) => {
    const subset = document.querySelector('link[rel="preload"][href*="fonts/"]').href;
    const faces = [new FontFace('TestSubset', `url(${subset})`), new FontFace('TestWhole', `url(fonts/${whole})`)];
    for (const f of faces) document.fonts.add(await f.load());
    const c = new OffscreenCanvas(1, 1).getContext('2d');
    return texts.map((text) => [24, 44, 64].map((px) => ['TestSubset', 'TestWhole'].map((family) => {
      c.font = `${px}px ${family}`;
      return c.measureText(text).width;
    })));
  }, { whole: whole[0], texts: kTexts });
  const differ = [];
  widths.forEach((sizes, i) => sizes.forEach(([a, b]) => {
    if (a !== b) differ.push(`"${kTexts[i]}" ${a} against ${b}`);
  }));
  t.check(differ.length === 0, `the subset draws the game's texts as the whole font does${differ.length ? `: ${differ.join('; ')}` : ''}`);
});
