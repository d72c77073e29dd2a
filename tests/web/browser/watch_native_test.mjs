// A run the native game played and recorded, posted to the score server,
// watched in the page at /play/#watch=ID: the page re-simulates it to its end
// with every checkpoint of the native recording equal.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { headlessEnv, nativeVerify, runTest, sleep, until } from './harness.mjs';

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
const kToken = '5a17e0c0ffee5a17e0c0ffee5a17e0c0';

// The native game plays one Classic run from its start; gives its replay.
function nativeRun(game, scratch) {
  const data = join(scratch, 'native');
  mkdirSync(data);
  writeFileSync(join(data, 'player_token'), `${kToken}\n`, { mode: 0o600 });
  const script = join(scratch, 'swipes.txt');
  writeFileSync(script, swipeScript());
  execFileSync(game, ['--headless', '--steps', '9000', '--seed', '3', '--start-screen', 'game',
                      '--mode', '0', '--data-dir', data, '--input', script],
               { env: headlessEnv(), timeout: 120000, stdio: ['ignore', 'ignore', 'pipe'] });
  const names = readdirSync(join(data, 'replays')).filter((n) => n.endsWith('.replay'));
  if (names.length !== 1) throw new Error(`the native game kept ${names.length} replays, not 1`);
  return { file: join(data, 'replays', names[0]), bytes: readFileSync(join(data, 'replays', names[0])) };
}

await runTest('Browser.WatchNativeRun', 300000, async (t, args) => {
  if (!args.game) throw new Error('--game BIN (the native zelvoro) is needed');
  const server = await t.startServer(args.server, args.web);
  const run = nativeRun(args.game, t.scratch);
  const native = nativeVerify(args.game, run.file);
  const checkpoints = (run.bytes.toString('latin1').match(/^# check [0-9]+ [0-9a-f]{16}$/gm) || []).length;
  t.check(native.ok && native.mode === 0 && checkpoints >= 5,
          `the native game recorded a Classic run of ${native.steps} steps, ${checkpoints} checkpoints`);

  const posted = await server.json('/api/v1/runs', {
    method: 'POST', body: run.bytes,
    headers: { authorization: `Bearer ${kToken}`, 'x-player-name': 'Native',
               'content-type': 'application/octet-stream' },
  });
  t.check(posted.status === 201 && posted.body.score === native.score,
          `the server ranks the native run (${posted.status} ${JSON.stringify(posted.body)})`);
  const id = posted.body.id;

  await t.launch();
  const page = await t.newPage();
  await page.goto(`${server.origin}/play/#watch=${id}`);
  // Fast-forward, once the game has started and takes keys.
  await until('the game to start', 60000, () => t.pageLogs.some((l) => /watching a replay/.test(l)));
  await sleep(500);
  await page.keyboard.press('ArrowRight');
  const verdict = await until('the watched run\'s end', 200000, async () =>
    t.pageLogs.find((l) => /replay watched (to its end|differs)/.test(l)), 500);
  const m = /to its end: ([0-9]+) checkpoints equal/.exec(verdict);
  t.check(m !== null && Number(m[1]) === checkpoints,
          `the page plays the native run to its end with all ${checkpoints} checkpoints equal (${verdict})`);
  const errors = t.pageLogs.filter((l) => l.startsWith('pageerror') || /cannot (start|watch)/.test(l));
  t.check(errors.length === 0, `no error in the page${errors.length ? `: ${errors[0]}` : ''}`);
});
