#pragma once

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

// A fixed-metric estimate of measureText for canvases without a font (the
// recording canvas): every character is 0.6 x the font size wide and a line
// is 1.2 x the font size high (or lineSep). Deterministic, no font files.
TextSize approxTextSize(std::string_view text, const TextStyle& style);

}  // namespace zel
