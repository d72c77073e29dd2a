#include "hosts/desktop/window_size.h"

#include <algorithm>
#include <cmath>

namespace zel {

WindowChoice chooseWindowSize(WindowSize usable, std::optional<WindowSize> requested) {
  if (usable.w <= 0 || usable.h <= 0) return {requested.value_or(WindowSize{540, 900}), false};
  const int roomW = std::max(usable.w - kBorderRoom, 1);
  const int roomH = std::max(usable.h - kTitleBarRoom, 1);
  if (!requested) {
    // Whole multiples of 3x5 keep the shape exact.
    const int k = std::max(std::min(roomW / 3, roomH / 5), 1);
    return {{3 * k, 5 * k}, false};
  }
  const WindowSize r{std::max(requested->w, 1), std::max(requested->h, 1)};
  if (r.w <= roomW && r.h <= roomH) return {r, false};
  const double scale = std::min(double(roomW) / r.w, double(roomH) / r.h);
  const int w = std::clamp(static_cast<int>(std::floor(r.w * scale + 1e-9)), 1, roomW);
  const int h = std::clamp(static_cast<int>(std::floor(r.h * scale + 1e-9)), 1, roomH);
  return {{w, h}, true};
}

WindowPoint windowPosition(WindowPoint origin, WindowSize usable, WindowSize size) {
  return {origin.x + (usable.w - size.w) / 2, origin.y + (usable.h - size.h) / 2};
}

namespace {

// The window's coordinate on one axis so that [pos - before, pos + length +
// after] lies inside [lo, lo + room], moved as little as it can be.
int fitAxis(int lo, int room, int pos, int length, int before, int after) {
  const int least = lo + before;                // frame at the area's start
  const int most = lo + room - length - after;  // frame at the area's end
  if (most < least) return least;               // too large: keep the start on screen
  return std::clamp(pos, least, most);
}

}  // namespace

FrameFit fitFrame(WindowPoint origin, WindowSize usable, WindowPoint at, WindowSize size,
                  FrameSize frame) {
  const WindowPoint to{fitAxis(origin.x, usable.w, at.x, size.w, frame.left, frame.right),
                       fitAxis(origin.y, usable.h, at.y, size.h, frame.top, frame.bottom)};
  return {to, !(to == at)};
}

}  // namespace zel
