#include "core/o_up_scale2.h"

#include <cmath>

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

}  // namespace

void o_up_scale2::onCreate() {
  timer[0] = 5;
  GameState& s = state();
  s.bLeftX = s.bRightX = s.bUpY = s.bDownY = 0;
}

void o_up_scale2::onTimer(int k) {
  if (k == 0) fit();
}

void o_up_scale2::fit() {
  const Device& dev = device();
  // Nothing happens until the window has a size.
  if (dev.windowWidth == 0 || dev.windowHeight == 0) {
    timer[0] = 5;
    return;
  }
  Log& out = log();
  double w, h;
  if (dev.os == OsType::windows) {
    w = dev.windowWidth;
    h = dev.windowHeight;
    out.line("windows");
  } else {
    w = dev.displayWidth;
    h = dev.displayHeight;
    out.line("other");
  }
  sdm(out, "dw ", w);
  sdm(out, "dh ", h);

  const double H = kCanvasHeight;
  double viewW, viewH, appScale;
  if (w < h) {
    out.line("portrait");
    const double a = h / w;
    logNumber(out, a);
    const double A = H / kCanvasWidth;
    if (a >= A) {
      viewW = kCanvasWidth;
      viewH = roundHalfAway(kCanvasWidth * a);
      logNumber(out, 1111);
      appScale = w / kCanvasWidth;
    } else {
      viewH = H;
      viewW = roundHalfAway(H / a);
      logNumber(out, 2222);
      appScale = h / H;
    }
  } else {
    out.line("landscape");
    const double a = w / h;
    logNumber(out, a);
    const double A = kCanvasWidth / H;
    if (a >= A) {
      viewH = H;
      viewW = H * a;
      appScale = h / H;
      logNumber(out, 1111);
    } else {
      viewW = kCanvasWidth;
      viewH = kCanvasWidth / a;
      appScale = w / kCanvasWidth;
      logNumber(out, 2222);
    }
  }
  sdm(out, "app scale", appScale);
  logNumber(out, viewW);
  logNumber(out, viewH);

  World& wld = world();
  Screen& cur = wld.currentScreen();
  cur.viewsEnabled = true;
  cur.view.w = viewW;
  cur.view.h = viewH;
  cur.viewport.w = viewW;
  cur.viewport.h = viewH;
  cur.view.x = roundHalfAway((kCanvasWidth - viewW) / 2);
  cur.view.y = roundHalfAway((H - viewH) / 2);

  const ViewRect v = cur.view;
  RenderSurface& surface = wld.surface();
  if (surface.exists) {
    surface.width = static_cast<int>(roundHalfAway(v.w));
    surface.height = static_cast<int>(roundHalfAway(v.h));
  }
  logNumber(out, v.x);
  logNumber(out, v.y);
  logNumber(out, v.w);
  logNumber(out, v.h);
  logNumber(out, surface.width);
  logNumber(out, surface.height);

  GameState& s = state();
  s.bLeftX = v.x;
  s.bRightX = v.x + v.w;
  s.bUpY = v.y;
  s.bDownY = v.y + v.h;
  s.bWidth = s.bRightX - s.bLeftX;
  s.bHeight = s.bDownY - s.bUpY;

  const Viewport port = cur.viewport;
  for (int i = wld.screenIndex() + 1; i < wld.screenCount(); ++i) {
    Screen& later = wld.screen(i);
    later.viewsEnabled = true;
    later.view = v;
    later.viewport = {true, 0, 0, port.w, port.h};
  }

  // Testers can jump straight to a screen after the normal start-up, once.
  Game& g = game();
  if (!g.startScreen.empty()) {
    if (g.startMode) s.gameMode = *g.startMode;
    wld.goToScreen(g.startScreen);
    g.startScreen.clear();
  } else {
    wld.goToNextScreen();
  }
}

}  // namespace zel
