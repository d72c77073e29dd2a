// Starts the game in the page: loads the pictures, the font and the data
// folder (and the run to watch, for #watch=ID), then the game itself, and
// turns the page's events into the host's (web_host.cpp).
import createZelvoro from './zelvoro.js';
import { Audio } from './audio.js';
import { Files } from './files.js';
import { Gfx, fontCoverage, fontMetrics } from './gfx.js';
import { Net } from './net.js';
import { Typing } from './typing.js';

const kFontFamily = 'ZelvoroDejaVuSansBold';
// The whole font, for the characters of a name (the player's, or another
// player's on a board) that the subset the page starts with lacks.
const kFullFontFamily = 'ZelvoroDejaVuSansBoldFull';
const kFullFontRetryMs = 15000;
const kDataDir = '/zelvoro';
const kWatchFile = '/watch.replay';
const kLockName = 'zelvoro-data-folder';
const kMaxReplayBytes = 8 << 20;

const canvas = document.getElementById('game');
const notice = document.getElementById('notice');
const fullscreenButton = document.getElementById('fullscreen');
// The debug log goes to the console only when the address asks for it
// (/play/?log): the game writes many lines a second, which a player's
// console is not for.
const kLogging = new URLSearchParams(location.search).has('log');

// A line of the game's own (its debug log, how a watched run went): the
// game writes them only when they are wanted.
function say(line) {
  console.log(`zelvoro: ${line}`);
}

// A line of the page's own workings.
function log(line) {
  if (kLogging) say(line);
}

// One line for the player, over the game; text only, never markup.
function tell(text, withReload) {
  notice.textContent = text;
  if (withReload) {
    const again = document.createElement('a');
    again.href = location.pathname;
    again.textContent = 'Play again';
    notice.append(' ', again);
  }
  notice.hidden = false;
}

async function fetchBytes(url, limit) {
  const r = await fetch(url, { credentials: 'same-origin' });
  if (!r.ok) throw new Error(`${url}: status ${r.status}`);
  const bytes = new Uint8Array(await r.arrayBuffer());
  if (limit && bytes.length > limit) throw new Error(`${url}: too large`);
  return bytes;
}

// Every picture (pictures.json holds the manifests and the SVG files they
// name): as the files the atlas reads, and as images made from those bytes.
async function loadPictures() {
  const bundle = JSON.parse(new TextDecoder().decode(await fetchBytes('pictures.json')));
  if (!bundle || typeof bundle.manifests !== 'object' || typeof bundle.pictures !== 'object')
    throw new Error('pictures.json is not a bundle of pictures');
  const encoder = new TextEncoder();
  const files = [];
  const plain = /^([A-Za-z0-9_.-]+\/)*[A-Za-z0-9_.-]+$/;
  for (const [name, text] of Object.entries(bundle.manifests)) {
    if (plain.test(name) && typeof text === 'string') files.push([name, encoder.encode(text)]);
  }
  const images = new Map();
  await Promise.all(Object.entries(bundle.pictures).map(async ([path, text]) => {
    if (!plain.test(path) || path.split('/').includes('..') || typeof text !== 'string') return;
    files.push([path, encoder.encode(text)]);
    // Kept for the page's life: the renderer rasterises from it at new sizes.
    const img = new Image();
    img.src = URL.createObjectURL(new Blob([text], { type: 'image/svg+xml' }));
    await img.decode();
    images.set(path, img);
  }));
  return { files, images };
}

// The font cut down to the characters the game draws (subset_font.py).
async function loadFont() {
  const bytes = await fetchBytes('fonts/DejaVuSans-Bold-subset.ttf');
  const metrics = fontMetrics(bytes.buffer);
  const covered = fontCoverage(bytes.buffer);
  const face = new FontFace(kFontFamily, bytes.buffer);
  await face.load();
  document.fonts.add(face);
  return { family: kFontFamily, metrics, covered };
}

