#include "dialogs/dialog_buttons.h"

#include <string>

#include "achievements/AS_store.h"
#include "core/player_data.h"
#include "dialogs/o_dialog_continue.h"
#include "gameplay/flying_object.h"
#include "gameplay/o_controler.h"
#include "menus/buttons.h"

namespace zel {

namespace {
constexpr double kMenuIconScale = 0.825;
constexpr double kContinueIconScale = 1.5;
constexpr double kContinueIconAlpha = 0.5;
constexpr double kRepeatIconScale = 1.05;
// The price: the number and a small star after it, centred together on the
// button and kept inside its disc.
constexpr double kPriceStarScale = 0.6;
constexpr double kPriceGap = 4;
constexpr double kPriceMaxWidth = 92;
}  // namespace

void o_button_menu::onCreate() {
  o_button_common::onCreate();
  setIcon(icon::kMenu, kMenuIconScale);
}

void o_button_menu::onPress() {
  AS_save(game());
  if (achievementListOpen()) return;
  world().goToScreen("menu");
}

void o_button_menu2::onCreate() {
  o_button_common::onCreate();
  setIcon(icon::kMenu, kMenuIconScale);
}

void o_button_menu2::onPress() {
  AS_save(game());
  if (achievementListOpen()) return;
  for (auto* d : world().all<o_dialog_continue>()) d->slideOut();
}

void o_button_continue::onCreate() {
  o_button_common::onCreate();
  setIcon(icon::kContinue, kContinueIconScale);
  myAlpha = kContinueIconAlpha;
}

void o_button_continue::pressed() {
  GameState& s = state();
  // Paid from the star total alone: the run's own stars count only at game over.
  s.num_stars -= s.continue_cost;
  s.continue_cost *= 2;
  if (game().runObserver) game().runObserver->continueBought(game());
  s.playerLives = 3;
  s.pause = 0;
  World& w = world();
  if (auto* ctl = w.first<o_controler>()) {
    ctl->ballDelay = 0;  // a fresh wave at once
    ctl->touchTail.clear();
  }
  // Balls, bonuses and bombs go; the effects they left play on.
  for (auto* f : w.all<FlyingObject>()) f->destroy();
  AS_save(game());
  NUX_save_data(game());
  for (auto* d : w.all<o_dialog_continue>()) d->destroy();
}

void o_button_continue::onDraw(Canvas& canvas) {
  o_button_common::onDraw(canvas);
  TextStyle text;
  text.font = Font::font1;
  text.valign = VAlign::middle;
  const std::string cost = std::to_string(state().continue_cost);
  const Sprite& star = picture("NUXs_rate_button");
  const double numberW = canvas.measureText(cost, text).width;
  const double starW = star.width * kPriceStarScale;
  const double total = numberW + kPriceGap + starW;
  const double k = total > kPriceMaxWidth ? kPriceMaxWidth / total : 1;
  text.xscale = text.yscale = k;
  const double left = x - total * k / 2;
  drawTextShadowed(canvas, left, y, cost, text);
  drawSpriteShadowed(canvas, star, 0, left + (numberW + kPriceGap + starW / 2) * k, y,
                     kPriceStarScale * k, kPriceStarScale * k, 0, kWhite, 1);
}

void o_button_repeat::onCreate() {
  o_button_common::onCreate();
  setIcon(icon::kRepeat, kRepeatIconScale);
}

void o_button_repeat::pressed() {
  // Everything on the game screen is made anew; the controller starts the run.
  world().restartScreen();
}

}  // namespace zel
