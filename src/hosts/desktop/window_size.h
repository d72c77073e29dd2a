#pragma once

#include <optional>

namespace zel {

struct WindowSize {
  int w = 0;
  int h = 0;
  bool operator==(const WindowSize&) const = default;
};

// Screen points kept free around a window for its frame: the title bar above
// it, the borders at its sides.
inline constexpr int kTitleBarRoom = 40;
inline constexpr int kBorderRoom = 16;

struct WindowChoice {
  WindowSize size;
  bool reduced = false;  // the requested size did not fit and was made smaller
};

// The window's size in screen points, for a display whose usable area
// (without panels and docks) is `usable`:
// - without a request, the largest 3:5 portrait size (the canvas's shape)
//   that fits the usable area with room for the frame;
// - a requested size that fits stays as it is;
// - a larger one is scaled down, keeping its shape, until it fits, and is
//   marked reduced.
// Never smaller than 1x1. An unknown usable area (0 or less) leaves a request
// as it is and gives 540x900 without one.
WindowChoice chooseWindowSize(WindowSize usable, std::optional<WindowSize> requested);

struct WindowPoint {
  int x = 0;
  int y = 0;
  bool operator==(const WindowPoint&) const = default;
};

// Where a window of `size` opens in a usable area at `origin` of usable.w x
// usable.h: centred in it, so the room kept free for the frame is shared
// above and below. Window managers differ in whether this is the place of
// the frame or of the window inside it; centred, a title bar of up to half
// the room stays on the screen either way.
WindowPoint windowPosition(WindowPoint origin, WindowSize usable, WindowSize size);

// The frame a window manager puts around a window: its title bar (top) and
// borders, in screen points.
struct FrameSize {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

struct FrameFit {
  WindowPoint at;      // where the window (inside its frame) should stand
  bool moved = false;  // false: it stands well already
};

// A window of `size` at `at`, framed by `frame`, stays where it is when the
// whole frame lies inside the usable area; otherwise it moves, as little as
// possible on each axis, until it does (its frame's top-left corner first
// when the frame is larger than the area, so the title bar stays reachable).
FrameFit fitFrame(WindowPoint origin, WindowSize usable, WindowPoint at, WindowSize size,
                  FrameSize frame);

}  // namespace zel
