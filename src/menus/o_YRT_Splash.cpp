#include "menus/o_YRT_Splash.h"

#include "core/colours.h"

namespace zel {

void o_YRT_Splash::onCreate() {
  const GameState& s = state();
  sprite = &picture("s_yrt_splash");
  x = s.bLeftX + (s.bWidth - sprite->width) / 2;
  y = s.bUpY + (s.bHeight - sprite->height) / 2;
  timer[kFadeTimer] = kFadeSteps;
  displayed = 0;
  // The background picture shows in its own colours here; the drift is off.
  set_background(world(), kWhite);
}

void o_YRT_Splash::onTimer(int k) {
  if (k == kFadeTimer) {
    if (displayed == 0)
      timer[kHoldTimer] = kHoldSteps;
    else
      world().goToScreen("menu");
  } else if (k == kHoldTimer) {
    displayed = 1;
    timer[kFadeTimer] = kFadeSteps;
  }
}

void o_YRT_Splash::onGlobalPress() {
  displayed = 1;
  timer[kFadeTimer] = kShortFadeSteps;
  timer[kHoldTimer] = 10000;  // never runs out before the screen ends
}

double o_YRT_Splash::coverAlpha() const {
  const int left = timer[kFadeTimer];
  if (left < 0) return 0;
  const double q = left / double(kFadeSteps);
  return displayed == 0 ? q : 1 - q;
}

void o_YRT_Splash::onDraw(Canvas& canvas) {
  // The picture's origin is its top-left corner.
  canvas.drawSprite(*sprite, 0, x, y, 1, 1, 0, kWhite, 1);
  const GameState& s = state();
  canvas.drawRect(s.bLeftX, s.bUpY, s.bRightX, s.bDownY, kBlack, coverAlpha(), false);
}

void o_YRT_Splash::fields(FieldVisitor& out) const {
  out.field("displayed", displayed);
  out.field("fade_timer", timer[kFadeTimer]);
  out.field("hold_timer", timer[kHoldTimer]);
}

}  // namespace zel
