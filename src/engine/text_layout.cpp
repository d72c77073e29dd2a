/*
 * Breaks a text into paragraphs, wraps those that contain a space greedily at the given width, and
 * sizes the resulting lines. Both wrapping and sizing measure through the caller's LineMeasure, so
 * the two agree only when given the same one. approxTextSize runs the whole path with one
 * fixed-metric measure.
 */
#include "engine/text_layout.h"

#include <algorithm>

namespace zel {

namespace {

// Splits at "#", "\n" and "\r\n"; a trailing break gives a trailing empty line.
std::vector<std::string_view> paragraphs(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '#' || c == '\n') {
      size_t end = i;
      // Testing `end > start` first keeps the look-back inside this paragraph, also when the text
      // begins with a line break.
      if (c == '\n' && end > start && text[end - 1] == '\r') --end;
      out.push_back(text.substr(start, end - start));
      start = i + 1;
    }
  }
  out.push_back(text.substr(start));
  return out;
}

void wrapParagraph(std::string_view para, double wrapWidth, const LineMeasure& lineWidth,
                   std::vector<std::string>& out) {
  std::string line;
  bool any = false;
  size_t i = 0;
  while (i < para.size()) {
    while (i < para.size() && para[i] == ' ') ++i;
    if (i >= para.size()) break;
    size_t j = i;
    while (j < para.size() && para[j] != ' ') ++j;
    const std::string_view word = para.substr(i, j - i);
    i = j;
    if (!any) {
      line.assign(word);
      any = true;
      continue;
    }
    std::string candidate = line;
    candidate += ' ';
    candidate += word;
    // The joined line is measured whole, and an exact fit stays: at 6 units a character, "ab cd"
    // is 30 wide and breaks at 29 but not at 30.
    if (lineWidth(candidate) > wrapWidth) {
      out.push_back(std::move(line));
      line.assign(word);
    } else {
      line = std::move(candidate);
    }
  }
  // A paragraph of nothing but spaces arrives here with `line` still empty and so keeps its
  // height.
  out.push_back(std::move(line));
}

// Code points, so accented letters count once.
size_t utf8Length(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

std::vector<std::string> layoutLines(std::string_view text, double wrapWidth,
                                     const LineMeasure& lineWidth) {
  std::vector<std::string> lines;
  for (std::string_view para : paragraphs(text)) {
    // Leading and repeated spaces survive only in paragraphs that skip wrapping.
    if (wrapWidth > 0 && para.find(' ') != std::string_view::npos)
      wrapParagraph(para, wrapWidth, lineWidth, lines);
    else
      lines.emplace_back(para);
  }
  return lines;
}

TextSize blockSize(const std::vector<std::string>& lines, double lineSep, double fontLineHeight,
                   const LineMeasure& lineWidth) {
  TextSize size;
  for (const auto& l : lines) size.width = std::max(size.width, lineWidth(l));
  size.height = static_cast<double>(lines.size()) * lineAdvance(lineSep, fontLineHeight);
  return size;
}

TextSize approxTextSize(std::string_view text, const TextStyle& style) {
  const double px = fontSize(style.font);
  const LineMeasure width = [px](std::string_view l) {
    return 0.6 * px * static_cast<double>(utf8Length(l));
  };
  // With px 10 and lineSep 0, two lines are 2 x 12 = 24 high.
  return blockSize(layoutLines(text, style.wrapWidth, width), style.lineSep, 1.2 * px, width);
}

}  // namespace zel