// The whole font, fetched the first time a text needs it; once loaded the
// renderer draws from it what the subset lacks. A failed fetch is tried
// again only after a while (a text asks every frame).
function fullFont(gfxOf) {
  let loading = false;
  let failedAt = -Infinity;
  return (text) => {
    if (loading || performance.now() - failedAt < kFullFontRetryMs) return;
    loading = true;
    log(`the whole font, for ${JSON.stringify(text)}`);
    fetchBytes('fonts/DejaVuSans-Bold.ttf').then(async (bytes) => {
      const face = new FontFace(kFullFontFamily, bytes.buffer);
      await face.load();
      document.fonts.add(face);
      gfxOf().addFallback(kFullFontFamily);
    }).catch((e) => {
      log(`cannot load the whole font: ${e.message || e}`);
      loading = false;
      failedAt = performance.now();
    });
  };
}

// #watch=ID: the run's replay from this page's server.
async function loadWatched() {
  const m = /^#watch=([0-9]{1,19})$/.exec(location.hash);
  if (!m) return null;
  try {
    return await fetchBytes(`/api/v1/runs/${m[1]}/replay`, kMaxReplayBytes);
  } catch (e) {
    say(`cannot fetch the run ${m[1]}: ${e.message}`);
    return new Uint8Array(0);
  }
}

// The backing store in device pixels, so the game is sharp at any ratio.
function outputSize() {
  const ratio = window.devicePixelRatio || 1;
  const rect = canvas.getBoundingClientRect();
  return [Math.max(1, Math.round(rect.width * ratio)), Math.max(1, Math.round(rect.height * ratio))];
}

function listen(module, audio) {
  const sendSize = () => {
    const [w, h] = outputSize();
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    module._zel_web_resize(w, h);
  };
  new ResizeObserver(sendSize).observe(canvas);
  window.addEventListener('resize', sendSize);
  sendSize();

  // The primary pointer only: the first finger, the pen, the mouse's left button.
  let primary = null;
  const place = (e) => {
    const rect = canvas.getBoundingClientRect();
    const kx = rect.width > 0 ? canvas.width / rect.width : 1;
    const ky = rect.height > 0 ? canvas.height / rect.height : 1;
    return [(e.clientX - rect.left) * kx, (e.clientY - rect.top) * ky];
  };
  canvas.addEventListener('pointerdown', (e) => {
    audio.unlock();
    if (!e.isPrimary || primary !== null || (e.pointerType === 'mouse' && e.button !== 0)) return;
    primary = e.pointerId;
    canvas.setPointerCapture(e.pointerId);
    module._zel_web_pointer(0, ...place(e));
    e.preventDefault();
  });
  canvas.addEventListener('pointermove', (e) => {
    // The mouse is followed while up too, as in the window.
    const hover = primary === null && e.isPrimary && e.pointerType === 'mouse';
    if (e.pointerId !== primary && !hover) return;
    module._zel_web_pointer(1, ...place(e));
  });
  const lift = (e) => {
    if (e.pointerId !== primary) return;
    primary = null;
    module._zel_web_pointer(2, ...place(e));
  };
  canvas.addEventListener('pointerup', lift);
  canvas.addEventListener('pointercancel', lift);
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  window.addEventListener('keydown', (e) => {
    audio.unlock();
    const t = e.target;
    if (t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.isContentEditable)) return;
    const command = e.ctrlKey || e.altKey || e.metaKey ? 1 : 0;
    if (e.repeat) {
      if (!command && ['Backspace', ' ', 'F3'].includes(e.key)) e.preventDefault();
      return;
    }
    if (module.ccall('zel_web_key', 'number', ['string', 'number'], [e.key, command]))
      e.preventDefault();
  });

  // A hidden tab, or a window without focus, is the app in the background.
  let focused = true;
  const sendHidden = () => module._zel_web_hidden(document.hidden || !focused ? 1 : 0);
  document.addEventListener('visibilitychange', sendHidden);
  window.addEventListener('blur', () => { focused = false; sendHidden(); });
  window.addEventListener('focus', () => { focused = true; sendHidden(); });
  window.addEventListener('pagehide', () => module._zel_web_hidden(1));

  fullscreenButton.addEventListener('click', () => {
    audio.unlock();
    page.fullscreen(!page.isFullscreen());
    canvas.focus();
  });
  document.addEventListener('fullscreenchange', () => {
    fullscreenButton.hidden = page.isFullscreen();
  });
}

