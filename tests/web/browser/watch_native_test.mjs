// A run the native game played and recorded, posted to the score server,
// watched in the page at /play/#watch=ID: the page re-simulates it to its end
// with every checkpoint of the native recording equal.
import { kNativeToken, nativeRun, nativeVerify, runTest, sleep, until } from './harness.mjs';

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
    headers: { authorization: `Bearer ${kNativeToken}`, 'x-player-name': 'Native',
               'content-type': 'application/octet-stream' },
  });
  t.check(posted.status === 201 && posted.body.score === native.score,
          `the server ranks the native run (${posted.status} ${JSON.stringify(posted.body)})`);
  const id = posted.body.id;

  await t.launch();
  const page = await t.newPage();
  // Without ?log the console still says how the watched run went.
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
