// HTTP for the game through fetch. The C++ side has checked the address,
// method and headers; here the answer is read within the request's limits
// (its body size, from Content-Length and as it arrives; its time, by an
// abort) and handed back with the same statuses as the desktop's: 2xx, minus
// the server's code, -1 no answer, -2 too slow. Pictures are decoded here.

const kHttpFailed = -1;
const kHttpTimedOut = -2;
const kMaxPictureSide = 16384;
// The most of a refusal's body that is read (a server's one-line JSON error).
const kErrorBodyBytes = 4096;

export class Net {
  constructor(log) {
    this.log = log;
    this.module = null;
    this.running = new Map(); // handle -> AbortController
  }

  attach(module) {
    this.module = module;
  }

  answer(handle, status, refused, bytes, width, height, why) {
    if (!this.running.delete(handle) || !this.module) return;
    const m = this.module;
    let ptr = 0;
    if (bytes && bytes.length > 0) {
      ptr = m._malloc(bytes.length);
      if (!ptr) {
        status = kHttpFailed;
        why = 'out of memory';
        bytes = null;
      } else {
        m.HEAPU8.set(bytes, ptr);
      }
    }
    m.ccall('zel_web_http_done', null,
            ['number', 'number', 'number', 'number', 'number', 'number', 'number', 'string'],
            [handle, status, refused ? 1 : 0, ptr, bytes ? bytes.length : 0, width, height, why]);
  }

  // The body when it is at most kErrorBodyBytes, else null; no more is read.
  async shortBody(response) {
    const reader = response.body?.getReader();
    if (!reader) return null;
    const parts = [];
    let size = 0;
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        size += value.length;
        if (size > kErrorBodyBytes) {
          reader.cancel().catch(() => {});
          return null;
        }
        parts.push(value);
      }
    } catch (e) {
      return null;
    }
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const p of parts) {
      bytes.set(p, at);
      at += p.length;
    }
    return bytes;
  }

  async fetch(handle, method, url, headerLines, body, maxBody, kind, timeoutMs) {
    const abort = new AbortController();
    this.running.set(handle, abort);
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      abort.abort();
    }, timeoutMs);
    try {
      const headers = new Headers();
      for (const line of headerLines.split('\n')) {
        const colon = line.indexOf(':');
        if (colon > 0) headers.append(line.slice(0, colon), line.slice(colon + 1).trim());
      }
      const init = { method, headers, signal: abort.signal, credentials: 'same-origin',
                     cache: 'no-store', redirect: 'follow' };
      if (body.length > 0 && method !== 'GET' && method !== 'HEAD') init.body = body;
      let response;
      try {
        response = await fetch(url, init);
      } catch (e) {
        if (timedOut) return this.answer(handle, kHttpTimedOut, false, null, 0, 0, 'timed out');
        return this.answer(handle, kHttpFailed, false, null, 0, 0, String(e.message || e));
      }
      const code = response.status;
      if (code < 200 || code > 299) {
        // A refusal's own words, when short, say what the asker can mend
        // (a server's JSON error); the rest of the body is not read.
        const said = code > 0 && kind === 1 ? await this.shortBody(response) : null;
        return this.answer(handle, code > 0 ? -code : kHttpFailed, false, said, 0, 0,
                           code > 0 ? `status ${code}` : 'no status');
      }
      const declared = Number(response.headers.get('content-length'));
      if (Number.isFinite(declared) && declared > maxBody) {
        response.body?.cancel().catch(() => {});
        return this.answer(handle, code, true, null, 0, 0, `refused, body over ${maxBody} bytes`);
      }
      const parts = [];
      let size = 0;
      const reader = response.body.getReader();
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        size += value.length;
        if (size > maxBody) {
          reader.cancel().catch(() => {});
          return this.answer(handle, code, true, null, 0, 0, `refused, body over ${maxBody} bytes`);
        }
        parts.push(value);
      }
      const bytes = new Uint8Array(size);
      let at = 0;
      for (const p of parts) {
        bytes.set(p, at);
        at += p.length;
      }
      if (kind !== 2) return this.answer(handle, code, false, bytes, 0, 0, '');
      return this.answer(handle, code, ...(await this.decode(bytes)));
    } catch (e) {
      if (timedOut) return this.answer(handle, kHttpTimedOut, false, null, 0, 0, 'timed out');
      return this.answer(handle, kHttpFailed, false, null, 0, 0, String(e.message || e));
    } finally {
      clearTimeout(timer);
    }
  }

  // A PNG's pixels, straight alpha: [refused, rgba, width, height, why].
  async decode(bytes) {
    try {
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
                                             { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
      const w = bitmap.width, h = bitmap.height;
      if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide) {
        bitmap.close();
        return [true, null, 0, 0, 'refused, the picture is too large'];
      }
      const surface = typeof OffscreenCanvas === 'function' ? new OffscreenCanvas(w, h)
                                                            : Object.assign(document.createElement('canvas'), { width: w, height: h });
      const c = surface.getContext('2d');
      c.drawImage(bitmap, 0, 0);
      bitmap.close();
      const data = c.getImageData(0, 0, w, h).data;
      return [false, new Uint8Array(data.buffer, data.byteOffset, data.byteLength), w, h, ''];
    } catch (e) {
      return [true, null, 0, 0, 'refused, not a picture'];
    }
  }

  abortAll() {
    for (const abort of this.running.values()) abort.abort();
    this.running.clear();
  }
}