const page = {
  open(url) {
    // With noopener the browser gives no window back even when it opened one.
    window.open(url, '_blank', 'noopener,noreferrer');
    return true;
  },
  share(text) {
    if (!navigator.clipboard) return false;
    navigator.clipboard.writeText(text).catch((e) => log(`cannot copy the link: ${e}`));
    return true;
  },
  fullscreen(on) {
    const done = on ? document.documentElement.requestFullscreen?.() : document.exitFullscreen?.();
    done?.catch?.(() => {});
  },
  isFullscreen() {
    return document.fullscreenElement != null;
  },
  log: say,
  error(text) {
    console.error(`zelvoro: ${text}`);
    tell(text, false);
  },
  ended() {
    tell('Zelvoro has ended.', true);
  },
};

async function start() {
  const audio = new Audio();
  const files = new Files(log);
  const net = new Net(log);
  const typing = new Typing(canvas);
  const loading = Promise.all([loadPictures(), loadFont(), files.open(), loadWatched()]);
  let gfx = null;
  // The game's code is fetched and compiled while the rest loads; main waits
  // for it all.
  const module = await createZelvoro({
    arguments: ['--data', kDataDir, '--server', location.origin, '--assets', '/assets',
                ...(kLogging ? ['--log', '-'] : [])],
    zel: { gfx: null, audio, http: net, files, page, typing },
    print: log,
    printErr: (line) => console.error(`zelvoro: ${line}`),
    preRun: [(m) => {
      m.addRunDependency('zelvoro-page');
      loading.then(([pictures, font, saved, watched]) => {
        const FS = m.FS;
        for (const [path, bytes] of pictures.files) {
          const at = `/assets/${path}`;
          FS.mkdirTree(at.slice(0, at.lastIndexOf('/')));
          FS.writeFile(at, bytes);
        }
        if (watched) {
          FS.writeFile(kWatchFile, watched);
          m.arguments.push('--watch', kWatchFile);
        }
        files.restore(FS, kDataDir, saved);
        gfx = new Gfx(canvas, pictures.images, font, fullFont(() => gfx));
        m.zel.gfx = gfx;
        m.removeRunDependency('zelvoro-page');
      }, (e) => page.error(`Zelvoro cannot start: ${e.message || e}`));
    }],
  });
  net.attach(module);
  typing.attach(module);
  listen(module, audio);
  // For the page's tests and the curious: figures of the frames drawn, and
  // where the game's buttons are now, in the page's pixels.
  window.zelvoro = {
    get firstFrameMs() { return gfx ? gfx.firstFrameMs : 0; },
    get frames() { return gfx ? gfx.frameNo : 0; },
    buttons() {
      const rect = canvas.getBoundingClientRect();
      const k = canvas.width > 0 ? rect.width / canvas.width : 1;
      return JSON.parse(module.ccall('zel_web_buttons', 'string', [], [])).map(
        ([l, t, r, b]) => ({ left: rect.left + l * k, top: rect.top + t * k,
                             right: rect.left + r * k, bottom: rect.top + b * k }));
    },
  };
}

async function startAlone() {
  try {
    await start();
  } catch (e) {
    page.error(`Zelvoro cannot start: ${e.message || e}`);
  }
}

// The game is WebAssembly: a browser without it (an old one, or one where
// it is turned off) is told so in plain words, not with a script's error.
const kNoWasm = 'This browser cannot run Zelvoro: the game needs WebAssembly, which this ' +
  'browser lacks or has turned off. A current Firefox, Chrome, Edge or Safari runs it.';
const canRunWasm = typeof WebAssembly === 'object' && typeof WebAssembly.instantiate === 'function';

// One page per data folder, as one process per folder on the desktop: a
// second tab would write its older saves over the first one's.
if (!canRunWasm) {
  tell(kNoWasm, false);
} else if (navigator.locks) {
  navigator.locks.request(kLockName, { ifAvailable: true }, async (lock) => {
    if (lock) return holdAndStart();
    // Another tab has it, or the page this one reloads is still letting go:
    // the game starts as soon as the folder is free.
    tell('Zelvoro is already open in another tab of this browser.', false);
    navigator.locks.request(kLockName, async () => {
      notice.hidden = true;
      return holdAndStart();
    });
  });
} else {
  startAlone();
}

async function holdAndStart() {
  await startAlone();
  // Held for as long as the page is open.
  return new Promise(() => {});
}
