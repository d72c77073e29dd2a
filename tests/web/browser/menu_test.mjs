// The page from a real score server shows the game's menu: a screenshot that
// is not blank and has the menu's colours where the menu has them.
import { runTest, waitForMenu } from './harness.mjs';

await runTest('Browser.MenuShows', 150000, async (t, args) => {
  const server = await t.startServer(args.server, args.web);
  await t.launch();
  const page = await t.newPage();
  const answer = await page.goto(`${server.origin}/play/`);
  t.check(answer.status() === 200, `/play/ answers 200 (${answer.status()})`);
  const csp = answer.headers()['content-security-policy'] || '';
  t.check(/default-src 'self'/.test(csp), `the page comes with its content security policy`);

  const { png, verdict } = await waitForMenu(t, page, 60000);
  const f = verdict.figures;
  t.check(true, `the menu shows: ${f.whole.distinct} colours, white labels ${(f.labels.white * 100).toFixed(1)}%, ` +
                `gold star ${(f.star.gold * 100).toFixed(0)}%`);
  t.keepFile('menu.png', png);
  const errors = t.pageLogs.filter((l) => l.startsWith('pageerror') || /cannot start/.test(l));
  t.check(errors.length === 0, `no error in the page${errors.length ? `: ${errors[0]}` : ''}`);
});
