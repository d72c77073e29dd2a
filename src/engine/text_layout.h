#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/canvas.h"

namespace zel {

// Width of one line of text in canvas units, as the font measures it.
using LineMeasure = std::function<double(std::string_view)>;

// Splits a text into the lines it is drawn as. "#" (and "\n") break the
// line; with wrapWidth > 0 the lines are also wrapped at spaces so that none
// is wider than wrapWidth. A single word wider than that stands alone on its
// line. Wrapped lines join their words with one space. An empty text is one
// empty line, so it still has a height.
std::vector<std::string> layoutLines(std::string_view text, double wrapWidth,
                                     const LineMeasure& lineWidth);

// Size of laid-out lines: the widest line by the number of lines times
// lineSep (lineSep <= 0 uses fontLineHeight).
TextSize blockSize(const std::vector<std::string>& lines, double lineSep, double fontLineHeight,
                   const LineMeasure& lineWidth);

// The distance between line tops for a style: its lineSep or, when that is
// <= 0, the font's own line height.
inline double lineAdvance(double lineSep, double fontLineHeight) {
  return lineSep > 0 ? lineSep : fontLineHeight;
}

// The top of a block of lines `blockHeight` high whose anchor is at `y`.
inline double textBlockTop(double y, VAlign valign, double blockHeight) {
  if (valign == VAlign::middle) return y - blockHeight / 2;
  if (valign == VAlign::bottom) return y - blockHeight;
  return y;
}

// Glyphs are rendered at the whole pixel size nearest the one they cover
// (1 to 2048); drawn scaled by `k`, the text is exactly as large as measured.
struct GlyphScale {
  int px = 1;
  double k = 1;
};
inline GlyphScale glyphScale(double wantPx) {
  GlyphScale g;
  g.px = std::clamp(static_cast<int>(std::lround(wantPx)), 1, 2048);
  g.k = wantPx / g.px;
  return g;
}

// A fixed-metric estimate of measureText for canvases without a font (the
// recording canvas): every character is 0.6 x the font size wide and a line
// is 1.2 x the font size high (or lineSep). Deterministic, no font files.
TextSize approxTextSize(std::string_view text, const TextStyle& style);

}  // namespace zel
