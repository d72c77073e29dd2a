// A name with letters beyond Latin-1, typed into the online panel of the
// page: the run the page then posts ranks under that very name on the
// server's board. (A browser sends a header's text as Latin-1 and refuses
// a letter above U+00FF; the game escapes the name.) The field is named for
// screen readers. The page starts with a font of the game's own characters:
// the whole font comes once such a name is typed, and on another browser
// once the board shows it.
import { kNativeToken, nativeRun, runTest, seedDataFolder, sleep, tap, until, waitForMenu,
         watchNetwork } from './harness.mjs';

const kName = 'Zoë Łucja';
const kWholeFont = /\/fonts\/DejaVuSans-Bold\.[0-9a-f]+\.ttf$/;

await runTest('Browser.NameBeyondLatin1Ranks', 300000, async (t, args) => {
  if (!args.game) throw new Error('--game BIN (the native zelvoro) is needed');
  const server = await t.startServer(args.server, args.web);
  // A run of this player's (the token below) waiting in the outbox, as a
  // run played while posting was off would not be: it goes at a menu entry
  // once posting is on.
  const run = nativeRun(args.game, t.scratch);
  await t.launch();
  const page = await t.newPage();
  await seedDataFolder(page, server.origin, {
    player_token: `${kNativeToken}\n`,
    [`outbox/${run.name}`]: run.bytes.toString('utf8'),
  });
  const net = await watchNetwork(page);
  await page.goto(`${server.origin}/play/?log`);
  await waitForMenu(t, page, 60000);

  // The podium, the globe at the view's top right, the name field; typed
  // as a keyboard would, then Enter; then posting on.
  await tap(page, 698, 880);
  await sleep(800);
  await tap(page, 688, 132);
  await sleep(800);
  await tap(page, 384, 474);
  await page.waitForSelector('#typing:not([hidden])');
  const field = page.getByRole('textbox', { name: 'Player name' });
  t.check((await field.count()) === 1 && (await field.isVisible()),
          'the name field is named "Player name" for screen readers');
  t.check(!net.peek().some((r) => kWholeFont.test(r.url)), 'no whole font before the name is typed');
  await page.keyboard.insertText(kName);
  await until('the whole font, for the typed name', 15000, () =>
    net.peek().some((r) => kWholeFont.test(r.url) && r.done && r.status === 200));
  t.check(true, 'typing the name brings the whole font');
  await page.keyboard.press('Enter');
  await sleep(500);
  await tap(page, 634, 580);
  await sleep(500);
  const online = await until('online.json with the name', 10000, async () =>
    page.evaluate(() => new Promise((resolve) => {
      const open = indexedDB.open('zelvoro');
      open.onsuccess = () => {
        const get = open.result.transaction('files').objectStore('files').get('online.json');
        get.onsuccess = () => {
          open.result.close();
          resolve(get.result ? new TextDecoder().decode(get.result) : null);
        };
      };
    })).then((text) => (text && JSON.parse(text).posting ? JSON.parse(text) : null)));
  t.check(online.name === kName, `the panel keeps the name ${JSON.stringify(online.name)}`);

  // Closed (Back twice), to the ball shop and back: a menu entry posts.
  await page.keyboard.press('Escape');
  await sleep(500);
  await page.keyboard.press('Escape');
  await sleep(800);
  await tap(page, 384, 1180);
  await sleep(1500);
  await tap(page, 384, 1180);
  const board = await until('the run on the Classic board', 90000, async () => {
    const b = await server.json('/api/v1/boards/0');
    return b.status === 200 && b.body.entries?.length ? b.body : null;
  }, 1000);
  const entry = board.entries[0];
  t.check(entry.name === kName, `the board ranks the run under ${JSON.stringify(entry.name)}`);
  const errors = t.pageLogs.filter((l) => l.startsWith('pageerror') || /refused|cannot post/.test(l));
  t.check(errors.length === 0, `no post refused or failed${errors.length ? `: ${errors[0]}` : ''}`);

  // Another browser (a cache of its own) shows the board with that name.
  const other = await t.newPage();
  const otherNet = await watchNetwork(other);
  await other.goto(`${server.origin}/play/`);
  await waitForMenu(t, other, 60000);
  t.check(!otherNet.peek().some((r) => kWholeFont.test(r.url)), 'another browser starts without the whole font');
  await tap(other, 698, 880);
  await until('the whole font, for the name on the board', 15000, () =>
    otherNet.peek().some((r) => kWholeFont.test(r.url) && r.done && r.status === 200));
  t.check(true, 'the board with the name brings the whole font');
});
