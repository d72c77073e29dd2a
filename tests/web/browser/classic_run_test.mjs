// A run of Classic played in the page with swipes to its end: its replay is
// posted to the score server that served the page and ranked on its board;
// the page reloads with the player's data kept; and the replay the page
// recorded verifies with the native game's verifier, to the same score.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { dataFolder, nativeVerify, runTest, seedDataFolder, sleep, swipe, tap, until, waitForMenu } from './harness.mjs';

const kSaveFile = 'aZVR_save.txt';

// The best Classic score in the player's save (`ZELVORO-STORE 1`, the record
// as JSON, a checksum line).
function bestClassic(save) {
  if (!save) return null;
  const text = save.toString('utf8');
  const json = text.slice(text.indexOf('{'), text.lastIndexOf('}') + 1);
  try {
    return JSON.parse(json).highScoreC ?? null;
  } catch {
    return null;
  }
}

const replaysIn = (folder) => [...folder.keys()].filter((k) => /^replays\/[^/]+\.replay$/.test(k));

await runTest('Browser.ClassicRunRankedKeptVerified', 420000, async (t, args) => {
  if (!args.game) throw new Error('--game BIN (the native zelvoro) is needed');
  const server = await t.startServer(args.server, args.web);
  await t.launch();
  const page = await t.newPage();
  // The player has turned posting on in the online panel (online.json): a
  // page posts nothing before that.
  await seedDataFolder(page, server.origin, {
    'online.json': JSON.stringify({ posting: true, name: 'Swiper', server: server.origin }) + '\n',
  });
  // ?log: the game's debug log in the console, where the end looks for
  // lines of damage.
  await page.goto(`${server.origin}/play/?log`);
  await waitForMenu(t, page, 60000);

  // Classic's play button, swipes across the falling balls, then no more:
  // the balls that fall past take the lives and the run ends; the page then
  // keeps its replay.
  await tap(page, 234, 600);
  await sleep(1500);
  const kSwipes = 10;
  // No swipe once the run is over: one on the game-over dialog could start
  // another run.
  for (let i = 0; i < kSwipes && replaysIn(await dataFolder(page)).length === 0; ++i) {
    const y = 380 + ((i * 173) % 640);
    await swipe(page, i % 2 ? [700, y] : [70, y + 80], i % 2 ? [70, y + 120] : [700, y]);
    await sleep(100);
  }
  const replays = await until('the run\'s end and its replay kept', 240000, async () => {
    const kept = replaysIn(await dataFolder(page));
    return kept.length ? kept : null;
  }, 2000);
  t.check(replays.length === 1, `the run ended and its replay is kept (${replays[0]})`);
  const folder = await dataFolder(page);
  const replay = folder.get(replays[0]);

  // The page posts the run to the server that served it: its board ranks it.
  const board = await until('the run on the Classic board', 60000, async () => {
    const b = await server.json('/api/v1/boards/0');
    return b.status === 200 && b.body.entries?.length ? b.body : null;
  });
  const entry = board.entries[0];
  t.check(board.entries.length === 1 && entry.rank === 1,
          `the board ranks the run first (${JSON.stringify(entry)})`);
  const posted = await server.bytes(`/api/v1/runs/${entry.run}/replay`);
  t.check(posted.status === 200 && posted.body.equals(replay),
          'the server keeps the very replay the page recorded');
  await until('the outbox emptied', 30000, async () =>
    ![...(await dataFolder(page)).keys()].some((k) => k.startsWith('outbox/') && k !== 'outbox/taken'));

  // The replay verifies natively, to the score the board shows.
  const file = join(t.scratch, 'page-run.zrp');
  writeFileSync(file, replay);
  const verdict = nativeVerify(args.game, file);
  t.check(verdict.ok === true && verdict.mode === 0,
          `zelvoro --verify accepts the page's replay: ${JSON.stringify(verdict)}`);
  t.check(verdict.score === entry.score, `the native score ${verdict.score} is the board's ${entry.score}`);

  // Reloaded: the game starts from the data the page kept. The menu saves the
  // player's data as it opens, so a game that had lost it would write a
  // best of 0 over the kept one.
  const best = bestClassic(folder.get(kSaveFile));
  t.check(best === entry.score, `the save holds the run's score as the best (${best})`);
  await page.reload();
  await waitForMenu(t, page, 60000);
  await sleep(1500);
  const again = await dataFolder(page);
  t.check(bestClassic(again.get(kSaveFile)) === best, 'after the reload the save still holds the best');
  t.check(again.get('player_token')?.equals(folder.get('player_token')) === true,
          'the player keeps the same token');
  t.check(again.get(replays[0])?.equals(replay) === true, 'the replay is still kept');
  const errors = t.pageLogs.filter((l) => l.startsWith('pageerror') || /cannot start|damaged/.test(l));
  t.check(errors.length === 0, `no error in the page${errors.length ? `: ${errors[0]}` : ''}`);
});
