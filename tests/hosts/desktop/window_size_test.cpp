// The window's size on the screen it opens on.
#include "hosts/desktop/window_size.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

TEST(WindowSize, LargestPortraitThatFitsTheScreenWithItsTitleBar) {
  using S = WindowSize;
  const struct {
    const char* name;
    S usable;
    std::optional<S> requested;
    S want;
    bool reduced;
  } cases[] = {
      // Defaults: 3:5 in whole multiples, the title bar's room kept free.
      {"1366x768 without panels", {1366, 768}, {}, {435, 725}, false},
      {"1366x768 under a 32-point top bar", {1366, 736}, {}, {417, 695}, false},
      {"1920x1080 with a taskbar", {1920, 1040}, {}, {600, 1000}, false},
      {"portrait monitor: the width decides", {1080, 1880}, {}, {1062, 1770}, false},
      {"small screen", {100, 100}, {}, {36, 60}, false},
      {"unknown screen", {0, 0}, {}, {540, 900}, false},
      // Requests that fit stay, whatever their shape.
      {"fits", {1366, 736}, S{360, 600}, {360, 600}, false},
      {"exactly the room", {1366, 736}, S{1350, 696}, {1350, 696}, false},
      {"landscape that fits", {1366, 736}, S{800, 480}, {800, 480}, false},
      {"unknown screen keeps the request", {0, 0}, S{2000, 3000}, {2000, 3000}, false},
      // Larger ones shrink, keeping their shape.
      {"too tall", {1366, 736}, S{720, 1280}, {391, 696}, true},
      {"a pixel too tall", {1366, 736}, S{417, 697}, {416, 696}, true},
      {"too wide", {1366, 736}, S{2700, 500}, {1350, 250}, true},
      {"both", {1366, 736}, S{5400, 9000}, {417, 696}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowChoice got = chooseWindowSize(c.usable, c.requested);
    EXPECT_EQ(got.size, c.want) << got.size.w << "x" << got.size.h;
    EXPECT_EQ(got.reduced, c.reduced);
    if (c.usable.w > 0) {
      EXPECT_LE(got.size.w, c.usable.w - kBorderRoom);
      EXPECT_LE(got.size.h, c.usable.h - kTitleBarRoom);
    }
  }
}

TEST(WindowSize, OpensCentredInTheUsableArea) {
  // Under a 32-point top bar, the default window of a 1366x768 laptop.
  EXPECT_EQ(windowPosition({0, 32}, {1366, 736}, {417, 695}), (WindowPoint{474, 52}));
  EXPECT_EQ(windowPosition({0, 0}, {1366, 768}, {360, 600}), (WindowPoint{503, 84}));
  // On a second display, to the right of the first.
  EXPECT_EQ(windowPosition({1920, 0}, {1080, 1880}, {1062, 1770}), (WindowPoint{1929, 55}));
}

// The 1366x768 screen: a window manager that put the 435x725 window 61
// points down (its frame 21 above it) left its last 18 rows off the screen.
TEST(WindowSize, AFramedWindowIsMovedUntilItsWholeFrameIsOnTheScreen) {
  const WindowPoint origin{0, 0};
  const WindowSize screen{1366, 768};
  const WindowSize size{435, 725};
  const FrameSize frame{21, 1, 1, 1};
  const struct {
    const char* what;
    WindowPoint at;
    WindowSize size;
    WindowPoint want;
    bool moved;
  } cases[] = {
      {"bottom off the screen", {467, 61}, size, {467, 42}, true},
      {"title bar above the screen", {467, 5}, size, {467, 21}, true},
      {"already inside", {467, 30}, size, {467, 30}, false},
      {"right border off the screen", {1000, 30}, size, {930, 30}, true},
      {"larger than the screen: title bar kept on it", {10, 10}, {500, 800}, {10, 21}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FrameFit fit = fitFrame(origin, screen, c.at, c.size, frame);
    EXPECT_EQ(fit.at, c.want) << fit.at.x << "," << fit.at.y;
    EXPECT_EQ(fit.moved, c.moved);
  }
  // Under a top bar: the usable area starts lower.
  EXPECT_EQ(fitFrame({0, 32}, {1366, 736}, {467, 40}, size, frame).at, (WindowPoint{467, 53}));
}

}  // namespace
}  // namespace zel
