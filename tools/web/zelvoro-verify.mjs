#!/usr/bin/env node
// Usage: node zelvoro-verify.mjs FILE
// The WebAssembly build of the replay verifier, in node: prints the same JSON
// line as `zelvoro --headless --replay FILE --verify` and exits with the same
// status. The pictures' manifest is the one beside this file unless
// ZELVORO_ASSETS names another folder, as for the native program.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const env = { ...process.env };
if (!env.ZELVORO_ASSETS) env.ZELVORO_ASSETS = join(here, 'assets');

// The Emscripten module runs main as it loads, with these arguments, and
// ends the process with main's status. Its bytes are handed over read: its
// own loader would fetch() a file path, which node's fetch refuses.
const createVerifier = createRequire(import.meta.url)(join(here, 'zelvoro-verify-core.cjs'));
createVerifier({
  arguments: process.argv.slice(2),
  wasmBinary: readFileSync(join(here, 'zelvoro-verify-core.wasm')),
  preRun: [
    (m) => {
      for (const [k, v] of Object.entries(env)) m.ENV[k] = v;
    },
  ],
});
