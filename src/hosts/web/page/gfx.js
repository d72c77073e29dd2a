// The page's renderer: what the C++ canvas (web_canvas.cpp) draws, on the
// <canvas> element's 2D context, in output pixels. Pictures are SVG images
// rasterised at the size asked for and kept; a tinted copy is made once per
// colour (the game tints balls, shadows and buttons), both caches bounded.

const kFontSizes = [44, 64, 24]; // font1, font2, font3 in canvas units
const kMaxRasters = 1024;
const kMaxTinted = 768;
const kMaxMeasured = 4096;

function makeSurface(w, h) {
  if (typeof OffscreenCanvas === 'function') return new OffscreenCanvas(w, h);
  const c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  return c;
}

function colour(r, g, b, a) {
  return a >= 1 ? `rgb(${r},${g},${b})` : `rgba(${r},${g},${b},${a})`;
}

// Where a table of a TrueType file starts.
function findTable(v, tag) {
  const tables = v.getUint16(4);
  for (let i = 0; i < tables; ++i) {
    const at = 12 + 16 * i;
    if (at + 16 > v.byteLength) break;
    const name = String.fromCharCode(v.getUint8(at), v.getUint8(at + 1), v.getUint8(at + 2),
                                     v.getUint8(at + 3));
    if (name === tag) return v.getUint32(at + 8);
  }
  throw new Error(`the font has no ${tag} table`);
}

// The metrics SDL_ttf takes from a TrueType file (hhea and head), so lines
// are as far apart as on the desktop.
export function fontMetrics(bytes) {
  const v = new DataView(bytes);
  const head = findTable(v, 'head');
  const hhea = findTable(v, 'hhea');
  return {
    unitsPerEm: v.getUint16(head + 18),
    ascender: v.getInt16(hhea + 4),
    descender: v.getInt16(hhea + 6),
    lineGap: v.getInt16(hhea + 8),
  };
}

// The characters a TrueType file has glyphs for, from its Unicode cmap
// (format 12, else format 4): a set of code points.
export function fontCoverage(bytes) {
  const v = new DataView(bytes);
  const cmap = findTable(v, 'cmap');
  const subtables = new Map();
  for (let i = 0; i < v.getUint16(cmap + 2); ++i) {
    const at = cmap + 4 + 8 * i;
    const key = `${v.getUint16(at)}.${v.getUint16(at + 2)}`;
    subtables.set(key, cmap + v.getUint32(at + 4));
  }
  const points = new Set();
  const full = subtables.get('3.10') ?? subtables.get('0.4');
  if (full !== undefined && v.getUint16(full) === 12) {
    for (let g = 0, n = v.getUint32(full + 12); g < n; ++g) {
      const at = full + 16 + 12 * g;
      for (let c = v.getUint32(at), end = v.getUint32(at + 4); c <= end; ++c) points.add(c);
    }
    return points;
  }
  const bmp = subtables.get('3.1') ?? subtables.get('0.3');
  if (bmp === undefined || v.getUint16(bmp) !== 4) throw new Error('the font has no Unicode cmap');
  const segments = v.getUint16(bmp + 6) / 2;
  const ends = bmp + 14;
  const starts = ends + 2 * segments + 2;
  const deltas = starts + 2 * segments;
  const offsets = deltas + 2 * segments;
  for (let s = 0; s < segments; ++s) {
    const start = v.getUint16(starts + 2 * s), end = v.getUint16(ends + 2 * s);
    const delta = v.getUint16(deltas + 2 * s), offset = v.getUint16(offsets + 2 * s);
    for (let c = start; c <= end && c !== 0xffff; ++c) {
      let glyph = c;
      if (offset !== 0) {
        glyph = v.getUint16(offsets + 2 * s + offset + 2 * (c - start));
        if (glyph === 0) continue;
      }
      if (((glyph + delta) & 0xffff) !== 0) points.add(c);
    }
  }
  return points;
}

export class Gfx {
  // `images` maps each picture file (relative to assets/) to a decoded image.
  // `font` is the family the game's text is drawn in, its metrics and the
  // characters it covers; `uncovered` is called with a text it lacks some
  // of, until a fallback family comes (addFallback).
  constructor(canvas, images, font, uncovered) {
    this.canvas = canvas;
    this.ctx = canvas.getContext('2d', { alpha: false });
    this.paths = [...images.keys()];
    this.images = this.paths.map((p) => images.get(p));
    this.ids = new Map(this.paths.map((p, i) => [p, i]));
    this.family = font.family;
    this.m = font.metrics;
    this.covered = font.covered;
    this.uncovered = uncovered;
    this.rasters = new Map();
    this.tinted = new Map();
    this.pictures = new Map(); // serial -> { surface, frame }
    this.frameNo = 0;
    this.firstFrameMs = 0; // since the page's request, when the first frame was done
    this.font = '';
    this.measurer = makeSurface(1, 1).getContext('2d');
    this.measured = kFontSizes.map(() => new Map());
  }

