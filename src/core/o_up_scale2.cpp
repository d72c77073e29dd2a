/*
 * Fits the canvas to the display at start-up and again when the device changes shape. onCreate
 * sets a timer whose handler runs fit; fit works out a view with fitView and centredView, writes
 * it to the current and later screens, publishes the edges in the game state and opens a screen.
 * refitDisplay repeats the calculation without changing screen, and stays idle until fit has set
 * displayFitted.
 */
#include "core/o_up_scale2.h"

#include <cmath>
#include <string>

#include "core/debug_log.h"

namespace zel {

namespace {

// Halves round away from zero.
double roundHalfAway(double v) {
  return std::round(v);
}

void logNumber(Log& log, double v) {
  log.line(numberText(v));
}

// The display the fitting reads: Windows reports the window, every other
// system the display (on desktop, the game's window all the same).
struct DisplaySize {
  double w = 0;
  double h = 0;
};

DisplaySize displaySize(const Device& dev) {
  if (dev.os == OsType::windows) return {double(dev.windowWidth), double(dev.windowHeight)};
  return {double(dev.displayWidth), double(dev.displayHeight)};
}

// The view for a display of w x h pixels: the device's aspect, containing
// the whole canvas. `which` is the 1111 / 2222 of the log.
struct ViewFit {
  bool portrait = true;
  double aspect = 1;
  int which = 1111;
  double viewW = kCanvasWidth;
  double viewH = kCanvasHeight;
  double appScale = 1;
};

// One side of the view keeps its canvas size and the other grows. A 1080x1920 display has aspect
// 1.78, above 1280 / 768 = 1.67, so the width stays 768 and the height becomes round(1365.33) =
// 1365; at 768x1024 the aspect is 1.33, so the height stays 1280 and the width becomes 960.
ViewFit fitView(double w, double h) {
  const double H = kCanvasHeight;
  ViewFit f;
  f.portrait = w < h;
  if (f.portrait) {
    f.aspect = h / w;
    const double A = H / kCanvasWidth;
    if (f.aspect >= A) {
      f.viewW = kCanvasWidth;
      f.viewH = roundHalfAway(kCanvasWidth * f.aspect);
      f.which = 1111;
      f.appScale = w / kCanvasWidth;
    } else {
      f.viewH = H;
      f.viewW = roundHalfAway(H / f.aspect);
      f.which = 2222;
      f.appScale = h / H;
    }
  } else {
    // A square display counts as landscape. The size is left unrounded here: 1920x1080 gives a
    // view about 2275.56 wide.
    f.aspect = w / h;
    const double A = kCanvasWidth / H;
    if (f.aspect >= A) {
      f.viewH = H;
      f.viewW = H * f.aspect;
      f.appScale = h / H;
      f.which = 1111;
    } else {
      f.viewW = kCanvasWidth;
      f.viewH = kCanvasWidth / f.aspect;
      f.appScale = w / kCanvasWidth;
      f.which = 2222;
    }
  }
  return f;
}

// Centred on the canvas, positions rounded.
ViewRect centredView(const ViewFit& f) {
  // The view is at least as large as the canvas, so the offsets are zero or negative: a height of
  // 1365 gives (1280 - 1365) / 2 = -42.5, rounded to -43.
  return {roundHalfAway((kCanvasWidth - f.viewW) / 2), roundHalfAway((kCanvasHeight - f.viewH) / 2),
          f.viewW, f.viewH};
}

void resizeSurface(World& w, const ViewRect& v) {
  RenderSurface& surface = w.surface();
  if (!surface.exists) return;
  surface.width = static_cast<int>(roundHalfAway(v.w));
  surface.height = static_cast<int>(roundHalfAway(v.h));
}

void publishVisibleArea(GameState& s, const ViewRect& v) {
  s.bLeftX = v.x;
  s.bRightX = v.x + v.w;
  s.bUpY = v.y;
  s.bDownY = v.y + v.h;
  s.bWidth = s.bRightX - s.bLeftX;
  s.bHeight = s.bDownY - s.bUpY;
}

}  // namespace

void o_up_scale2::onCreate() {
  timer[0] = 5;
  GameState& s = state();
  s.bLeftX = s.bRightX = s.bUpY = s.bDownY = 0;
  // Holds refitDisplay back until fit has run, after a restart as well.
  game().displayFitted = false;
}

void o_up_scale2::onTimer(int k) {
  if (k == 0) fit();
}

void o_up_scale2::fit() {
  const Device& dev = device();
  // Nothing happens until the window has a size.
  if (dev.windowWidth == 0 || dev.windowHeight == 0) {
    // Sets up another try; no screen or state has been changed yet.
    timer[0] = 5;
    return;
  }
  Log& out = log();
  const DisplaySize d = displaySize(dev);
  out.line(dev.os == OsType::windows ? "windows" : "other");
  sdm(out, "dw ", d.w);
  sdm(out, "dh ", d.h);

  const ViewFit f = fitView(d.w, d.h);
  out.line(f.portrait ? "portrait" : "landscape");
  logNumber(out, f.aspect);
  logNumber(out, f.which);
  sdm(out, "app scale", f.appScale);
  logNumber(out, f.viewW);
  logNumber(out, f.viewH);

  World& wld = world();
  Screen& cur = wld.currentScreen();
  cur.viewsEnabled = true;
  cur.view = centredView(f);
  cur.viewport.w = f.viewW;
  cur.viewport.h = f.viewH;

  const ViewRect v = cur.view;
  resizeSurface(wld, v);
  const RenderSurface& surface = wld.surface();
  logNumber(out, v.x);
  logNumber(out, v.y);
  logNumber(out, v.w);
  logNumber(out, v.h);
  logNumber(out, surface.width);
  logNumber(out, surface.height);

  GameState& s = state();
  publishVisibleArea(s, v);

  const Viewport port = cur.viewport;
  // The current screen was set above, and earlier ones are not touched.
  for (int i = wld.screenIndex() + 1; i < wld.screenCount(); ++i) {
    Screen& later = wld.screen(i);
    later.viewsEnabled = true;
    later.view = v;
    later.viewport = {true, 0, 0, port.w, port.h};
  }
  game().displayFitted = true;

  // Testers can jump straight to a screen after the normal start-up, once.
  Game& g = game();
  if (!g.startScreen.empty()) {
    // The mode goes in before the screen is opened, replacing the classic mode that o_init set.
    // With the name cleared afterwards, a later start-up takes the normal path.
    if (g.startMode) s.gameMode = *g.startMode;
    wld.goToScreen(g.startScreen);
    g.startScreen.clear();
  } else {
    wld.goToNextScreen();
  }
}

void refitDisplay(Game& game) {
  if (!game.displayFitted) return;
  World& w = game.world;
  const Device* dev = w.services().device;
  if (!dev) return;
  const DisplaySize d = displaySize(*dev);
  // fitView divides by these sizes, so a zero must not get through.
  if (!(d.w > 0 && d.h > 0)) return;
  const ViewFit f = fitView(d.w, d.h);
  const ViewRect v = centredView(f);
  w.refitViews(v, f.viewW, f.viewH);
  resizeSurface(w, v);
  publishVisibleArea(game.state, v);
  if (Log* log = w.services().log)
    log->line("refit " + numberText(d.w) + "x" + numberText(d.h) + ": view " + numberText(v.x) +
              " " + numberText(v.y) + " " + numberText(v.w) + " " + numberText(v.h));
}

void Game::deviceChanged() {
  refitDisplay(*this);
}

}  // namespace zel
