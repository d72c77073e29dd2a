/*
 * Runs the ball shop, from building its grid to taking payment. The controller sets the background
 * first, then creates the pattern buttons, which take their tint from it, and the back button. A
 * tap is settled in the pattern button itself: it changes the stars, the owned flags and the
 * chosen pattern in the shared game state, and turns to the controller only to set off the star
 * total's pulse.
 */
#include "menus/o_balls_controler.h"

#include <string>

#include "core/colours.h"
#include "core/game_state.h"
#include "core/player_data.h"
#include "core/star_total_display.h"
#include "gameplay/counters.h"
#include "menus/buttons.h"
#include "menus/o_shadow_egg.h"

namespace zel {

// --- The shop -------------------------------------------------------------------

void o_balls_controler::onCreate() {
  depth = kDepth;
  GameState& s = state();

  // 1.
  for (int i = 0; i < kBalls; ++i) addBall(-10);

  // 2. New colours, shown at once, as on the menu.
  s.back_color1 = randomColor(rng());
  s.back_color2 = randomColor(rng());
  s.between_colors = 0;
  set_background(world(), mixColor(s.back_color1, s.back_color2, 0));

  // 3.
  star_scale = 1;

  // 4.
  World& w = world();
  // The remainder gives the column and the quotient the row: pattern 7 lands in column 3, row 1,
  // at (648, 594), and pattern 12 starts row 3 at (117, 948).
  for (int i = 0; i < kPatternCount; ++i) {
    auto& ball =
        w.create<o_ball_buy_button>(xoff + (i % kColumns) * odst, yoff + (i / kColumns) * odst);
    ball.depth = kDepth;
    // pattern() reads image_index, so the button's onCreate must not depend on its pattern: it is
    // assigned only here.
    ball.image_index = i;
  }

  // The 0 is a placeholder height; the button's onCreate anchors it to the bottom.
  w.create<o_button_balls_back>(kBackX, 0).depth = kDepth;
}

void o_balls_controler::addBall(int ballDepth) {
  launchShadowEgg(world(), fxRng(), ballDepth);
}

void o_balls_controler::onStep() {
  settleStarPulse(star_scale);
  // At most one ball is added a step, so several that end together come back over several steps.
  if (world().count<o_shadow_egg>() < kBalls) addBall(0);
}

void o_balls_controler::onKey(Key k) {
  if (k == Key::Back) world().goToScreen("menu");
}

void o_balls_controler::onDraw(Canvas& canvas) {
  drawStarTotal(canvas, picture("NUXs_rate_button"), shownStars(game()), kCanvasWidth / 2, kStarsY,
                star_scale);
}

void o_balls_controler::fields(FieldVisitor& out) const {
  out.field("star_scale", star_scale);
}

// --- One pattern ----------------------------------------------------------------

void o_ball_buy_button::onCreate() {
  sprite = &picture("s_egg");
  image_xscale = image_yscale = kScale;
  onStep();  // the first frame already shows the tint
}

bool o_ball_buy_button::owned() const {
  return state().purchased_balls[static_cast<std::size_t>(pattern())] == 1;
}

void o_ball_buy_button::onStep() {
  image_blend = NUX_reverse_color_rgb(get_background_col(world()));
}

void o_ball_buy_button::onRelease() {
  GameState& s = state();
  const int i = pattern();
  if (owned()) {
    // The menu saves the choice when it is created.
    s.ball_pattern = i;
    world().goToScreen("menu");
    return;
  }
  auto* shop = world().first<o_balls_controler>();
  // Exactly 100 stars are enough and leave 0; with 99 the tap falls through to the refusal, which
  // only pulses the total.
  if (s.num_stars >= o_balls_controler::kPrice) {
    s.num_stars -= o_balls_controler::kPrice;
    if (shop) shop->star_scale = kStarPulseCap;
    s.purchased_balls[static_cast<std::size_t>(i)] = 1;
    s.ball_pattern = i;
    // Saving comes last so that the payment, the ownership and the choice are all in place by
    // then.
    NUX_save_data(game());
    return;
  }
  if (shop) shop->star_scale = kStarPulseCap;
}

void o_ball_buy_button::onDraw(Canvas& canvas) {
  const bool own = owned();
  canvas.drawSprite(*sprite, pattern(), x, y, kScale, kScale, 0, own ? image_blend : kBlack, 1);
  if (!own) {
    TextStyle price;
    price.font = Font::font1;
    price.halign = HAlign::center;
    price.valign = VAlign::middle;
    canvas.drawText(x, y, std::to_string(o_balls_controler::kPrice), price);
  }
  canvas.drawSprite(picture("s_egg_hallo"), 0, x, y, kScale, kScale, 0, kWhite, kHaloAlpha);
}

void o_ball_buy_button::fields(FieldVisitor& out) const {
  out.field("pattern", pattern());
  out.field("owned", owned());
}

// --- The way back ---------------------------------------------------------------

void o_button_balls_back::onCreate() {
  // The common creation clears the icon, so it has to run before setIcon.
  o_button_common::onCreate();
  setIcon(icon::kMenu, 0.825);
  anchorToBottom();
}

void o_button_balls_back::pressed() {
  world().goToScreen("menu");
}

}  // namespace zel