  // A text with a character the font has no glyph for asks for the
  // fallback; until it comes, the browser draws such a character in a
  // font of its own.
  need(text) {
    if (!this.uncovered) return;
    for (const ch of text) {
      const c = ch.codePointAt(0);
      // Line breaks and the like are no glyphs.
      if (c >= 0x20 && !this.covered.has(c)) {
        this.uncovered(text);
        return;
      }
    }
  }

  // The family drawn where the first lacks a glyph, once it has loaded:
  // widths measured before it came are measured again.
  addFallback(family) {
    this.family = `${this.family}, ${family}`;
    this.uncovered = null;
    this.font = '';
    this.measured = kFontSizes.map(() => new Map());
  }

  frameId(path) {
    const id = this.ids.get(path);
    return id === undefined ? -1 : id;
  }

  raster(id, w, h) {
    const key = `${id}:${w}:${h}`;
    let s = this.rasters.get(key);
    if (s) return s;
    const img = this.images[id];
    if (!img) return null;
    if (this.rasters.size >= kMaxRasters) this.forgetRasters();
    s = makeSurface(w, h);
    s.getContext('2d').drawImage(img, 0, 0, w, h);
    this.rasters.set(key, s);
    return s;
  }

  forgetRasters() {
    this.rasters.clear();
    this.tinted.clear();
  }

  tint(id, w, h, r, g, b) {
    const key = `${id}:${w}:${h}:${r},${g},${b}`;
    let s = this.tinted.get(key);
    if (s) return s;
    const base = this.raster(id, w, h);
    if (!base) return null;
    if (this.tinted.size >= kMaxTinted) this.tinted.clear();
    s = makeSurface(w, h);
    const c = s.getContext('2d');
    // Multiplied by the colour, with the picture's own alpha.
    c.drawImage(base, 0, 0);
    c.globalCompositeOperation = 'multiply';
    c.fillStyle = colour(r, g, b, 1);
    c.fillRect(0, 0, w, h);
    c.globalCompositeOperation = 'destination-in';
    c.drawImage(base, 0, 0);
    this.tinted.set(key, s);
    return s;
  }

  begin(outW, outH, x, y, w, h) {
    const c = this.ctx;
    if (this.canvas.width !== outW || this.canvas.height !== outH) {
      this.canvas.width = outW;
      this.canvas.height = outH;
    }
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.globalAlpha = 1;
    c.fillStyle = '#000';
    c.fillRect(0, 0, outW, outH);
    c.save();
    c.beginPath();
    c.rect(x, y, w, h);
    c.clip();
    ++this.frameNo;
  }

  end() {
    const c = this.ctx;
    c.restore();
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.globalAlpha = 1;
    if (!this.firstFrameMs) this.firstFrameMs = performance.now();
    // An outside picture not drawn in this frame is let go.
    for (const [serial, p] of this.pictures) if (p.frame !== this.frameNo) this.pictures.delete(serial);
  }

  rect(x, y, w, h, r, g, b, a) {
    const c = this.ctx;
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.globalAlpha = 1;
    c.fillStyle = colour(r, g, b, a);
    c.fillRect(x, y, w, h);
  }

  polygon(points, r, g, b, a) {
    const c = this.ctx;
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.globalAlpha = 1;
    c.fillStyle = colour(r, g, b, a);
    c.beginPath();
    c.moveTo(points[0], points[1]);
    for (let i = 2; i + 1 < points.length; i += 2) c.lineTo(points[i], points[i + 1]);
    c.closePath();
    c.fill();
  }

  circle(x, y, radius, r, g, b, a) {
    const c = this.ctx;
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.globalAlpha = 1;
    c.fillStyle = colour(r, g, b, a);
    c.beginPath();
    c.arc(x, y, radius, 0, 2 * Math.PI);
    c.fill();
  }

