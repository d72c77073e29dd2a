// The C++ side's imports (web_imports.h and web_host.cpp), each handed to the
// page's objects that boot.js passes in as Module['zel']: the renderer, the
// audio, fetch, the data folder's persistence and the page itself.
mergeInto(LibraryManager.library, {
  zel_gfx_frame_id: function (path) {
    return Module['zel'].gfx.frameId(UTF8ToString(path));
  },
  zel_gfx_raster: function (id, w, h) {
    Module['zel'].gfx.raster(id, w, h);
  },
  zel_gfx_forget_rasters: function () {
    Module['zel'].gfx.forgetRasters();
  },
  zel_gfx_begin: function (outW, outH, x, y, w, h) {
    Module['zel'].gfx.begin(outW, outH, x, y, w, h);
  },
  zel_gfx_end: function () {
    Module['zel'].gfx.end();
  },
  zel_gfx_rect: function (x, y, w, h, r, g, b, a) {
    Module['zel'].gfx.rect(x, y, w, h, r, g, b, a);
  },
  zel_gfx_polygon: function (points, count, r, g, b, a) {
    var at = points >> 3;
    Module['zel'].gfx.polygon(HEAPF64.subarray(at, at + 2 * count), r, g, b, a);
  },
  zel_gfx_circle: function (x, y, radius, r, g, b, a) {
    Module['zel'].gfx.circle(x, y, radius, r, g, b, a);
  },
  zel_gfx_image: function (id, rw, rh, x, y, ox, oy, w, h, radians, flip, r, g, b, a) {
    Module['zel'].gfx.image(id, rw, rh, x, y, ox, oy, w, h, radians, flip, r, g, b, a);
  },
  zel_gfx_picture: function (serial, rgba, width, height, x, y, w, h, r, g, b, a) {
    // The pixels are copied only when the page first sees this picture.
    var pixels = function () {
      return HEAPU8.slice(rgba, rgba + width * height * 4);
    };
    Module['zel'].gfx.picture(serial, pixels, width, height, x, y, w, h, r, g, b, a);
  },
  zel_gfx_text: function (font, px, text, length, x, top, align, sx, sy, r, g, b, a) {
    Module['zel'].gfx.text(font, px, UTF8ToString(text, length), x, top, align, sx, sy, r, g, b, a);
  },
  zel_gfx_measure: function (font, text, length) {
    return Module['zel'].gfx.measure(font, UTF8ToString(text, length));
  },
  zel_gfx_line_skip: function (font) {
    return Module['zel'].gfx.lineSkip(font);
  },
  zel_gfx_overlay: function (text, length) {
    Module['zel'].gfx.overlay(UTF8ToString(text, length));
  },

  zel_sound_add: function (name, samples, count, rate) {
    var at = samples >> 1;
    Module['zel'].audio.add(UTF8ToString(name), HEAP16.subarray(at, at + count), rate);
  },
  zel_sound_play: function (name) {
    Module['zel'].audio.play(UTF8ToString(name));
  },

  zel_http_fetch: function (handle, method, url, headers, body, bodyLength, maxBody, kind, timeoutMs) {
    Module['zel'].http.fetch(handle, UTF8ToString(method), UTF8ToString(url), UTF8ToString(headers),
                             HEAPU8.slice(body, body + bodyLength), maxBody, kind, timeoutMs);
  },
  zel_http_abort_all: function () {
    Module['zel'].http.abortAll();
  },

  zel_page_open: function (url) {
    return Module['zel'].page.open(UTF8ToString(url)) ? 1 : 0;
  },
  zel_page_share: function (text) {
    return Module['zel'].page.share(UTF8ToString(text)) ? 1 : 0;
  },
  zel_page_fullscreen: function (on) {
    Module['zel'].page.fullscreen(on !== 0);
  },
  zel_page_is_fullscreen: function () {
    return Module['zel'].page.isFullscreen() ? 1 : 0;
  },
  zel_page_now: function () {
    return performance.now();
  },
  zel_page_log: function (text, length) {
    Module['zel'].page.log(UTF8ToString(text, length));
  },
  zel_page_error: function (text) {
    Module['zel'].page.error(UTF8ToString(text));
  },
  zel_page_ended: function () {
    Module['zel'].page.ended();
  },
  zel_page_text_begin: function (text, maxChars, label, left, top, right, bottom) {
    Module['zel'].typing.begin(UTF8ToString(text), maxChars, UTF8ToString(label), left, top, right,
                               bottom);
  },
  zel_page_text_end: function () {
    Module['zel'].typing.end();
  },
  zel_files_sync: function () {
    Module['zel'].files.sync();
  },
});
