// The page for a browser that cannot run the game, and for a keyboard: without
// JavaScript, and without WebAssembly, it says in words what is missing;
// the game's canvas shows a ring when the keyboard brings the focus to it.
import { runTest, waitForMenu } from './harness.mjs';

await runTest('Browser.PageSaysWhatItNeedsAndShowsKeyboardFocus', 150000, async (t, args) => {
  const server = await t.startServer(args.server, args.web);
  await t.launch();
  const url = `${server.origin}/play/`;

  // No JavaScript: a sentence, in light letters over the black page.
  {
    const context = await t.browser.newContext({ javaScriptEnabled: false, viewport: { width: 540, height: 900 } });
    const page = await t.newPage(context);
    await page.goto(url);
    const said = await page.evaluate(() => {
      const p = document.querySelector('noscript p');
      if (!p) return null;
      const box = p.getBoundingClientRect();
      return { text: document.body.innerText.trim(), colour: getComputedStyle(p).color, height: box.height };
    }).catch(() => null);
    // Without scripts evaluate() still runs (it is the test's, not the page's).
    t.check(said !== null && /needs JavaScript/.test(said.text) && said.height > 0 &&
            said.colour === 'rgb(255, 255, 255)',
            `without JavaScript the page says it needs it (${JSON.stringify(said)})`);
    await context.close();
  }

  // No WebAssembly: the notice says so in plain words, with no error of a script.
  {
    const context = await t.browser.newContext({ viewport: { width: 540, height: 900 } });
    await context.addInitScript(() => { delete globalThis.WebAssembly; });
    const page = await t.newPage(context);
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(url);
    const notice = page.locator('#notice');
    await notice.waitFor({ state: 'visible', timeout: 20000 }).catch(() => {});
    const text = (await notice.isVisible()) ? await notice.innerText() : '';
    t.check(/cannot run Zelvoro/.test(text) && /WebAssembly/.test(text) && !/not defined/.test(text),
            `without WebAssembly the page says the browser cannot run the game ("${text}")`);
    t.check(errors.length === 0, `and no script fails${errors.length ? `: ${errors[0]}` : ''}`);
    await context.close();
  }

  // The keyboard's focus on the canvas shows; before it, nothing is drawn
  // around the game.
  {
    const page = await t.newPage();
    await page.goto(url);
    await waitForMenu(t, page, 60000);
    const ring = () => page.evaluate(() => {
      const s = getComputedStyle(document.getElementById('game'));
      return { focused: document.activeElement?.id || '', style: s.outlineStyle, width: parseFloat(s.outlineWidth) };
    });
    const before = await ring();
    t.check(before.focused !== 'game' || before.style === 'none', `no ring before the keyboard (${JSON.stringify(before)})`);
    await page.keyboard.press('Tab');
    const after = await ring();
    t.check(after.focused === 'game' && after.style !== 'none' && after.width >= 2,
            `Tab brings the focus to the game, which shows it (${JSON.stringify(after)})`);
  }
});