  image(id, rw, rh, x, y, ox, oy, w, h, radians, flip, r, g, b, a) {
    const white = r === 255 && g === 255 && b === 255;
    const s = white ? this.raster(id, rw, rh) : this.tint(id, rw, rh, r, g, b);
    if (!s) return;
    const fx = flip & 1, fy = flip & 2;
    const cos = Math.cos(radians), sin = Math.sin(radians);
    const sx = fx ? -1 : 1, sy = fy ? -1 : 1;
    const tx = -ox + (fx ? w : 0), ty = -oy + (fy ? h : 0);
    // Moved to the origin, turned about it, mirrored within the rectangle.
    const c = this.ctx;
    c.setTransform(cos * sx, sin * sx, -sin * sy, cos * sy, x + cos * tx - sin * ty,
                   y + sin * tx + cos * ty);
    c.globalAlpha = a;
    c.drawImage(s, 0, 0, w, h);
  }

  picture(serial, pixels, width, height, x, y, w, h, r, g, b, a) {
    let p = this.pictures.get(serial);
    if (!p) {
      const s = makeSurface(width, height);
      const data = new ImageData(new Uint8ClampedArray(pixels().buffer), width, height);
      s.getContext('2d').putImageData(data, 0, 0);
      p = { surface: s, frame: 0 };
      this.pictures.set(serial, p);
    }
    p.frame = this.frameNo;
    let s = p.surface;
    if (!(r === 255 && g === 255 && b === 255)) {
      s = makeSurface(width, height);
      const c = s.getContext('2d');
      c.drawImage(p.surface, 0, 0);
      c.globalCompositeOperation = 'multiply';
      c.fillStyle = colour(r, g, b, 1);
      c.fillRect(0, 0, width, height);
      c.globalCompositeOperation = 'destination-in';
      c.drawImage(p.surface, 0, 0);
    }
    const c = this.ctx;
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.globalAlpha = a;
    c.drawImage(s, x, y, w, h);
  }

  ascent(px) {
    return Math.ceil((this.m.ascender * px) / this.m.unitsPerEm);
  }

  lineHeight(px) {
    return Math.ceil(((this.m.ascender - this.m.descender) * px) / this.m.unitsPerEm);
  }

  text(font, px, text, x, top, align, sx, sy, r, g, b, a) {
    this.need(text);
    const c = this.ctx;
    const f = `${px}px ${this.family}`;
    if (this.font !== f || c.font !== f) {
      c.font = f;
      this.font = f;
    }
    c.setTransform(1, 0, 0, 1, 0, 0);
    const w = c.measureText(text).width * Math.abs(sx);
    const h = this.lineHeight(px) * Math.abs(sy);
    let left = x;
    if (align === 1) left -= w / 2;
    if (align === 2) left -= w;
    c.setTransform(sx, 0, 0, sy, left + (sx < 0 ? w : 0), top + (sy < 0 ? h : 0));
    c.globalAlpha = a;
    c.fillStyle = colour(r, g, b, 1);
    c.textBaseline = 'alphabetic';
    c.textAlign = 'left';
    c.fillText(text, 0, this.ascent(px));
  }

  measure(font, text) {
    const cache = this.measured[font] || this.measured[0];
    let w = cache.get(text);
    if (w !== undefined) return w;
    this.need(text);
    this.measurer.font = `${kFontSizes[font] || kFontSizes[0]}px ${this.family}`;
    w = this.measurer.measureText(text).width;
    if (cache.size >= kMaxMeasured) cache.clear();
    cache.set(text, w);
    return w;
  }

  lineSkip(font) {
    const size = kFontSizes[font] || kFontSizes[0];
    const m = this.m;
    return Math.ceil(((m.ascender - m.descender + m.lineGap) * size) / m.unitsPerEm);
  }

  overlay(text) {
    this.need(text);
    const lines = text.split('\n');
    const c = this.ctx;
    const px = Math.min(48, Math.max(12, Math.floor(this.canvas.height / 48)));
    const pad = Math.floor(px / 3);
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.globalAlpha = 1;
    c.font = `${px}px ${this.family}`;
    this.font = c.font;
    let boxW = 0;
    for (const l of lines) boxW = Math.max(boxW, c.measureText(l).width);
    const lh = this.lineHeight(px);
    c.fillStyle = 'rgba(0,0,0,0.67)';
    c.fillRect(0, 0, boxW + 2 * pad, lh * lines.length + 2 * pad);
    c.fillStyle = '#fff';
    c.textBaseline = 'alphabetic';
    lines.forEach((l, i) => c.fillText(l, pad, pad + i * lh + this.ascent(px)));
  }
}
