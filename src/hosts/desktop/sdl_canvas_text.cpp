// The SDL canvas's text: the fonts (measured at canvas size, so layout never
// depends on the window; drawn at output size), the widths of lines
// measured once, the rendered lines kept for reuse (least recently used
// first out), the text drawn line by line, and the frame overlay.
#include <algorithm>
#include <cmath>

#include "engine/errors.h"
#include "engine/excerpt.h"
#include "engine/text_layout.h"
#include "hosts/desktop/sdl_canvas.h"
#include "hosts/desktop/sdl_canvas_draw.h"

namespace zel {

using namespace sdl_canvas_draw;

// Throws instead of returning null, so the callers use the font without a check.
SdlCanvas::FontPtr SdlCanvas::openFont(int px) const {
  TTF_Font* f = TTF_OpenFont(fontPath_.c_str(), px);
  if (!f) throw AssetError("cannot load " + excerpt(fontPath_) + ": " + excerpt(TTF_GetError()));
  return FontPtr(f);
}

// Opened at first use and then kept. The size does not involve the frame's scale, so measured
// widths stay valid when the window changes.
TTF_Font* SdlCanvas::measureFont(Font f) {
  auto& slot = measureFonts_[static_cast<size_t>(f)];
  if (!slot) slot = openFont(fontSize(f));
  return slot.get();
}

// Keeps one font for each Font value and resizes it when another pixel size is asked for; it is
// opened anew only if there is none yet or the resize fails. A later call may therefore change the
// size of a font returned earlier.
TTF_Font* SdlCanvas::drawFont(Font f, int px) {
  const auto i = static_cast<size_t>(f);
  if (drawFonts_[i] && drawFontPx_[i] == px) return drawFonts_[i].get();
  if (!drawFonts_[i] || TTF_SetFontSize(drawFonts_[i].get(), px) != 0) drawFonts_[i] = openFont(px);
  drawFontPx_[i] = px;
  return drawFonts_[i].get();
}

double SdlCanvas::lineWidth(Font f, std::string_view line) {
  if (line.empty()) return 0;
  // The same texts are laid out every frame; shaping them again is wasted.
  std::string key(1, static_cast<char>('0' + static_cast<int>(f)));
  // One character for the font, then the line. This also gives SDL_ttf the terminated string it
  // needs, from the second character on, which a string_view does not promise.
  key += line;
  if (auto it = widths_.find(key); it != widths_.end()) return it->second;
  int w = 0, h = 0;
  // A line that cannot be measured counts as 0 wide, and that result is kept like the others.
  if (TTF_SizeUTF8(measureFont(f), key.c_str() + 1, &w, &h) != 0) w = 0;
  // No order of use is tracked here, so a full cache is emptied whole and fills again as lines are
  // measured.
  if (widths_.size() >= kWidthCacheSize) widths_.clear();
  widths_.emplace(std::move(key), w);
  return w;
}

// Wraps with the same width function as drawText, so the measured block breaks into the same lines
// as the drawn one.
TextSize SdlCanvas::measureText(std::string_view text, const TextStyle& style) {
  const LineMeasure width = [&](std::string_view l) { return lineWidth(style.font, l); };
  const auto lines = layoutLines(text, style.wrapWidth, width);
  return blockSize(lines, style.lineSep, TTF_FontLineSkip(measureFont(style.font)), width);
}

// Font 0 at 24 pixels with the line Hi gets the key t0:24:Hi. Stretched copies build their keys
// from this one, and the leading t keeps them apart from those of pictures, which begin with p.
// The cache owns the entry returned, and a later call may drop it, so use it before asking for
// another line.
const SdlCanvas::TextEntry* SdlCanvas::lineTexture(Font f, int px, const std::string& line) {
  std::string key = "t";
  key += std::to_string(static_cast<int>(f));
  key += ':';
  key += std::to_string(px);
  key += ':';
  key += line;
  if (auto it = textIndex_.find(key); it != textIndex_.end()) {
    // Splicing moves the entry to the front without invalidating the iterators held in the index.
    textLru_.splice(textLru_.begin(), textLru_, it->second);
    return &*it->second;
  }
  flushBlends();  // before a line they may blend from is let go
  // Rendered white; the colour and alpha of each draw are texture mods.
  SDL_Surface* surface =
      TTF_RenderUTF8_Blended(drawFont(f, px), line.c_str(), {255, 255, 255, 255});
  if (!surface) return nullptr;  // e.g. invalid UTF-8: the line is skipped
  TextEntry e;
  e.key = key;
  const bool made = render(e, surface);
  SDL_FreeSurface(surface);
  if (!made) return nullptr;
  textLru_.push_front(std::move(e));
  textIndex_.emplace(std::move(key), textLru_.begin());
  while (textLru_.size() > kTextCacheSize) {
    // The index entry goes first, because its key is read from the list entry about to be
    // destroyed.
    textIndex_.erase(textLru_.back().key);
    textLru_.pop_back();
  }
  return &textLru_.front();
}

void SdlCanvas::drawText(double x, double y, std::string_view text, const TextStyle& style) {
  if (alpha8(style.alpha) == 0 || !finite({x, y, style.xscale, style.yscale})) return;
  if (style.xscale == 0 || style.yscale == 0) return;
  TTF_Font* mf = measureFont(style.font);
  const LineMeasure width = [&](std::string_view l) { return lineWidth(style.font, l); };
  const auto lines = layoutLines(text, style.wrapWidth, width);
  const double xs = std::abs(style.xscale), ys = std::abs(style.yscale);
  const double advance = lineAdvance(style.lineSep, TTF_FontLineSkip(mf)) * ys;
  const double blockH = advance * static_cast<double>(lines.size());
  const double top = textBlockTop(y, style.valign, blockH);

  const GlyphScale glyphs = glyphScale(fontSize(style.font) * frame_.scale);
  const int px = glyphs.px;
  const double k = glyphs.k;
  // Sizes use the absolute scales, so a negative scale mirrors each line within its own rectangle;
  // the order of the lines and their alignment stay the same.
  int flip = SDL_FLIP_NONE;
  if (style.xscale < 0) flip |= SDL_FLIP_HORIZONTAL;
  if (style.yscale < 0) flip |= SDL_FLIP_VERTICAL;
  const double px0 = frame_.toPixelX(x);
  for (size_t i = 0; i < lines.size(); ++i) {
    // An empty line draws nothing but still takes up its height, since the position of each line
    // is computed from i.
    if (lines[i].empty()) continue;
    const TextEntry* e = lineTexture(style.font, px, lines[i]);
    if (!e) continue;
    const double w = e->w * k * xs, h = e->h * k * ys;
    double left = px0;
    if (style.halign == HAlign::center) left -= w / 2;
    if (style.halign == HAlign::right) left -= w;
    const SDL_FRect dst{static_cast<float>(left),
                        static_cast<float>(frame_.toPixelY(top + advance * static_cast<double>(i))),
                        static_cast<float>(w), static_cast<float>(h)};
    // drawStretched cannot mirror, so flipped lines go to SDL. They also do when it returns false,
    // having drawn nothing; the held blends must then land before SDL's copy.
    if (flip == SDL_FLIP_NONE && drawStretched(*e, dst, style.color, style.alpha)) continue;
    flushBlends();
    applyMods(e->texture.get(), style.color, style.alpha);
    SDL_RenderCopyExF(renderer_, e->texture.get(), nullptr, &dst, 0, nullptr,
                      static_cast<SDL_RendererFlip>(flip));
  }
}

// Works in output pixels and draws through SDL directly, so the frame's held blends are flushed
// first to keep the overlay on top of them.
void SdlCanvas::drawOverlay(const std::vector<std::string>& lines) {
  flushBlends();
  int w = 0, h = 0;
  outputSize(w, h);
  // Output 1080 pixels high gives a size of 22, 480 gives the minimum of 12 and 2400 the maximum
  // of 48.
  const int px = std::clamp(h / 48, 12, 48);
  if (!overlayFont_ || overlayPx_ != px) {
    overlayFont_ = openFont(px);
    overlayPx_ = px;
    // Forgetting the kept text makes the comparison below see a change, so unchanged lines are
    // still rendered again at the new size.
    overlayText_.clear();
  }
  // Rendered again only when the figures change, a few times a second.
  if (lines != overlayText_) {
    overlayLines_.clear();
    for (const std::string& l : lines) {
      SDL_Surface* surface =
          TTF_RenderUTF8_Blended(overlayFont_.get(), l.c_str(), {255, 255, 255, 255});
      if (!surface) continue;
      Rendered line;
      line.texture.reset(SDL_CreateTextureFromSurface(renderer_, surface));
      line.w = surface->w;
      line.h = surface->h;
      SDL_FreeSurface(surface);
      if (line.texture) overlayLines_.push_back(std::move(line));
    }
    overlayText_ = lines;
  }
  int boxW = 0, boxH = 0;
  for (const Rendered& l : overlayLines_) {
    boxW = std::max(boxW, l.w);
    boxH += l.h;
  }
  if (overlayLines_.empty()) return;
  const int pad = px / 3;
  // A clip left from the frame could cut the box off. It is not put back here, nor are the draw
  // colour and blend mode set below.
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 170);
  // At size 22 the padding is 7, so a widest line of 200 pixels gives a box 214 wide.
  const SDL_Rect box{0, 0, boxW + 2 * pad, boxH + 2 * pad};
  SDL_RenderFillRect(renderer_, &box);
  int y = pad;
  for (const Rendered& l : overlayLines_) {
    const SDL_Rect dst{pad, y, l.w, l.h};
    SDL_RenderCopy(renderer_, l.texture.get(), nullptr, &dst);
    y += l.h;
  }
}

}  // namespace zel
