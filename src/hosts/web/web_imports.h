#pragma once

#include <cstdint>

// What the page's side of the browser host (zelvoro_web.js) offers the C++
// side. Lengths are bytes; strings are UTF-8 and need no terminating NUL
// where a length is given. Colours are 0..255, alphas 0..1, places and
// sizes output pixels.
extern "C" {

// ---- Drawing (the page's 2D renderer) ----
// The page's id for a picture file of the atlas (relative to assets/), or -1
// when the page did not load it.
int zel_gfx_frame_id(const char* path);
// Makes the raster of picture `id` at w x h pixels ready (see zel_gfx_image).
void zel_gfx_raster(int id, int w, int h);
void zel_gfx_forget_rasters();
// Starts a frame on an output of outW x outH pixels: all black, and drawing
// clipped to the view's rectangle.
void zel_gfx_begin(int outW, int outH, int clipX, int clipY, int clipW, int clipH);
void zel_gfx_end();
void zel_gfx_rect(double x, double y, double w, double h, int r, int g, int b, double a);
// A filled polygon of `count` points (x, y pairs).
void zel_gfx_polygon(const double* points, int count, int r, int g, int b, double a);
void zel_gfx_circle(double x, double y, double radius, int r, int g, int b, double a);
// Picture `id` rasterised at rw x rh, drawn w x h with its origin, (ox, oy)
// from its top-left corner, at (x, y), turned clockwise by `radians` about
// the origin; flip bit 1 mirrors it left to right, bit 2 top to bottom, within
// its rectangle. Multiplied by the colour.
void zel_gfx_image(int id, int rw, int rh, double x, double y, double ox, double oy, double w,
                   double h, double radians, int flip, int r, int g, int b, double a);
// A picture from outside (RGBA, straight alpha), kept by the page under
// `serial` while frames draw it.
void zel_gfx_picture(double serial, const std::uint8_t* rgba, int width, int height, double x,
                     double y, double w, double h, int r, int g, int b, double a);
// One line of text in font `font` (0..2) at `px` pixels, its top at `top`;
// `x` is its left edge, centre or right edge as `align` is 0, 1 or 2; drawn
// scaled by (sx, sy), a negative scale mirroring it within its rectangle.
void zel_gfx_text(int font, int px, const char* text, int length, double x, double top, int align,
                  double sx, double sy, int r, int g, int b, double a);
// Width of one line at the font's size in canvas units (fontSize).
double zel_gfx_measure(int font, const char* text, int length);
// The font's distance between line tops at its canvas size, as SDL_ttf gives it.
double zel_gfx_line_skip(int font);
// Lines separated by '\n' in the output's top-left corner on a dark box.
void zel_gfx_overlay(const char* text, int length);

// ---- Sound (Web Audio) ----
void zel_sound_add(const char* name, const std::int16_t* samples, int count, int rate);
void zel_sound_play(const char* name);

// ---- HTTP (fetch) ----
// Starts a transfer whose answer comes back through zel_web_http_done with
// the same handle. `headers` is "name: value" lines separated by '\n'.
// `kind` is 0 bytes, 1 text, 2 picture (decoded by the page).
void zel_http_fetch(int handle, const char* method, const char* url, const char* headers,
                    const char* body, int bodyLength, double maxBody, int kind, int timeoutMs);
// Drops the answers of transfers under way (the page is going).
void zel_http_abort_all();

// ---- The page ----
// Opens a web page in a new tab, without giving it this page; false when the
// browser refused (a blocked popup).
int zel_page_open(const char* url);
// Puts the text on the clipboard (or the system's share sheet); false when
// neither can be reached.
int zel_page_share(const char* text);
// Fullscreen on or off; whether the page is in fullscreen now.
void zel_page_fullscreen(int on);
int zel_page_is_fullscreen();
// Milliseconds on the page's monotonic clock (performance.now()).
double zel_page_now();
// One line for the page's console.
void zel_page_log(const char* text, int length);
// One line for the player, over the game (the game could not start, or stopped).
void zel_page_error(const char* text);
// The game has ended (Back on the menu): the page says so and offers another.
void zel_page_ended();
// The game's text entry opens over the field at (left, top)-(right, bottom),
// holding `text`, at most maxChars characters; what the player types comes
// back through zel_web_text. Closed again by zel_page_text_end.
void zel_page_text_begin(const char* text, int maxChars, const char* label, double left, double top,
                         double right, double bottom);
void zel_page_text_end();
// After steps that may have saved: the page keeps the data folder's changes.
void zel_files_sync();

}  // extern "C"
