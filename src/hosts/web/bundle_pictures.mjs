#!/usr/bin/env node
// Usage: node bundle_pictures.mjs ASSETS_DIR OUT_FILE
// Puts the pictures' manifests (the main sprites.json and one per folder, as
// SpriteAtlas::load reads them) and every SVG file they name into one JSON
// file, so the page loads all its pictures with one request.
import { existsSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [assets, out] = process.argv.slice(2);
if (!assets || !out) {
  console.error('usage: node bundle_pictures.mjs ASSETS_DIR OUT_FILE');
  process.exit(2);
}
const manifests = ['sprites.json'];
for (const name of readdirSync(assets).sort()) {
  if (statSync(join(assets, name)).isDirectory() && existsSync(join(assets, name, 'sprites.json')))
    manifests.push(`${name}/sprites.json`);
}
const bundle = { manifests: {}, pictures: {} };
for (const m of manifests) {
  const text = readFileSync(join(assets, m), 'utf8');
  bundle.manifests[m] = text;
  for (const [key, sprite] of Object.entries(JSON.parse(text))) {
    if (key.startsWith('_') || !sprite || !Array.isArray(sprite.frames)) continue;
    for (const f of sprite.frames) {
      if (!(f in bundle.pictures)) bundle.pictures[f] = readFileSync(join(assets, f), 'utf8');
    }
  }
}
writeFileSync(out, JSON.stringify(bundle));
