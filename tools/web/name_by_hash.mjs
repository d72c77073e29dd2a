#!/usr/bin/env node
// Usage: node tools/web/name_by_hash.mjs PAGE_DIR OUT_DIR
// Copies the page's files from PAGE_DIR into OUT_DIR, each named by its
// content's hash (zelvoro.wasm becomes zelvoro.<16 hex>.wasm), so a server
// may tell browsers to keep them for good: a file that changes gets a new
// name. index.html keeps its name (it is the address players open, and
// names the others). A page file names another as a quoted string, "name",
// 'name' or './name', relative to its own folder; those strings in the
// .html, .js and .css files are rewritten to the new names, leaves first, so
// a file's hash covers the names of what it loads. What index.html does not
// reach, directly or through the files it names, is left out, with a line.
import { createHash } from 'node:crypto';
import { chmodSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, posix } from 'node:path';

const kIndex = 'index.html';
const kHashChars = 16;
const kScanned = /\.(html|js|mjs|css)$/;
// A quoted name: letters, digits and . _ - / only, at least one dot.
const kQuoted = /(["'])(\.\/)?([A-Za-z0-9_\-/]*[A-Za-z0-9_\-]\.[A-Za-z0-9_.\-/]*)\1/g;

function fail(line) {
  console.error(`name_by_hash: ${line}`);
  process.exit(1);
}

const [pageDir, outDir] = process.argv.slice(2);
if (!pageDir || !outDir) fail('usage: node name_by_hash.mjs PAGE_DIR OUT_DIR');

function listFiles(dir, below = '') {
  const names = [];
  for (const e of readdirSync(join(dir, below), { withFileTypes: true })) {
    if (e.name.startsWith('.')) continue;
    const name = below ? `${below}/${e.name}` : e.name;
    if (e.isDirectory()) names.push(...listFiles(dir, name));
    else if (e.isFile()) names.push(name);
  }
  return names.sort();
}

const files = new Map(); // name -> { bytes, mode, refs: [{ start, end, quote, dot, target }] }
for (const name of listFiles(pageDir)) {
  const path = join(pageDir, name);
  files.set(name, { bytes: readFileSync(path), mode: statSync(path).mode & 0o777, refs: [] });
}
if (!files.has(kIndex)) fail(`${pageDir} has no ${kIndex}`);

// Where each scanned file names another page file.
for (const [name, f] of files) {
  if (!kScanned.test(name)) continue;
  const text = f.bytes.toString('utf8');
  for (const m of text.matchAll(kQuoted)) {
    const target = posix.normalize(posix.join(posix.dirname(name), m[3]));
    if (target === name || !files.has(target)) continue;
    f.refs.push({ start: m.index, end: m.index + m[0].length, quote: m[1], dot: m[2] || '', target });
  }
}

// Leaves first; a loop of names could never be hashed.
const order = [];
const state = new Map(); // name -> 'visiting' | 'done'
function visit(name, from) {
  if (state.get(name) === 'done') return;
  if (state.get(name) === 'visiting') fail(`${from} and ${name} name each other`);
  state.set(name, 'visiting');
  for (const r of files.get(name).refs) visit(r.target, name);
  state.set(name, 'done');
  order.push(name);
}
visit(kIndex, kIndex);

const renamed = new Map();
for (const name of order) {
  const f = files.get(name);
  let bytes = f.bytes;
  if (f.refs.length) {
    const text = bytes.toString('utf8');
    let out = '';
    let at = 0;
    for (const r of f.refs) {
      const to = posix.relative(posix.dirname(name), renamed.get(r.target));
      // './' stays: a module's import needs it.
      out += text.slice(at, r.start) + r.quote + r.dot + to + r.quote;
      at = r.end;
    }
    bytes = Buffer.from(out + text.slice(at), 'utf8');
  }
  let newName = name;
  if (name !== kIndex) {
    const hash = createHash('sha256').update(bytes).digest('hex').slice(0, kHashChars);
    const slash = name.lastIndexOf('/');
    const dot = name.lastIndexOf('.');
    newName = dot > slash + 1 ? `${name.slice(0, dot)}.${hash}${name.slice(dot)}` : `${name}.${hash}`;
  }
  renamed.set(name, newName);
  const path = join(outDir, newName);
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, bytes);
  chmodSync(path, f.mode);
}
for (const name of files.keys())
  if (!renamed.has(name)) console.log(`name_by_hash: left out ${name}: nothing the page loads names it`);
