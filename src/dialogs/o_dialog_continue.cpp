/*
 * Carries the continue offer from its slide-in to one of two ends: paying, where the button
 * destroys the dialog, or declining, where slideOut starts a timer whose end brings the game-over
 * dialog. The two timers set x in onStep, and the buttons are then moved along with it. They are
 * kept as seq numbers and looked up at each use, so one that is already gone is skipped.
 */
#include "dialogs/o_dialog_continue.h"

#include <string>

#include "achievements/AS_store.h"
#include "core/depths.h"
#include "core/player_data.h"
#include "dialogs/dialog_buttons.h"
#include "dialogs/o_dialog_over.h"
#include "gameplay/counters.h"

namespace zel {

namespace {
constexpr double kTitleY = 400;
constexpr double kTitleScale = 1.6;
constexpr double kStarsY = 580;  // middle of the star total's row
// The star total's row: the icon, then the number from 79 units right of the
// icon's middle; the whole row is centred on the panel.
constexpr double kStarNumberDX = 79;
}  // namespace

void o_dialog_continue::onCreate() {
  sprite = &picture("s_dialog_continue");
  depth = depth::kOverlay;
  timer[kSlideInTimer] = kSlideSteps;
  x = kStartX;
  // Comes before the observer and the saves, so that both work with the settled counters.
  absorbPendingCounters(game());
  if (game().runObserver) game().runObserver->runEnded(game(), false);
  NUX_save_data(game());
  AS_save(game());
  World& w = world();
  auto& menu2 = w.create<o_button_menu2>(x + kMenuDX, y + kButtonDY);
  menu2.depth = depth::kContinueButtons;
  menu2_ = menu2.seq();
  auto& pay = w.create<o_button_continue>(x + kContinueDX, y + kButtonDY);
  pay.depth = depth::kContinueButtons;
  continue_ = pay.seq();
}

void o_dialog_continue::onStep() {
  const int in = timer[kSlideInTimer];
  const int out = timer[kSlideOutTimer];
  // The slide-in wins while both timers run, so an early decline does not make the panel jump.
  if (in > 0)
    x = slideInX(in);
  else if (out > 0)
    x = slideOutX(out);
  else
    x = kRestX;
  placeButtons();
}

void o_dialog_continue::placeButtons() {
  if (auto* b = alive<o_button_menu2>(menu2_)) {
    b->x = x + kMenuDX;
    b->y = y + kButtonDY;
  }
  if (auto* b = alive<o_button_continue>(continue_)) {
    const GameState& s = state();
    // Checked again on each step: once the stars no longer cover the cost, the pay button goes and
    // only declining is left.
    if (s.continue_cost <= s.num_stars) {
      b->x = x + kContinueDX;
      b->y = y + kButtonDY;
    } else {
      b->destroy();
    }
  }
}

void o_dialog_continue::onTimer(int k) {
  if (k != kSlideOutTimer) return;
  destroy();
  World& w = world();
  // Created directly, because openEndOfRunDialog would offer the continue again while the stars
  // still cover its cost.
  w.create<o_dialog_over>(kX, kY).depth = depth::kOverlay;
  state().pause = 1;
}

void o_dialog_continue::onDestroy() {
  if (auto* b = alive<o_button_menu2>(menu2_)) b->destroy();
  if (auto* b = alive<o_button_continue>(continue_)) b->destroy();
}

void o_dialog_continue::onDraw(Canvas& canvas) {
  drawPanel(canvas);
  TextStyle title;
  title.font = Font::font1;
  title.halign = HAlign::center;
  title.xscale = title.yscale = kTitleScale;
  canvas.drawText(panelMidX(), kTitleY, "CONTINUE ?", title);

  TextStyle number;
  number.font = Font::font1;
  number.valign = VAlign::middle;
  const std::string stars = std::to_string(state().num_stars);
  const double w = canvas.measureText(stars, number).width;
  const Sprite& star = picture("NUXs_rate_button");
  const double iconHalf = star.width / 2.0;
  // Half the row's width left of the middle, then half an icon right. With a 60-wide star and a
  // 100-wide number the row is 209, so the icon sits 74.5 left of the middle.
  const double iconX = panelMidX() - (iconHalf + kStarNumberDX + w) / 2 + iconHalf;
  drawSpriteShadowed(canvas, star, 0, iconX, kStarsY, 1, 1, 0, kWhite, 1);
  drawTextShadowed(canvas, iconX + kStarNumberDX, kStarsY, stars, number);
}

}  // namespace zel
